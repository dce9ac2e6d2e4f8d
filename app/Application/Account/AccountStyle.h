#pragma once
// Looks and small view chores the account screens share: the floating-label
// fields with their icons, the navigation-bar styles, the terms-and-privacy
// sentence with its sheet, and ending editing when the user touches outside
// the fields.

#include "platform/ui/Geometry.h"
#include "platform/ui/GestureRecognizer.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class FloatingLabelTextField;
class Label;
class TextFieldDelegate;
class View;
class ViewController;
}  // namespace platform

namespace halvane {

// Icon glyphs of the icon font "MaterialIcons-Regular".
inline constexpr std::string_view kBusinessGlyph = "\xEE\x82\xAF";  // U+E0AF
inline constexpr std::string_view kEmailGlyph = "\xEE\x82\xBE";     // U+E0BE
inline constexpr std::string_view kPasswordGlyph = "\xEE\xA2\x97";  // U+E897

// Title and placeholder from the main table's `key`; with a glyph, the icon
// font at size 15 and that glyph.
void configureField(platform::FloatingLabelTextField& field, std::string_view key, std::string_view glyph = {});

// The navigation bar of the screen's stack in the main colour: tint and
// title colour (the customer screens' look).
void tintNavigationBar(platform::ViewController& screen);
// A see-through navigation bar: empty background and shadow images,
// translucent, the stack's view clear.
void makeNavigationBarTransparent(platform::ViewController& screen);

// The text of a key in one strings table.
using TextLookup = std::string (*)(std::string_view key);

// Gives `label` the terms-and-privacy sentence of `lookup` with its terms
// and privacy words underlined in the main colour, and makes a tap on it run
// `onTap`. A sentence lacking either word leaves the label as it is.
void underlineTermsMessage(platform::Label& label, TextLookup lookup, platform::GestureRecognizer::Action onTap);
// Presents on `screen` the sheet offering the terms and privacy pages (texts
// and links of `lookup`) and cancel, anchored at `anchor`; a page opens
// through the segue `segueId` with its link as sender.
void presentTermsSheet(platform::ViewController& screen, const platform::View& anchor, TextLookup lookup,
                       const std::string& segueId);

// The screen background colour on the root view and the panel, the label
// colour as the fields' text colour.
void applySystemColours(platform::View& root, platform::View* panel,
                        std::initializer_list<std::shared_ptr<platform::FloatingLabelTextField>> fields);

// Leaves the screen: pops it when it was pushed on a navigation stack,
// else dismisses what presents it.
void closeScreen(platform::ViewController& screen);

// Resigns the window's first responder when it lies inside the screen's
// view (a touch outside the fields).
void endEditing(platform::ViewController& screen);

// The screen as the delegate of its fields (it must live in a shared_ptr).
std::weak_ptr<platform::TextFieldDelegate> fieldDelegate(platform::ViewController& screen);

}  // namespace halvane
