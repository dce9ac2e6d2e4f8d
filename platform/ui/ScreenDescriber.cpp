/*
 * Turns the window's top screen into indented text and, through the same walk, into the set of
 * views that text accounts for. describeTop lays the window out and asks topOfWindow for the
 * screen and the alert. It then writes the bar and search lines, hands the screen's view to
 * describeView, adds the progress overlays found above it in its ancestors, and ends with the
 * alert. describeView passes a Placement down the tree so it can work out each view's frame in the
 * window and drop what lies wholly outside; tables and collections branch off into their own
 * writers. The Sink decides whether views are also collected: describeScreen leaves its set null,
 * shownViews points it at one, and overlayOver reuses the same window geometry.
 */
#include "platform/ui/ScreenDescriber.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

namespace platform {

namespace {

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// What a walk of the screen gives: the text, and (when asked) the views it
// shows.
struct Sink {
  std::string text;
  // Null when only the text is wanted; shownViews points it at its own set, so every call to show
  // is then recorded.
  std::unordered_set<const View*>* shown = nullptr;
  void show(const View& view) {
    if (shown != nullptr) shown->insert(&view);
  }
};

// Where the views being described lie: the window's bounds, and the point
// of the window where the content of their superview starts.
struct Placement {
  Rect window;
  // The window point of (0, 0) in the superview's content, so a child's window origin is this plus
  // the child's frame origin.
  Point contentOrigin;
};

// Where (0, 0) of the view's content lies in its window: the frames of the
// view and of its superviews, less the offsets of those that scroll.
Point contentOrigin(const View& view) {
  Point origin;
  // Walks from the view up to the root. Each scroll view on the way takes away its content offset,
  // and each view with a superview adds its frame origin; the root's frame is not added, so the
  // root's coordinates are taken as the window's. Example: a view at (10, 20) inside a scroll view
  // framed at (0, 100) with offset (0, 50), under the root, gives 10 across and 20 - 50 + 100 = 70
  // down.
  for (const View* v = &view; v != nullptr; v = v->superview()) {
    if (const auto* scroll = dynamic_cast<const ScrollView*>(v)) {
      origin.x -= scroll->contentOffset().x;
      origin.y -= scroll->contentOffset().y;
    }
    if (v->superview() != nullptr) {
      origin.x += v->frame().origin.x;
      origin.y += v->frame().origin.y;
    }
  }
  return origin;
}

// Nothing of `rect` lies within `window`. A view without extent on an axis
// counts as a point there, within the window from its start up to its end.
bool whollyOutside(const Rect& rect, const Rect& window) {
  // Works on one axis. low and high order the span even when its length is negative. The span is
  // apart when it starts at or after the window's end, ends before the window's start, or has
  // length and only touches the start. With a window from 0 to 375: a view at 375 of width 10 is
  // apart (375 >= 375), one at -10 of width 10 is apart (it ends at 0 and has length), and one at
  // 0 of width 0 is not.
  const auto apart = [](double start, double length, double from, double span) {
    const double low = std::min(start, start + length), high = std::max(start, start + length);
    const double to = from + span;
    return low >= to || high < from || (high == from && high > low);
  };
  // Being apart on either axis is enough for the view to count as outside.
  return apart(rect.origin.x, rect.width(), window.origin.x, window.width()) ||
         apart(rect.origin.y, rect.height(), window.origin.y, window.height());
}

// With a placement, a view wholly outside the window is left out, and so is
// all a scroll view holds, as it shows its content only within itself; the
// subviews of another view are placed one by one, as it does not clip them.
// Without one (rows of lists, an alert's fields), every view is described.
void describeView(const View& view, Sink& out, const std::string& indent = "  ",
                  const std::optional<Placement>& place = std::nullopt);

// A table: its sections with their row counts, and the rows that have live
// cells, each with what its cell shows.
void describeTable(const TableView& table, Sink& out, const std::string& indent) {
  // Writes the table's own line with its states, then each section with its row count, and below
  // each section the visible rows that fall in it. The header, footer and cell contents are
  // described without a placement, so all their visible views are listed.
  std::string line = "table";
  if (table.isEditing()) line += " (editing)";
  if (table.isSkeletonActive()) line += " (loading " + std::to_string(table.skeletonRows().size()) + " placeholder rows)";
  if (auto refresh = table.refreshControl(); refresh && refresh->isRefreshing()) line += " (refreshing)";
  if (!table.accessibilityIdentifier().empty()) line += " id=" + table.accessibilityIdentifier();
  out.text += indent + line + "\n";
  out.show(table);
  if (auto header = table.tableHeaderView()) describeView(*header, out, indent + "  ");
  for (int s = 0; s < table.numberOfSections(); ++s) {
    std::string section = "section " + std::to_string(s);
    auto header = table.headerView(s);
    // A section header that is a bare label with no subviews is folded into the section line as
    // its title.
    const auto* title = dynamic_cast<const Label*>(header.get());
    if (title != nullptr && title->subviews().empty()) section += " " + inQuotes(title->text());
    section += " rows=" + std::to_string(table.numberOfRows(s));
    out.text += indent + "  " + section + "\n";
    // Any other header is described in full, but only once it has been added to this table.
    if (header && title == nullptr && header->superview() == &table) describeView(*header, out, indent + "    ");
    // The visible rows are scanned again for each section, so each row is listed under its own
    // section.
    for (const auto& path : table.indexPathsForVisibleRows()) {
      if (path.section != s) continue;
      auto cell = table.cellForRow(path);
      std::string row = "row " + std::to_string(path.row);
      if (cell->isSelected()) row += " (selected)";
      if (cell->accessoryType() == TableViewCellAccessoryType::checkmark) row += " (checked)";
      out.text += indent + "    " + row + "\n";
      // The cell is marked shown; its subviews, not a line of the cell's own, carry what it
      // displays.
      out.show(*cell);
      for (const auto& subview : cell->subviews()) describeView(*subview, out, indent + "      ");
    }
  }
  if (auto footer = table.tableFooterView()) describeView(*footer, out, indent + "  ");
}

// Works like describeTable without sections: each visible item is written as "item section.item",
// such as "item 0.3", followed by what its cell holds, described without a placement.
void describeCollection(const CollectionView& collection, Sink& out, const std::string& indent) {
  std::string line = "collection";
  if (!collection.accessibilityIdentifier().empty()) line += " id=" + collection.accessibilityIdentifier();
  out.text += indent + line + "\n";
  out.show(collection);
  for (const auto& path : collection.indexPathsForVisibleItems()) {
    auto cell = collection.cellForItem(path);
    std::string item = "item " + std::to_string(path.section) + "." + std::to_string(path.item());
    if (cell->isSelected()) item += " (selected)";
    out.text += indent + "  " + item + "\n";
    out.show(*cell);
    for (const auto& subview : cell->subviews()) describeView(*subview, out, indent + "    ");
  }
}

// The fraction is clamped to 0...1 before rounding to the nearest whole percent: 0.456 gives
// "46%", and 1.3 gives "100%".
std::string percent(double fraction) { return std::to_string(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100))) + "%"; }

void describeView(const View& view, Sink& out, const std::string& indent, const std::optional<Placement>& place) {
  // A hidden or fully transparent view ends the walk for its whole subtree: it gets no line, and
  // nothing in it is marked shown.
  if (view.isHidden() || view.alpha() <= 0) return;
  // The navigation bar is left to describeTop, which writes the bar from the navigation item
  // instead.
  if (dynamic_cast<const NavigationBar*>(&view) != nullptr) return;
  std::optional<Placement> inner;
  bool outside = false;
  if (place) {
    // The view's frame in the window is the superview's content origin plus the view's own frame
    // origin.
    const Rect frame({place->contentOrigin.x + view.frame().origin.x, place->contentOrigin.y + view.frame().origin.y},
                     view.frame().size);
    outside = whollyOutside(frame, place->window);
    const auto* scroll = dynamic_cast<const ScrollView*>(&view);
    // A scroll view out of sight hides all its content. Any other view outside the window still
    // walks its subviews, each placed on its own, but it gets no line and is not marked shown.
    if (outside && scroll != nullptr) return;
    // Children are placed from this view's window origin, moved back by the content offset when
    // this view scrolls.
    inner = Placement{place->window, frame.origin};
    if (scroll != nullptr) {
      inner->contentOrigin.x -= scroll->contentOffset().x;
      inner->contentOrigin.y -= scroll->contentOffset().y;
    }
  }
  // Tables and collections are written by their own functions, which describe each row's contents
  // without a placement.
  if (const auto* table = dynamic_cast<const TableView*>(&view)) return describeTable(*table, out, indent);
  if (const auto* collection = dynamic_cast<const CollectionView*>(&view)) return describeCollection(*collection, out, indent);
  std::string line;
  // Cleared for controls whose inner views belong to them (fields, spinners, overlays, web views),
  // so the walk stops at these controls.
  bool children = true;
  if (const auto* field = dynamic_cast<const TextField*>(&view)) {
    line = "field";
    if (!field->placeholder().empty()) line += " " + inQuotes(field->placeholder());
    // A secure field shows its text as dots, one a character.
    line += " text=" + inQuotes(field->displayedText());
    if (field->isSecureTextEntry()) line += " (secure)";
    if (field->isFirstResponder()) line += " (editing)";
    children = false;
  } else if (const auto* textView = dynamic_cast<const TextView*>(&view)) {
    line = "text area text=" + inQuotes(textView->displayedText());
    if (!textView->isEditable()) line += " (read-only)";
    if (textView->isFirstResponder()) line += " (editing)";
  } else if (const auto* toggle = dynamic_cast<const Switch*>(&view)) {
    line = std::string("switch ") + (toggle->isOn() ? "on" : "off");
    if (!toggle->isEnabled()) line += " (disabled)";
  } else if (const auto* segments = dynamic_cast<const SegmentedControl*>(&view)) {
    line = "segments";
    for (int i = 0; i < segments->numberOfSegments(); ++i)
      line += (i == segments->selectedSegmentIndex() ? " [" : " ") + segments->titleForSegment(i) +
              (i == segments->selectedSegmentIndex() ? "]" : "");
    if (!segments->isEnabled()) line += " (disabled)";
  } else if (const auto* picker = dynamic_cast<const DatePicker*>(&view)) {
    line = "date picker " + std::string(datePickerModeName(picker->datePickerMode())) + " " + picker->describedDate();
  } else if (const auto* pages = dynamic_cast<const PageControl*>(&view)) {
    line = "pages " + std::to_string(pages->currentPage() + 1) + "/" + std::to_string(pages->numberOfPages());
  } else if (const auto* progress = dynamic_cast<const ProgressView*>(&view)) {
    line = "progress " + percent(progress->progress());
  } else if (const auto* spinner = dynamic_cast<const ActivityIndicatorView*>(&view)) {
    // A stopped spinner gets no line, but it is still marked shown when it lies inside the window.
    if (spinner->isAnimating()) line = "spinner";
    children = false;
  } else if (const auto* hud = dynamic_cast<const ProgressHUD*>(&view)) {
    line = "hud";
    if (!hud->label().text().empty()) line += " " + inQuotes(hud->label().text());
    if (hud->mode() == ProgressHUDMode::determinate) line += " " + percent(hud->progress());
    children = false;
  } else if (const auto* web = dynamic_cast<const WebView*>(&view)) {
    line = "web " + (web->urlText().empty() ? std::string("(blank)") : web->urlText());
    line += web->isLoading() ? " loading " + percent(web->estimatedProgress()) : std::string(" loaded");
    children = false;
  } else if (const auto* button = dynamic_cast<const Button*>(&view)) {
    // A button without a title is named by its image name; when both are empty the line reads
    // button "".
    line = "button " + inQuotes(button->currentTitle().empty() ? button->imageName() : button->currentTitle());
    if (!button->isEnabled()) line += " (disabled)";
    if (button->isSelected()) line += " (selected)";
  } else if (const auto* label = dynamic_cast<const Label*>(&view)) {
    if (!label->text().empty()) line = "label " + inQuotes(label->text());
  } else if (const auto* image = dynamic_cast<const ImageView*>(&view)) {
    if (!image->imageName().empty()) line = "image " + inQuotes(image->imageName());
    else if (image->image()) line = "image";
  }
  // A view is marked shown even when it writes no line (an empty label, a plain container), so the
  // driver can still reach recognizers on it.
  if (!outside) out.show(view);
  if (!line.empty() && !outside) {
    if (!view.accessibilityIdentifier().empty()) line += " id=" + view.accessibilityIdentifier();
    out.text += indent + line + "\n";
  }
  if (!children) return;
  // Subviews keep the same indent and receive inner. inner stays empty when this view was
  // described without a placement, so placement holds for a whole subtree or for none of it.
  for (const auto& subview : view.subviews()) describeView(*subview, out, indent, inner);
}

std::string itemText(const BarButtonItem& item) {
  // A bar item is written in brackets by its title, else by its image name, such as "[Done]
  // (disabled)".
  std::string text = "[" + (item.title().empty() ? item.imageName() : item.title()) + "]";
  if (!item.isEnabled()) text += " (disabled)";
  return text;
}

}  // namespace

TopOfWindow topOfWindow(const Window& window) {
  TopOfWindow top;
  // Follows the presentation chain from the root. Each alert met replaces top.alert and each other
  // screen replaces top.screen, so each ends as the last of its kind in the chain.
  for (ViewController* screen = window.rootViewController().get(); screen != nullptr; screen = screen->presentedViewController()) {
    if (auto* alert = dynamic_cast<AlertController*>(screen)) top.alert = alert;
    else top.screen = screen;
  }
  top.content = top.screen;
  // Descends through nested navigation controllers to their top child; one with an empty stack is
  // kept as the content itself.
  while (auto* navigation = dynamic_cast<NavigationController*>(top.content)) {
    if (navigation->topViewController() == nullptr) break;
    top.content = navigation->topViewController();
  }
  return top;
}

namespace {

// The window's top screen described into `sink`: its bar, its views, the
// overlays laid over them and any alert.
void describeTop(Window& window, Sink& sink) {
  // The window is laid out first so that every frame read below is current.
  window.layoutIfNeeded();
  const TopOfWindow top = topOfWindow(window);
  std::string& out = sink.text;
  if (top.content == nullptr) {
    out += "no screen\n";
    return;
  }
  out += "screen " + top.content->className();
  if (!top.content->title().empty()) out += " " + inQuotes(top.content->title());
  out += "\n";
  if (auto* navigation = top.content->navigationController(); navigation != nullptr && !navigation->isNavigationBarHidden()) {
    NavigationItem& item = top.content->navigationItem();
    std::string bar = "bar";
    // The back title shows only while no left items replace it.
    if (auto back = navigation->backButtonTitle(); back && item.leftBarButtonItems.empty()) bar += " < " + *back;
    for (const auto& left : item.leftBarButtonItems) bar += " " + itemText(*left);
    const std::string& title = item.title().empty() ? top.content->title() : item.title();
    bar += " | " + title + " |";
    for (const auto& right : item.rightBarButtonItems) bar += " " + itemText(*right);
    out += bar + "\n";
  }
  // The search line comes from the navigation item whether or not the bar is hidden.
  if (auto search = top.content->navigationItem().searchController) {
    std::string line = "search";
    if (!search->searchBar().placeholder().empty()) line += " " + inQuotes(search->searchBar().placeholder());
    if (search->isActive()) line += " text=" + inQuotes(search->searchBar().text().value_or("")) + " (active)";
    out += line + "\n";
  }
  if (auto view = top.content->viewIfLoaded()) {
    const View* superview = view->superview();
    // The screen's view is placed from its superview's content origin, or from (0, 0) when it is
    // the root.
    describeView(*view, sink, "  ", Placement{window.bounds(), superview != nullptr ? contentOrigin(*superview) : Point{}});
    // Overlays added over the screen's view, where it lies (a navigation
    // screen's view, the window): they show over it wherever they were added.
    for (const View* below = view.get(); below->superview() != nullptr; below = below->superview()) {
      // At each level up, the siblings after the one holding the screen's view draw over it. Only
      // the progress overlays among them are described, each placed within that holder.
      const View& holder = *below->superview();
      const auto& siblings = holder.subviews();
      auto at = std::ranges::find_if(siblings, [&](const auto& sibling) { return sibling.get() == below; });
      // When the holder's child on the path is not found among its subviews, at is the end and
      // nothing at that level is scanned.
      if (at != siblings.end()) ++at;
      for (; at != siblings.end(); ++at)
        if (dynamic_cast<const ProgressHUD*>(at->get()) != nullptr)
          describeView(**at, sink, "  ", Placement{window.bounds(), contentOrigin(holder)});
    }
  }
  if (top.alert != nullptr) {
    out += top.alert->preferredStyle() == AlertControllerStyle::alert ? "alert" : "sheet";
    if (auto title = top.alert->alertTitle()) out += " " + inQuotes(*title);
    out += "\n";
    if (const auto& message = top.alert->message()) out += "  " + *message + "\n";
    // The alert's fields are described without a placement, so they count as shown.
    for (const auto& field : top.alert->textFields()) describeView(*field, sink);
    // Actions are numbered from 1, the same numbers the driver accepts as their identifiers.
    std::size_t number = 1;
    for (const auto& action : top.alert->displayedActions()) {
      out += "  " + std::to_string(number++) + ". " + action->title();
      // Only a style other than the default is named.
      if (action->style() != AlertActionStyle::default_) out += " (" + std::string(alertActionStyleName(action->style())) + ")";
      if (!action->isEnabled()) out += " (disabled)";
      out += "\n";
    }
  }
}

// Where a view lies in its window.
Rect frameInWindow(const View& view) {
  // Computed as in describeView: the superview's content origin plus the view's frame origin, with
  // (0, 0) used for a root view.
  const View* superview = view.superview();
  const Point origin = superview != nullptr ? contentOrigin(*superview) : Point{};
  return Rect({origin.x + view.frame().origin.x, origin.y + view.frame().origin.y}, view.frame().size);
}

}  // namespace

std::string describeScreen(Window& window) {
  Sink sink;
  describeTop(window, sink);
  return std::move(sink.text);
}

std::unordered_set<const View*> shownViews(Window& window) {
  std::unordered_set<const View*> shown;
  // Runs the same walk as describeScreen with a set attached; the text is built and then dropped.
  Sink sink{{}, &shown};
  describeTop(window, sink);
  return shown;
}

// Checks the view's level and every ancestor level in turn, looking at the siblings after the one
// on the path, which draw above it. It returns the first visible progress overlay whose window
// frame meets the view's, using whollyOutside with the overlay's frame as the window. Example: a
// row at (0, 700) sized 375 x 44 is covered by a 375 x 812 overlay added later to the root.
const ProgressHUD* overlayOver(const View& view) {
  const Rect frame = frameInWindow(view);
  for (const View* below = &view; below->superview() != nullptr; below = below->superview()) {
    const auto& siblings = below->superview()->subviews();
    auto at = std::ranges::find_if(siblings, [&](const auto& sibling) { return sibling.get() == below; });
    // A view not found in its superview's list adds nothing at that level, and the walk still goes
    // up.
    if (at == siblings.end()) continue;
    for (++at; at != siblings.end(); ++at) {
      const auto* hud = dynamic_cast<const ProgressHUD*>(at->get());
      if (hud != nullptr && !hud->isHidden() && hud->alpha() > 0 && !whollyOutside(frame, frameInWindow(*hud))) return hud;
    }
  }
  return nullptr;
}



}  // namespace platform
