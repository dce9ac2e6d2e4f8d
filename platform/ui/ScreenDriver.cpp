/*
 * Drives the top screen as a user would and implements the line console over it. targets gathers
 * what can be touched: revealed row actions, then alert actions (and nothing more while an alert
 * is up), then the navigation bar's back button and items, then the shown rows, row buttons,
 * buttons and tap recognizers of the screen's view. The list is limited to what shownViews
 * reports, and each target is tagged with any progress overlay over it. The commands look for a
 * single match, refuse it when disabled or covered where they check this, record a journal line,
 * act, and usually settle the main run loop. revealed_ holds the actions of the last swiped row
 * until the next tap, and ScreenConsole parses text lines into these calls while printing the
 * journal through a listener.
 */
#include "platform/ui/ScreenDriver.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Journal.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScreenConsole.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <charconv>
#include <functional>
#include <istream>
#include <ostream>
#include <unordered_set>

namespace platform {

namespace {

// One thing a tap can touch.
struct Target {
  // tap matches a target first against the exact title, then by identifier when no title matches.
  std::string title;
  std::string identifier;
  bool enabled = true;
  std::function<void()> touch;
  // The progress overlay that lies over it and takes its touches, if any.
  const ProgressHUD* overlay = nullptr;

  // The target's name in candidate lists is its title, else its identifier. Example: "Save (save)
  // (disabled)" for a disabled target titled Save with identifier save, or just "save" when there
  // is no title.
  std::string label() const {
    std::string text = title.empty() ? identifier : title;
    if (!title.empty() && !identifier.empty()) text += " (" + identifier + ")";
    if (!enabled) text += " (disabled)";
    if (overlay != nullptr) text += " (under an overlay)";
    return text;
  }
};

using ShownViews = std::unordered_set<const View*>;

// The text of the first label inside a cell, depth first.
std::string firstLabelText(const View& view) {
  // A hidden subtree is skipped. In depth-first order the first label with text wins, and that
  // label's own subviews are not searched.
  if (view.isHidden()) return {};
  if (const auto* label = dynamic_cast<const Label*>(&view); label != nullptr && !label->text().empty()) return label->text();
  for (const auto& subview : view.subviews())
    if (auto text = firstLabelText(*subview); !text.empty()) return text;
  return {};
}

// The buttons inside a row, as "ROW/BUTTON" (its title, else its identifier);
// in a row without a caption, as "BUTTON".
void collectRowButtons(View& view, const std::string& row, const ShownViews& shown, std::vector<Target>& out) {
  // Skips hidden, transparent and non-interactive subtrees, as collectViews does.
  if (view.isHidden() || view.alpha() <= 0 || !view.isUserInteractionEnabled()) return;
  if (auto* button = dynamic_cast<Button*>(&view)) {
    const std::string name = button->title().empty() ? button->accessibilityIdentifier() : button->title();
    // A button with neither a title nor an identifier, or one not shown, is skipped. In a row
    // titled Inbox, a button Mute becomes "Inbox/Mute".
    if (!name.empty() && shown.contains(button))
      out.push_back({row.empty() ? name : row + "/" + name, {}, button->isEnabled(), [button] { button->tap(); }, overlayOver(*button)});
    // A button's own subviews are not searched for further buttons.
    return;
  }
  // The subview list is copied, so the walk iterates a list of its own.
  for (const auto& subview : std::vector(view.subviews())) collectRowButtons(*subview, row, shown, out);
}

// What can be touched in `view` among the views the description shows.
void collectViews(View& view, const ShownViews& shown, std::vector<Target>& out) {
  if (view.isHidden() || view.alpha() <= 0 || !view.isUserInteractionEnabled()) return;
  // Only views the description marks count, but unmarked views are still walked below, since their
  // subviews may be marked.
  const bool seen = shown.contains(&view);
  if (auto* table = dynamic_cast<TableView*>(&view)) {
    // A table that is not shown gives nothing, not even its rows.
    if (!seen) return;
    for (const auto& path : table->indexPathsForVisibleRows()) {
      auto cell = table->cellForRow(path);
      if (!shown.contains(cell.get())) continue;
      const std::string title = firstLabelText(*cell);
      // A row is enabled as the table allows selection, titled by its first label and identified
      // by its cell's identifier. Touching it journals "tap <title>" and then taps the row.
      out.push_back({title, cell->accessibilityIdentifier(), table->allowsSelection(),
                     [table, path, title] {
                       Journal::record("tap " + title);
                       table->tapRow(path);
                     },
                     overlayOver(*cell)});
      // The row's own buttons follow it, named under the row's title.
      collectRowButtons(*cell, title, shown, out);
    }
    // Nothing else inside a table is collected, including its header and footer.
    return;
  }
  if (auto* collection = dynamic_cast<CollectionView*>(&view)) {
    if (!seen) return;
    for (const auto& path : collection->indexPathsForVisibleItems()) {
      auto cell = collection->cellForItem(path);
      if (!shown.contains(cell.get())) continue;
      const std::string title = firstLabelText(*cell);
      // Collection items are always taken as enabled.
      out.push_back({title, cell->accessibilityIdentifier(), true,
                     [collection, path, title] {
                       Journal::record("tap " + title);
                       collection->tapItem(path);
                     },
                     overlayOver(*cell)});
    }
    return;
  }
  if (auto* button = dynamic_cast<Button*>(&view)) {
    // A button without a title is named by the caption it holds, as shown.
    const std::string title = button->title().empty() ? firstLabelText(*button) : button->title();
    // A button that is not shown is not a target, yet its subviews are still walked below.
    if (seen) out.push_back({title, button->accessibilityIdentifier(), button->isEnabled(), [button] { button->tap(); }, overlayOver(*button)});
  } else if (seen) {
    // Each tap recognizer on a shown view that is not a button becomes a target named only by the
    // view's identifier.
    for (const auto& recognizer : view.gestureRecognizers())
      if (auto* tap = dynamic_cast<TapGestureRecognizer*>(recognizer.get())) {
        const int taps = tap->numberOfTapsRequired();
        const std::string id = view.accessibilityIdentifier();
        out.push_back({{}, id, tap->isEnabled(),
                       [tap, taps, id] {
                         Journal::record("tap " + id);
                         // A recognizer that needs two taps is fired twice, and so on for higher
                         // counts.
                         for (int i = 0; i < taps; ++i) tap->tap();
                       },
                       overlayOver(view)});
      }
  }
  for (const auto& subview : std::vector(view.subviews())) collectViews(*subview, shown, out);
}

}  // namespace

// The table is held weakly, so the revealed actions lapse with it; actions are the ones
// swipeActions gave for row.
struct ScreenDriver::Revealed {
  std::weak_ptr<View> table;
  IndexPath row;
  std::vector<std::shared_ptr<TableViewRowAction>> actions;
};

namespace {

std::vector<Target> targets(Window& window, const std::shared_ptr<ScreenDriver::Revealed>& revealed = nullptr) {
  std::vector<Target> out;
  // Revealed row actions come first, only while their table still exists, and each is checked
  // against overlays over the table.
  if (revealed)
    if (auto table = revealed->table.lock())
      for (const auto& action : revealed->actions)
        out.push_back({action->title(), {}, true,
                       [action, row = revealed->row] {
                         Journal::record("tap " + action->title());
                         action->perform(row);
                       },
                       overlayOver(*table)});
  const TopOfWindow top = topOfWindow(window);
  // While an alert is up, only its actions join the list, identified "1", "2" and so on as in the
  // description. The screen underneath is not offered, and no overlay is checked.
  if (top.alert != nullptr) {
    std::size_t number = 1;
    for (const auto& action : top.alert->displayedActions()) {
      AlertController* alert = top.alert;
      out.push_back({action->title(), std::to_string(number++), action->isEnabled(), [alert, action] { alert->tapAction(action); }});
    }
    return out;
  }
  if (top.content == nullptr) return out;
  auto* navigation = top.content->navigationController();
  if (navigation != nullptr && !navigation->isNavigationBarHidden()) {
    NavigationItem& item = top.content->navigationItem();
    // One overlay check covers every item of the navigation bar.
    const ProgressHUD* overBar = overlayOver(navigation->navigationBar());
    // The back button is offered only when no left items replace it; it is titled by the back
    // title and identified "back".
    if (auto back = navigation->backButtonTitle(); back && item.leftBarButtonItems.empty())
      out.push_back({*back, "back", true,
                     [navigation] {
                       Journal::record("tap Back");
                       navigation->popViewController(true);
                     },
                     overBar});
    for (const auto* items : {&item.leftBarButtonItems, &item.rightBarButtonItems})
      for (const auto& bar : *items)
        out.push_back({bar->title().empty() ? bar->imageName() : bar->title(), bar->accessibilityIdentifier(), bar->isEnabled(),
                       [bar] { bar->tap(); }, overBar});
  }
  // shownViews is computed anew, so the targets follow what the description shows at this moment.
  if (auto view = top.content->viewIfLoaded()) collectViews(*view, shownViews(window), out);
  return out;
}

std::string list(const std::vector<Target>& all) {
  std::string text;
  for (const auto& target : all) text += (text.empty() ? "" : ", ") + target.label();
  // An empty list reads "none".
  return text.empty() ? std::string("none") : text;
}

}  // namespace

// Gives the same labels that tap lists in its error texts.
std::vector<std::string> ScreenDriver::candidates() const {
  std::vector<std::string> labels;
  for (const auto& target : targets(*window_, revealed_)) labels.push_back(target.label());
  return labels;
}

std::expected<void, std::string> ScreenDriver::tap(std::string_view titleOrId) {
  // The window is laid out first so the shown set and the overlay frames are current.
  window_->layoutIfNeeded();
  const auto all = targets(*window_, revealed_);
  std::vector<const Target*> matches;
  // An exact title match wins over identifiers. With one target titled "save" and another
  // identified "save", the name "save" reaches only the titled one.
  for (const auto& target : all)
    if (target.title == titleOrId) matches.push_back(&target);
  if (matches.empty())
    for (const auto& target : all)
      if (!target.identifier.empty() && target.identifier == titleOrId) matches.push_back(&target);
  const std::string name(titleOrId);
  if (matches.empty()) return std::unexpected("nothing to tap named \"" + name + "\"; candidates: " + list(all));
  // A name that fits several targets, a disabled target and a covered one are each refused with
  // the full candidate list.
  if (matches.size() > 1) return std::unexpected("several elements named \"" + name + "\"; candidates: " + list(all));
  if (!matches.front()->enabled) return std::unexpected("\"" + name + "\" is disabled; candidates: " + list(all));
  if (matches.front()->overlay != nullptr)
    return std::unexpected("\"" + name + "\" lies under a progress overlay; candidates: " + list(all));
  // A touch ends any revealed row actions (after running the one touched).
  auto touch = matches.front()->touch;
  // The revealed actions are dropped whichever target is touched.
  revealed_.reset();
  touch();
  // Runs what the touch scheduled before returning.
  settle();
  return {};
}

std::expected<void, std::string> ScreenDriver::back() {
  const TopOfWindow top = topOfWindow(*window_);
  // While an alert is up, it must be answered through its actions first.
  if (top.alert != nullptr) return std::unexpected("an alert is up; candidates: " + list(targets(*window_)));
  auto* navigation = top.content != nullptr ? top.content->navigationController() : nullptr;
  // Going back needs a navigation controller that shows a back title.
  if (navigation == nullptr || !navigation->backButtonTitle())
    return std::unexpected("no back button on this screen; candidates: " + list(targets(*window_)));
  if (overlayOver(navigation->navigationBar()) != nullptr)
    return std::unexpected("the back button lies under a progress overlay; candidates: " + list(targets(*window_)));
  Journal::record("tap Back");
  navigation->popViewController(true);
  settle();
  return {};
}

// Under a manual clock, time jumps forward by the duration and the run loop settles, so timers due
// by then run at once; a manual clock of another type only settles. Otherwise the main run loop
// runs for the real duration.
void ScreenDriver::wait(std::chrono::duration<double> duration) {
  auto clock = Clock::current();
  if (clock->isManual()) {
    if (auto* manual = dynamic_cast<ManualClock*>(clock.get()))
      manual->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(duration));
    settle();
    return;
  }
  RunLoop::main().runFor(std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration));
}

void ScreenDriver::settle() { RunLoop::main().runUntilIdle(); }

namespace {

// Only ASCII letters are lowered; other bytes are kept as they are.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The views of the top screen the description shows for which `match`
// holds, depth first; an alert's fields when an alert is up.
std::vector<View*> findAllOnScreen(Window& window, const std::function<bool(View&)>& match) {
  std::vector<View*> found;
  const ShownViews shown = shownViews(window);
  // Hidden or transparent subtrees are skipped. A view is reported only when it is shown and
  // matches, and the walk continues below it either way.
  const std::function<void(View&)> walk = [&](View& view) {
    if (view.isHidden() || view.alpha() <= 0) return;
    if (shown.contains(&view) && match(view)) found.push_back(&view);
    for (const auto& subview : std::vector(view.subviews())) walk(*subview);
  };
  const TopOfWindow top = topOfWindow(window);
  // With an alert up, only its text fields are searched, not the screen beneath.
  if (top.alert != nullptr) {
    for (const auto& field : top.alert->textFields()) walk(*field);
  } else if (top.content != nullptr) {
    if (auto view = top.content->viewIfLoaded()) walk(*view);
  }
  return found;
}

// The first of them.
View* findOnScreen(Window& window, const std::function<bool(View&)>& match) {
  const auto found = findAllOnScreen(window, match);
  return found.empty() ? nullptr : found.front();
}

// The label of the table or collection row a view sits in: the first label
// the row shows.
std::string rowLabel(View& view) {
  // The nearest cell above the view decides; a view outside any cell gets an empty label.
  for (View* up = view.superview(); up != nullptr; up = up->superview())
    if (const auto* cell = dynamic_cast<ReusableCell*>(up)) return firstLabelText(*cell);
  return {};
}

// The label of a view's row without the mark of a mandatory value (" *"),
// which is no part of its name.
std::string rowLabelUnmarked(View& view) {
  std::string label = rowLabel(view);
  // For example, "Email *" becomes "Email".
  if (label.ends_with(" *")) label.resize(label.size() - 2);
  return label;
}

std::string placeholderOf(View& view) {
  const auto* field = dynamic_cast<TextField*>(&view);
  return field != nullptr ? field->placeholder() : std::string();
}

// A control as a candidate: the label of its row or its placeholder, with
// its identifier.
std::string controlLabel(View& view) {
  // For example, a field in row "Name" with placeholder "Full name" and identifier name reads
  // "Name / Full name (name)". A placeholder equal to the row label is not repeated, and a control
  // with no name at all gives "(unnamed)".
  std::string text = rowLabel(view);
  if (const auto placeholder = placeholderOf(view); !placeholder.empty() && placeholder != text)
    text += (text.empty() ? "" : " / ") + placeholder;
  const std::string& id = view.accessibilityIdentifier();
  if (!id.empty()) text += text.empty() ? id : " (" + id + ")";
  return text.empty() ? std::string("(unnamed)") : text;
}

std::unexpected<std::string> noSuch(std::string_view what, std::string_view name) {
  return std::unexpected("no " + std::string(what) + " named \"" + std::string(name) + "\" on this screen");
}

// Refuses a name that fits more than one shown `what`, listing them.
std::unexpected<std::string> namesSeveral(std::string_view name, std::string_view what,
                                          const std::vector<std::string>& candidates) {
  std::string list;
  for (const auto& candidate : candidates) list += (list.empty() ? "" : ", ") + candidate;
  return std::unexpected("\"" + std::string(name) + "\" names more than one " + std::string(what) + "; candidates: " + list);
}

// Refuses a touch on a view a progress overlay covers.
std::expected<void, std::string> notCovered(const View& view, std::string_view what, std::string_view name) {
  if (overlayOver(view) == nullptr) return {};
  return std::unexpected("the " + std::string(what) + " \"" + std::string(name) + "\" lies under a progress overlay");
}

// The one shown control for which `isKind` holds named `name`, letter case
// aside: by accessibility identifier, placeholder or the label of its row,
// with or without a mandatory mark. None, several, or one under an
// overlay: an error (several listed as candidates).
std::expected<View*, std::string> findControl(Window& window, std::string_view name, std::string_view what,
                                              const std::function<bool(View&)>& isKind) {
  // Names are compared after lowering, so "EMAIL" finds a field in a row labelled "Email *"
  // through the unmarked row label.
  const std::string wanted = lowered(name);
  using NameOf = std::string (*)(View&);
  // These are the four ways a control is named; placeholderOf gives an empty text for anything but
  // a TextField.
  const NameOf names[] = {[](View& v) { return v.accessibilityIdentifier(); }, placeholderOf, rowLabel, rowLabelUnmarked};
  const auto fits = findAllOnScreen(window, [&](View& v) {
    // An empty name never fits, so it ends with the no-such error.
    return !wanted.empty() && isKind(v) && std::ranges::any_of(names, [&](NameOf nameOf) { return lowered(nameOf(v)) == wanted; });
  });
  if (fits.empty()) return noSuch(what, name);
  if (fits.size() > 1) {
    std::vector<std::string> candidates;
    for (View* fit : fits) candidates.push_back(controlLabel(*fit));
    return namesSeveral(name, what, candidates);
  }
  // The overlay check is made only once exactly one control fits.
  if (auto reachable = notCovered(*fits.front(), what, name); !reachable) return std::unexpected(reachable.error());
  return fits.front();
}

std::expected<View*, std::string> findTextInput(Window& window, std::string_view name) {
  // Text fields and text areas both count as fields.
  return findControl(window, name, "field",
                     [](View& v) { return dynamic_cast<TextField*>(&v) != nullptr || dynamic_cast<TextView*>(&v) != nullptr; });
}

// A control's name in a journal line, as the console takes it: in double
// quotes when it holds a space.
std::string journalName(std::string_view name) {
  // For example, First name is written in double quotes, while email stays as it is.
  if (name.find_first_of(" \t") == std::string_view::npos) return std::string(name);
  return "\"" + std::string(name) + "\"";
}

}  // namespace

std::expected<void, std::string> ScreenDriver::type(std::string_view field, std::string_view text) {
  const TopOfWindow top = topOfWindow(*window_);
  // The name search, in any letter case, goes to a search controller first; when the screen has
  // none, it falls through to a control named search.
  if (lowered(field) == "search" && top.content != nullptr) {
    // The screen's own search, else a search bar shown on it (a list's header).
    // The navigation bar holds the screen's own search.
    SearchController* search = top.content->navigationItem().searchController.get();
    // For the screen's own search, the navigation bar is what an overlay must not cover; without a
    // navigation controller no overlay is checked.
    View* holder = search != nullptr && top.content->navigationController() != nullptr
                       ? &top.content->navigationController()->navigationBar() : nullptr;
    // Looks for the first shown search bar that has a controller.
    if (search == nullptr)
      if (auto* bar = dynamic_cast<SearchBar*>(findOnScreen(*window_, [](View& v) {
            auto* candidate = dynamic_cast<SearchBar*>(&v);
            return candidate != nullptr && candidate->controller() != nullptr;
          }))) {
        search = bar->controller();
        holder = bar;
      }
    if (search != nullptr) {
      if (holder != nullptr)
        if (auto reachable = notCovered(*holder, "field", field); !reachable) return reachable;
      // Search text is journalled as typed, with no masking.
      Journal::record("type search \"" + std::string(text) + "\"");
      search->type(std::string(text));
      settle();
      return {};
    }
  }
  const auto found = findTextInput(*window_, field);
  if (!found) return std::unexpected(found.error());
  View* input = *found;
  bool typed = false;
  if (auto* textField = dynamic_cast<TextField*>(input)) {
    // A secure field's text is journalled as it shows: dots, one a character.
    const std::string shown = textField->isSecureTextEntry() ? maskedText(std::string(text)) : std::string(text);
    Journal::record("type " + journalName(field) + " \"" + shown + "\"");
    // The whole text is replaced over the range from 0 across the field's code-point count. The
    // line is journalled before the replace, so refused text is journalled too.
    typed = textField->replace({0, codePointCount(textField->text())}, std::string(text));
  } else if (auto* textView = dynamic_cast<TextView*>(input)) {
    Journal::record("type " + journalName(field) + " \"" + std::string(text) + "\"");
    typed = textView->replace({0, codePointCount(textView->text())}, std::string(text));
  }
  // Settles before reporting a refusal as well.
  settle();
  if (!typed) return std::unexpected("the field \"" + std::string(field) + "\" refused the text");
  return {};
}

std::expected<void, std::string> ScreenDriver::clear(std::string_view field) {
  const auto found = findTextInput(*window_, field);
  if (!found) return std::unexpected(found.error());
  auto* input = dynamic_cast<TextField*>(*found);
  // A text area is found by name but refused here.
  if (input == nullptr) return std::unexpected("the field \"" + std::string(field) + "\" has no clear button");
  Journal::record("clear " + journalName(field));
  input->clear();
  settle();
  return {};
}

std::expected<void, std::string> ScreenDriver::pressReturn(std::string_view field) {
  const auto found = findTextInput(*window_, field);
  if (!found) return std::unexpected(found.error());
  auto* input = dynamic_cast<TextField*>(*found);
  if (input == nullptr) return std::unexpected("the field \"" + std::string(field) + "\" has no return key");
  Journal::record("return " + journalName(field));
  if (!input->isFirstResponder()) input->becomeFirstResponder();
  input->pressReturn();
  settle();
  return {};
}

std::expected<void, std::string> ScreenDriver::swipeRow(std::string_view row) {
  // Every visible row of that label in the shown lists: a name that fits
  // more than one is refused, as the other commands refuse it.
  struct Fit {
    TableView* table;
    IndexPath path;
  };
  std::vector<Fit> fits;
  // The predicate always answers false. It only serves to visit the shown tables and gather every
  // visible row whose first label equals row exactly, letter case included.
  findAllOnScreen(*window_, [&](View& v) {
    auto* t = dynamic_cast<TableView*>(&v);
    if (t == nullptr) return false;
    for (const auto& p : t->indexPathsForVisibleRows())
      if (firstLabelText(*t->cellForRow(p)) == row) fits.push_back({t, p});
    return false;
  });
  if (fits.empty()) return noSuch("row", row);
  if (fits.size() > 1) {
    std::vector<std::string> candidates;
    for (const Fit& fit : fits) {
      const std::string& id = fit.table->cellForRow(fit.path)->accessibilityIdentifier();
      // Each candidate carries the cell's identifier, which can tell rows with equal labels apart.
      candidates.push_back(std::string(row) + (id.empty() ? "" : " (" + id + ")"));
    }
    return namesSeveral(row, "row", candidates);
  }
  auto [table, path] = fits.front();
  // The overlay is checked over the row's cell, not over the table.
  if (auto reachable = notCovered(*table->cellForRow(path), "row", row); !reachable) return reachable;
  auto actions = table->swipeActions(path);
  std::string titles;
  for (const auto& action : actions) titles += (titles.empty() ? "" : ", ") + action->title();
  // The swipe is journalled even when it reveals nothing, which is then reported as an error.
  Journal::record("swipe " + std::string(row) + ": " + (titles.empty() ? std::string("no actions") : titles));
  if (actions.empty()) return std::unexpected("the row \"" + std::string(row) + "\" has no actions");
  // Replaces any row revealed before; the next tap clears it.
  revealed_ = std::make_shared<Revealed>(Revealed{table->weak_from_this(), path, std::move(actions)});
  return {};
}

std::expected<void, std::string> ScreenDriver::scrollToEnd() {
  // Takes the first shown table, collection or other scroll view, text areas excepted, in
  // depth-first order.
  auto* scroll = dynamic_cast<ScrollView*>(findOnScreen(*window_, [](View& v) {
    return dynamic_cast<TableView*>(&v) != nullptr || dynamic_cast<CollectionView*>(&v) != nullptr ||
           (dynamic_cast<ScrollView*>(&v) != nullptr && dynamic_cast<TextView*>(&v) == nullptr);
  }));
  if (scroll == nullptr) return std::unexpected("nothing scrolls on this screen");
  if (overlayOver(*scroll) != nullptr) return std::unexpected("the list on screen lies under a progress overlay");
  Journal::record("scroll to the end");
  scroll->dragToEnd();
  settle();
  return {};
}

std::expected<void, std::string> ScreenDriver::pullToRefresh() {
  auto* table = dynamic_cast<TableView*>(findOnScreen(*window_, [](View& v) {
    auto* t = dynamic_cast<TableView*>(&v);
    // Only a table with a refresh control qualifies.
    return t != nullptr && t->refreshControl() != nullptr;
  }));
  if (table == nullptr) return std::unexpected("nothing to pull on this screen");
  if (overlayOver(*table) != nullptr) return std::unexpected("the list on screen lies under a progress overlay");
  Journal::record("pull to refresh");
  table->refreshControl()->pull();
  settle();
  return {};
}

std::expected<void, std::string> ScreenDriver::swipePager(std::string_view direction) {
  // The direction is checked before any pager is looked for.
  if (direction != "left" && direction != "right") return std::unexpected("swipe takes left, right or a row's title");
  auto* pager = dynamic_cast<ScrollView*>(findOnScreen(*window_, [](View& v) {
    auto* s = dynamic_cast<ScrollView*>(&v);
    return s != nullptr && s->isPagingEnabled();
  }));
  if (pager == nullptr) return std::unexpected("no pager on this screen");
  if (overlayOver(*pager) != nullptr) return std::unexpected("the pager lies under a progress overlay");
  Journal::record("swipe " + std::string(direction));
  // One page is the pager's width. At width 375 and offset 375, left drags to 750 and right drags
  // to 0.
  const double page = pager->frame().width();
  pager->drag({pager->contentOffset().x + (direction == "left" ? page : -page), pager->contentOffset().y});
  settle();
  return {};
}

std::expected<void, std::string> ScreenDriver::setSwitch(std::string_view name, bool on) {
  const auto found = findControl(*window_, name, "switch", [](View& v) { return dynamic_cast<Switch*>(&v) != nullptr; });
  if (!found) return std::unexpected(found.error());
  // findControl matched only switches here, so the cast holds.
  auto* toggle = static_cast<Switch*>(*found);
  if (!toggle->isEnabled()) return std::unexpected("the switch \"" + std::string(name) + "\" is disabled");
  // Journalled before any change, including when the switch is already as asked.
  Journal::record("switch " + journalName(name) + (on ? " on" : " off"));
  // Already as asked, the switch stays as it is.
  if (toggle->isOn() != on && !toggle->toggle(on)) return std::unexpected("the switch \"" + std::string(name) + "\" refused to turn");
  settle();
  return {};
}

std::expected<void, std::string> ScreenDriver::selectSegment(std::string_view name, std::string_view title) {
  const auto found =
      findControl(*window_, name, "segmented control", [](View& v) { return dynamic_cast<SegmentedControl*>(&v) != nullptr; });
  if (!found) return std::unexpected(found.error());
  auto* segments = static_cast<SegmentedControl*>(*found);
  if (!segments->isEnabled()) return std::unexpected("the segmented control \"" + std::string(name) + "\" is disabled");
  // Takes the first segment whose title equals title exactly; when none does, a no-such-segment
  // error is returned.
  for (int i = 0; i < segments->numberOfSegments(); ++i)
    if (segments->titleForSegment(i) == title) {
      Journal::record("segment " + journalName(name) + " " + std::string(title));
      // Already selected, the segment stays as it is.
      if (segments->selectedSegmentIndex() != i && !segments->select(i))
        return std::unexpected("the segmented control \"" + std::string(name) + "\" refused the segment");
      settle();
      return {};
    }
  return noSuch("segment", title);
}

std::expected<void, std::string> ScreenDriver::setDate(std::string_view id, std::chrono::system_clock::time_point date) {
  // The picker is found by exact identifier only, not by row label or a case-folded name.
  auto* picker = dynamic_cast<DatePicker*>(findOnScreen(*window_, [&](View& v) {
    return dynamic_cast<DatePicker*>(&v) != nullptr && v.accessibilityIdentifier() == id;
  }));
  if (picker == nullptr) return noSuch("date picker", id);
  if (auto reachable = notCovered(*picker, "date picker", id); !reachable) return reachable;
  picker->pick(date);
  // Journalled after the pick, with the date as the picker describes it.
  Journal::record("date " + std::string(id) + " " + picker->describedDate());
  settle();
  return {};
}

std::expected<void, std::string> ScreenDriver::pick(std::string_view file) {
  // Acts on the window's topmost presented screen, which must be an image or document picker. The
  // word cancel is always taken as cancelling, never as a file.
  ViewController* top = window_->topPresentedViewController();
  const bool cancelling = file == "cancel";
  if (auto* images = dynamic_cast<ImagePickerController*>(top)) {
    if (cancelling) images->cancel();
    else images->pick(std::filesystem::path(file));
  } else if (auto* documents = dynamic_cast<DocumentPickerViewController*>(top)) {
    if (cancelling) documents->cancel();
    else documents->pick(std::filesystem::path(file));
  } else {
    return std::unexpected("no picker is open");
  }
  settle();
  return {};
}

std::expected<void, std::string> ScreenDriver::endPreview() {
  // Uses whichever controller is previewing, if any.
  auto* controller = DocumentInteractionController::previewing();
  if (controller == nullptr) return std::unexpected("no preview is open");
  controller->endPreview();
  settle();
  return {};
}

// --- Console

namespace {

// A name, then the rest of a command's argument.
struct LeadingName {
  std::string_view name;
  std::string_view rest;
};

// The name that starts `argument`: its first word, or a text in double
// quotes, which may hold spaces.
std::expected<LeadingName, std::string> leadingName(std::string_view argument) {
  // For example, "First name" Jo gives the name First name and the rest Jo, while email hi there
  // gives the name email and the rest hi there.
  LeadingName named;
  if (argument.starts_with('"')) {
    const auto close = argument.find('"', 1);
    // A quote that is never closed is an error.
    if (close == std::string_view::npos) return std::unexpected("the name \"" + std::string(argument.substr(1)) + " has no closing quote");
    named.name = argument.substr(1, close - 1);
    named.rest = argument.substr(close + 1);
    // A closing quote must be followed by a blank or the end, so "a"b is refused.
    if (!named.rest.empty() && named.rest.front() != ' ' && named.rest.front() != '\t')
      return std::unexpected("a space must follow the quoted name \"" + std::string(named.name) + "\"");
  } else {
    const auto space = argument.find_first_of(" \t");
    named.name = argument.substr(0, space);
    // Without a blank, the whole argument is the name and the rest is empty. Blanks between the
    // name and the rest are then dropped.
    named.rest = space == std::string_view::npos ? std::string_view() : argument.substr(space);
  }
  while (!named.rest.empty() && (named.rest.front() == ' ' || named.rest.front() == '\t')) named.rest.remove_prefix(1);
  return named;
}

// A text written whole in double quotes is taken without them: "" is the
// empty text, and spaces at its ends are kept. One that opens a quote it
// does not close is refused, as a name is.
std::expected<std::string_view, std::string> unquoted(std::string_view text) {
  // Text that does not start with a quote is taken as it stands. A lone double quote is refused,
  // since it has no closing one.
  if (!text.starts_with('"')) return text;
  if (text.size() < 2 || text.back() != '"')
    return std::unexpected("the text \"" + std::string(text.substr(1)) + " has no closing quote");
  return text.substr(1, text.size() - 2);
}

}  // namespace

ScreenConsole::ScreenConsole(ScreenDriver& driver, std::ostream& out) : driver_(driver), out_(out) {
  // The listener refers to this console; the destructor removes it by the id kept here.
  listener_ = Journal::addListener([this](const std::string& line) { out_ << line << '\n' << std::flush; });
  // The argument is ignored.
  commands_["screen"] = [this](ScreenDriver& d, std::string_view) {
    out_ << describeScreen(*d.window()) << std::flush;
    return std::string();
  };
  commands_["tap"] = [](ScreenDriver& d, std::string_view argument) {
    auto tapped = d.tap(argument);
    return tapped ? std::string() : tapped.error();
  };
  commands_["back"] = [](ScreenDriver& d, std::string_view) {
    auto went = d.back();
    return went ? std::string() : went.error();
  };
  // Each of these prints the screen it leaves behind.
  auto thenScreen = [this](ScreenDriver& d, std::expected<void, std::string> done) {
    if (!done) return done.error();
    d.settle();
    out_ << describeScreen(*d.window()) << std::flush;
    return std::string();
  };
  commands_["type"] = [thenScreen](ScreenDriver& d, std::string_view argument) {
    const auto named = leadingName(argument);
    if (!named) return named.error();
    // A missing name or text is refused; writing "" as the text empties the field.
    if (named->name.empty() || named->rest.empty())
      return std::string("type takes a field and a text (\"\" for no text; a name with spaces in double quotes)");
    const auto text = unquoted(named->rest);
    if (!text) return text.error();
    return thenScreen(d, d.type(named->name, *text));
  };
  commands_["switch"] = [thenScreen](ScreenDriver& d, std::string_view argument) {
    const auto named = leadingName(argument);
    if (!named) return named.error();
    // The state is lowered, so ON and Off are accepted.
    const std::string state = lowered(named->rest);
    if (named->name.empty() || (state != "on" && state != "off")) return std::string("switch takes a switch's name and on or off");
    return thenScreen(d, d.setSwitch(named->name, state == "on"));
  };
  commands_["segment"] = [thenScreen](ScreenDriver& d, std::string_view argument) {
    const auto named = leadingName(argument);
    if (!named) return named.error();
    if (named->name.empty() || named->rest.empty()) return std::string("segment takes a segmented control's name and a segment's title");
    const auto title = unquoted(named->rest);
    if (!title) return title.error();
    return thenScreen(d, d.selectSegment(named->name, *title));
  };
  commands_["swipe"] = [thenScreen](ScreenDriver& d, std::string_view argument) {
    // Only exactly left or right go to the pager; anything else is taken as a row's title.
    if (argument == "left" || argument == "right") return thenScreen(d, d.swipePager(argument));
    return thenScreen(d, d.swipeRow(argument));
  };
  commands_["scroll"] = [thenScreen](ScreenDriver& d, std::string_view argument) {
    if (!argument.empty()) return std::string("scroll takes nothing: it scrolls the list on screen to its end");
    return thenScreen(d, d.scrollToEnd());
  };
  commands_["pick"] = [thenScreen](ScreenDriver& d, std::string_view argument) {
    if (argument.empty()) return std::string("pick takes a file, or cancel");
    return thenScreen(d, d.pick(argument));
  };
  commands_["wait"] = [](ScreenDriver& d, std::string_view argument) {
    double seconds = 0;
    // The whole argument must parse as a number, so 2s or an empty argument is refused, while 1.5
    // waits a second and a half.
    auto [end, ec] = std::from_chars(argument.data(), argument.data() + argument.size(), seconds);
    // Written so that NaN, which compares false with every bound, is refused.
    if (ec != std::errc() || end != argument.data() + argument.size() || !(seconds >= 0 && seconds <= 3600))
      return std::string("wait takes a number of seconds from 0 to 3600");
    d.wait(std::chrono::duration<double>(seconds));
    return std::string();
  };
}

// Stops journal lines from reaching the output once the console is gone.
ScreenConsole::~ScreenConsole() { Journal::removeListener(listener_); }

// Replaces any command of the same name, built-ins included. quit cannot be replaced, as execute
// handles it before the lookup.
void ScreenConsole::addCommand(std::string name, Command command) { commands_[std::move(name)] = std::move(command); }

bool ScreenConsole::execute(std::string_view line) {
  // Carriage returns are trimmed along with the blanks, so lines ending in CR LF are read
  // correctly.
  auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
  };
  line = trim(line);
  if (line.empty()) return true;
  // The command's name ends at the first space or tab.
  const auto space = line.find_first_of(" \t");
  const std::string_view name = line.substr(0, space);
  // The argument is trimmed at both ends; blanks inside it stay.
  const std::string_view argument = space == std::string_view::npos ? std::string_view() : trim(line.substr(space + 1));
  // quit is checked before the command table, and whatever follows it is ignored.
  if (name == "quit") {
    Application::shared().terminate();
    return false;
  }
  auto command = commands_.find(name);
  if (command == commands_.end()) {
    std::string known;
    // The commands are listed in name order, as the map keeps them, followed by quit.
    for (const auto& [commandName, ignored] : commands_) known += " " + commandName;
    out_ << "error: unknown command \"" << name << "\"; commands:" << known << " quit\n" << std::flush;
    return true;
  }
  const std::string error = command->second(driver_, argument);
  if (!error.empty()) out_ << "error: " << error << '\n' << std::flush;
  // Settles after every command, whether it failed or not.
  driver_.settle();
  return true;
}

void ScreenConsole::run(std::istream& in) {
  std::string line;
  while (std::getline(in, line))
    if (!execute(line)) return;
  // The end of the input runs quit too, which terminates the application.
  execute("quit");
}

}  // namespace platform
