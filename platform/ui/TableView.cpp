/*
 * Lays out sections of rows inside a scroll view and keeps live cells only for rows that overlap
 * the visible bounds. computeGeometry asks the data source and delegate for counts, heights and
 * header or footer views, and stores each section's row tops and heights along with the content
 * size. tile then gives the cells of rows that left the bounds back to the reuse pool and asks the
 * data source for cells of rows that came in. reloadData and applyUpdates both run computeGeometry
 * and then tile; loaded_ gates them, and tiling_ keeps offset changes the table makes itself from
 * tiling again through contentDidMove. Row inserts, deletes and reloads gather into a
 * PendingUpdates batch that is checked against the data source's new counts; a valid batch moves
 * surviving cells to their new paths, and an invalid one reloads the whole table.
 */
#include "platform/ui/TableView.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <set>

namespace platform {

TableViewCell::TableViewCell(std::string reuseIdentifier)
    : ReusableCell({}, std::move(reuseIdentifier)),
      textLabel_(std::make_shared<Label>()),
      detailTextLabel_(std::make_shared<Label>()),
      imageView_(std::make_shared<ImageView>()) {
  contentView().addSubview(imageView_);
  contentView().addSubview(textLabel_);
  contentView().addSubview(detailTextLabel_);
}

// The accessory view goes on the cell itself, not its content view; the old one leaves its
// superview first, so a cell never holds two.
void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryView_) addSubview(accessoryView_);
}

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  setAlwaysBounceVertical(true);
}

// Clearing loaded_ makes the next layoutSubviews reload from the new source instead of keeping
// geometry built from the old one.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  loaded_ = false;
  setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
  // The same delegate also gets the scroll view's callbacks.
  ScrollView::setDelegate(delegate);
  tableDelegate_ = std::move(delegate);
  loaded_ = false;
  setNeedsLayout();
}

namespace {

// Either view may be null; the caller stores the replacement only after this runs.
void swapSubview(View& parent, const std::shared_ptr<View>& old, const std::shared_ptr<View>& replacement) {
  if (old) old->removeFromSuperview();
  if (replacement) parent.addSubview(replacement);
}

}  // namespace

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  swapSubview(*this, tableHeaderView_, view);
  tableHeaderView_ = std::move(view);
  // A table header pushes every row down by its height, so the geometry must be rebuilt. Before
  // the first load there is no geometry yet, and layoutSubviews loads it.
  if (loaded_) reloadData();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  swapSubview(*this, tableFooterView_, view);
  tableFooterView_ = std::move(view);
  if (loaded_) reloadData();
}

void TableView::setRefreshControl(std::shared_ptr<RefreshControl> control) {
  swapSubview(*this, refreshControl_, control);
  refreshControl_ = std::move(control);
  // Placed 60 points above the content origin, outside the rows; layoutSubviews sets this frame
  // again so it follows width changes.
  if (refreshControl_) refreshControl_->setFrame(Rect(0, -60, frame().width(), 60));
}

void TableView::register_(CellFactory factory, std::string forCellReuseIdentifier) {
  pool_.register_(std::move(factory), std::move(forCellReuseIdentifier));
}

void TableView::register_(NibReference nib, std::string forCellReuseIdentifier) {
  pool_.register_(std::move(nib), std::move(forCellReuseIdentifier));
}

// The index path is ignored; the pool chooses a cell by identifier only.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& withIdentifier, IndexPath) {
  return pool_.dequeue(withIdentifier);
}

std::size_t TableView::pooledCellCount(const std::string& identifier) const { return pool_.pooledCount(identifier); }

// Counts come from the stored geometry, not the data source. During applyUpdates this still gives
// the old counts, while the data source already answers the new ones.
int TableView::numberOfRows(int inSection) const {
  if (inSection < 0 || inSection >= numberOfSections()) return 0;
  return static_cast<int>(sections_[static_cast<std::size_t>(inSection)].rowTops.size());
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath at) const { return live_.at(at); }

std::optional<IndexPath> TableView::indexPath(const TableViewCell& for_) const { return live_.find(for_); }

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const { return live_.paths(); }

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const { return live_.cells(); }

std::shared_ptr<View> TableView::headerView(int forSection) const {
  auto found = headers_.find(forSection);
  return found == headers_.end() ? nullptr : found->second;
}

std::shared_ptr<View> TableView::footerView(int forSection) const {
  auto found = footers_.find(forSection);
  return found == footers_.end() ? nullptr : found->second;
}

Rect TableView::rectForRow(IndexPath at) const {
  // A bad section also fails here, because numberOfRows gives 0 for it.
  if (at.row < 0 || at.row >= numberOfRows(at.section)) return {};
  const auto& section = sections_[static_cast<std::size_t>(at.section)];
  const auto row = static_cast<std::size_t>(at.row);
  return Rect(0, section.rowTops[row], frame().width(), section.rowHeights[row]);
}

Rect TableView::rectForHeader(int inSection) const {
  if (inSection < 0 || inSection >= numberOfSections()) return {};
  const auto& section = sections_[static_cast<std::size_t>(inSection)];
  return Rect(0, section.headerTop, frame().width(), section.headerHeight);
}

void TableView::scrollToRow(IndexPath at, TableViewScrollPosition position, bool animated) {
  // Loads the data first, so the row's rectangle exists.
  if (!loaded_) reloadData();
  const Rect row = rectForRow(at);
  if (row.height() <= 0 && at.row >= numberOfRows(at.section)) return;
  const double room = frame().height();
  Point offset = contentOffset();
  switch (position) {
    case TableViewScrollPosition::top: offset.y = row.origin.y; break;
    // Example: a row at y 500 with height 44 in a frame 400 tall has midY 522, so the offset is
    // 322.
    case TableViewScrollPosition::middle: offset.y = row.midY() - room / 2; break;
    // The same row at the bottom: 500 + 44 - 400 = 144.
    case TableViewScrollPosition::bottom: offset.y = row.origin.y + row.height() - room; break;
    case TableViewScrollPosition::none: scrollRectToVisible(row, animated); return;
  }
  setContentOffset(clampedOffset(offset), animated);
}

// Order of answers: the delegate's height, else rowHeight_. An automatic or negative height falls
// to the delegate's estimate, else estimatedRowHeight_, else 44. With the defaults and no delegate
// this gives 44. A height of 0 is kept, and tile never shows such a row.
double TableView::heightOfRow(IndexPath indexPath) {
  auto delegate = tableDelegate_.lock();
  double height = rowHeight_;
  if (delegate)
    if (auto asked = delegate->heightForRowAt(*this, indexPath)) height = *asked;
  if (height == automaticDimension || height < 0) {
    std::optional<double> estimate;
    if (delegate) estimate = delegate->estimatedHeightForRowAt(*this, indexPath);
    height = estimate.value_or(estimatedRowHeight_);
    if (height == automaticDimension || height < 0) height = 44;
  }
  return height;
}

void TableView::computeGeometry() {
  auto source = dataSource_.lock();
  auto delegate = tableDelegate_.lock();
  // Every header and footer is asked for again, so the old views leave the table first.
  for (auto& [section, view] : headers_) view->removeFromSuperview();
  for (auto& [section, view] : footers_) view->removeFromSuperview();
  headers_.clear();
  footers_.clear();
  sections_.clear();
  // Rows start below the table header.
  double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
  // A negative section count counts as zero; count is above zero only when source is non-null, so
  // the loop may dereference it.
  const int count = source ? std::max(0, source->numberOfSections(*this)) : 0;
  const double width = frame().width();
  for (int s = 0; s < count; ++s) {
    SectionGeometry section;
    // A header or footer: the delegate's view, else one showing the data
    // source's title; its height the delegate's, else the table's when
    // there is something to show.
    auto sideView = [&](bool header) -> std::pair<std::shared_ptr<View>, double> {
      std::shared_ptr<View> view;
      if (delegate) view = header ? delegate->viewForHeaderInSection(*this, s) : delegate->viewForFooterInSection(*this, s);
      if (!view) {
        auto title = header ? source->titleForHeaderInSection(*this, s) : source->titleForFooterInSection(*this, s);
        if (title) {
          auto label = std::make_shared<Label>();
          label->setText(*title);
          view = label;
        }
      }
      std::optional<double> height;
      if (delegate) height = header ? delegate->heightForHeaderInSection(*this, s) : delegate->heightForFooterInSection(*this, s);
      // Example: a title and no delegate height give sectionHeaderHeight_ (28). No view and no
      // height give 0. A delegate height with no view still reserves that space.
      double resolved = height.value_or(view ? (header ? sectionHeaderHeight_ : sectionFooterHeight_) : 0);
      if (resolved == automaticDimension || resolved < 0) resolved = view ? 28 : 0;
      return {view, resolved};
    };
    // Places the header or footer at `y` and moves `y` past it.
    auto place = [&](bool header, double& top, double& height) {
      auto [view, resolved] = sideView(header);
      top = y;
      height = resolved;
      if (view) {
        // Only the frame is set here; tile attaches the view when it is inside the bounds.
        view->setFrame(Rect(0, y, width, resolved));
        (header ? headers_ : footers_)[s] = view;
      }
      y += resolved;
    };
    place(true, section.headerTop, section.headerHeight);
    // A negative row count counts as zero.
    const int rows = std::max(0, source->numberOfRowsInSection(*this, s));
    for (int r = 0; r < rows; ++r) {
      const double height = heightOfRow({s, r});
      section.rowTops.push_back(y);
      section.rowHeights.push_back(height);
      y += height;
    }
    place(false, section.footerTop, section.footerHeight);
    sections_.push_back(std::move(section));
  }
  if (tableFooterView_) {
    tableFooterView_->setFrame(Rect(0, y, width, tableFooterView_->frame().height()));
    y += tableFooterView_->frame().height();
  }
  if (tableHeaderView_) tableHeaderView_->setFrame(Rect(0, 0, width, tableHeaderView_->frame().height()));
  // The flag stays set while the content size changes, because callers run tile themselves right
  // after; without it, a move caused here would tile a second time.
  tiling_ = true;
  setContentSize({width, y});
  tiling_ = false;
}

void TableView::dropAllCells() {
  // The predicate never keeps a cell, so every live cell goes back to the pool.
  live_.recycleUnless(pool_, [](IndexPath) { return false; });
}

void TableView::tile() {
  tiling_ = true;
  // Recorded so layoutSubviews rebuilds geometry only when the frame size changes.
  tiledSize_ = frame().size;
  const double top = contentOffset().y;
  const double bottom = top + frame().height();
  // A span is shown when it overlaps [top, bottom). Example: with top 100 and bottom 500, a row at
  // 480 with height 44 is shown and a row at 500 is not. Spans of zero height never are.
  auto shown = [&](double y, double height) { return height > 0 && y < bottom && y + height > top; };
  // Rows that left the visible bounds give their cells back first, so the
  // rows coming in can reuse them.
  live_.recycleUnless(pool_, [&](IndexPath path) {
    const Rect row = rectForRow(path);
    return shown(row.origin.y, row.height());
  });
  auto source = dataSource_.lock();
  auto delegate = tableDelegate_.lock();
  for (int s = 0; s < numberOfSections(); ++s) {
    const auto& section = sections_[static_cast<std::size_t>(s)];
    for (int kind = 0; kind < 2; ++kind) {
      auto& views = kind == 0 ? headers_ : footers_;
      auto found = views.find(s);
      if (found == views.end()) continue;
      const bool visible = kind == 0 ? shown(section.headerTop, section.headerHeight) : shown(section.footerTop, section.footerHeight);
      // Added only when not already attached, so each pass leaves the view order unchanged for
      // views that stay.
      if (visible && found->second->superview() != this) addSubview(found->second);
      if (!visible && found->second->superview() == this) found->second->removeFromSuperview();
    }
    for (std::size_t r = 0; r < section.rowTops.size(); ++r) {
      const IndexPath path{s, static_cast<int>(r)};
      const Rect frameOfRow(0, section.rowTops[r], frame().width(), section.rowHeights[r]);
      if (!shown(frameOfRow.origin.y, frameOfRow.height())) continue;
      // A row that already has a cell only gets a new frame, which picks up width changes.
      if (auto existing = live_.at(path)) {
        existing->setFrame(frameOfRow);
        continue;
      }
      // Without a data source, rows have no cells, but geometry stays.
      if (!source) continue;
      auto cell = source->cellForRowAt(*this, path);
      if (!cell) {
        SystemLog::error("The table's data source gave no cell for a row");
        // A plain cell fills the row so tiling can go on.
        cell = std::make_shared<TableViewCell>();
      }
      cell->setFrame(frameOfRow);
      // Selection is set from selected_, because a reused cell may still carry another row's
      // state.
      cell->setSelected(selected_ == path, false);
      addSubview(cell);
      live_.put(path, cell);
      // Called after the cell is registered, so cellForRow finds it inside the callback.
      if (delegate) delegate->willDisplay(*this, *cell, path);
    }
  }
  tiling_ = false;
}

void TableView::contentDidMove() {
  // Scrolling tiles only after a load and never while the table moves its own offset.
  if (loaded_ && !tiling_) tile();
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  if (refreshControl_) refreshControl_->setFrame(Rect(0, -60, frame().width(), 60));
  // The first layout with a live data source loads everything. Without one, the table stays
  // unloaded and tries again at the next layout.
  if (!loaded_) {
    if (!dataSource_.expired()) reloadData();
    return;
  }
  // After loading, only a change of frame size rebuilds geometry, since widths and frames depend
  // on it; scrolling goes through contentDidMove.
  if (tiledSize_ != frame().size) {
    computeGeometry();
    tile();
  }
}

void TableView::reloadData() {
  // Cells go back to the pool first, so none keeps an index path from the old data.
  dropAllCells();
  loaded_ = true;
  computeGeometry();
  // A selection past its section's new end is cleared. Example: {0, 5} when section 0 now has 3
  // rows. A section that no longer exists also clears it, since it has 0 rows.
  if (selected_ && (selected_->row >= numberOfRows(selected_->section))) selected_.reset();
  // The content may have shrunk, so the offset is clamped; the flag skips the tile that moving it
  // would start, since tile runs next.
  tiling_ = true;
  const Point offset = clampedOffset(contentOffset());
  if (offset != contentOffset()) setContentOffset(offset, false);
  tiling_ = false;
  tile();
}

void TableView::reloadRows(const std::vector<IndexPath>& at, TableViewRowAnimation) {
  // Inside a batch the rows join it; outside one they form a batch of their own.
  if (batch_) {
    batch_->reloads.insert(batch_->reloads.end(), at.begin(), at.end());
    return;
  }
  performBatchUpdates([&] { batch_->reloads = at; });
}

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation with) {
  std::vector<IndexPath> rows;
  // The rows come from the current geometry, that is, the counts before the update.
  for (int s : sections)
    for (int r = 0; r < numberOfRows(s); ++r) rows.push_back({s, r});
  reloadRows(rows, with);
}

void TableView::insertRows(const std::vector<IndexPath>& at, TableViewRowAnimation) {
  if (batch_) {
    batch_->inserts.insert(batch_->inserts.end(), at.begin(), at.end());
    return;
  }
  performBatchUpdates([&] { batch_->inserts = at; });
}

void TableView::deleteRows(const std::vector<IndexPath>& at, TableViewRowAnimation) {
  if (batch_) {
    batch_->deletes.insert(batch_->deletes.end(), at.begin(), at.end());
    return;
  }
  performBatchUpdates([&] { batch_->deletes = at; });
}

void TableView::beginUpdates() {
  // batchDepth_ counts nesting; only the outermost begin creates the batch.
  if (batchDepth_++ == 0) batch_.emplace();
}

void TableView::endUpdates() {
  // An unmatched endUpdates is ignored; only the outermost one applies the batch.
  if (batchDepth_ == 0) return;
  if (--batchDepth_ > 0) return;
  auto updates = std::move(*batch_);
  batch_.reset();
  applyUpdates(std::move(updates));
}

void TableView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
  bool finished = true;
  if (batchDepth_ > 0) {
    // Inside another batch: its updates join that batch.
    if (updates) updates();
  } else {
    beginUpdates();
    if (updates) updates();
    // Resets rather than decrements, so the batch applies here even if `updates` left a
    // beginUpdates unmatched.
    batchDepth_ = 0;
    auto pending = std::move(*batch_);
    batch_.reset();
    applyUpdates(std::move(pending));
    finished = lastBatchApplied_;
  }
  // The result is captured now and delivered on a later main-queue turn.
  if (completion) DispatchQueue::main().async([completion = std::move(completion), finished] { completion(finished); });
}

void TableView::applyUpdates(PendingUpdates updates) {
  lastBatchApplied_ = true;
  // Before the first load there is nothing to move, so a full load stands in for the updates.
  if (!loaded_) {
    reloadData();
    return;
  }
  auto source = dataSource_.lock();
  const int sectionCount = numberOfSections();
  std::string fault;
  if (!source) fault = "no data source";
  else if (source->numberOfSections(*this) != sectionCount) fault = "the number of sections changed";
  std::vector<int> newCounts;
  std::vector<std::set<int>> deleted(static_cast<std::size_t>(std::max(0, sectionCount)));
  std::vector<std::set<int>> inserted(deleted.size());
  // The checks: the section count is unchanged, deletes fall inside the old counts, inserts fall
  // inside the new counts, and each section's new count equals old - deleted + inserted. Example:
  // 5 rows with rows 1 and 3 deleted and row 0 inserted must give 5 - 2 + 1 = 4.
  if (fault.empty()) {
    for (const auto& path : updates.deletes) {
      // The sets catch a row named twice, since a second insert of the same row reports false.
      if (path.section < 0 || path.section >= sectionCount || path.row < 0 || path.row >= numberOfRows(path.section) ||
          !deleted[static_cast<std::size_t>(path.section)].insert(path.row).second)
        fault = "a deleted row is outside the table or deleted twice";
    }
    // The data source's new counts are fetched only when no fault was found so far.
    for (int s = 0; s < sectionCount && fault.empty(); ++s) newCounts.push_back(std::max(0, source->numberOfRowsInSection(*this, s)));
    for (const auto& path : updates.inserts) {
      if (!fault.empty()) break;
      if (path.section < 0 || path.section >= sectionCount || path.row < 0 ||
          path.row >= newCounts[static_cast<std::size_t>(path.section)] ||
          !inserted[static_cast<std::size_t>(path.section)].insert(path.row).second)
        fault = "an inserted row is outside the table or inserted twice";
    }
    for (const auto& path : updates.reloads)
      if (path.section < 0 || path.section >= sectionCount || path.row < 0 || path.row >= numberOfRows(path.section))
        fault = "a reloaded row is outside the table";
    for (int s = 0; s < sectionCount && fault.empty(); ++s) {
      const auto index = static_cast<std::size_t>(s);
      const auto expected = numberOfRows(s) - static_cast<int>(deleted[index].size()) + static_cast<int>(inserted[index].size());
      if (newCounts[index] != expected)
        fault = "section " + std::to_string(s) + " has " + std::to_string(newCounts[index]) + " rows where the updates make " +
                std::to_string(expected);
    }
  }
  if (!fault.empty()) {
    SystemLog::error("Invalid table update, reloading the whole table: " + fault);
    lastBatchApplied_ = false;
    // Any fault makes the completion get false and rebuilds everything from the data source.
    reloadData();
    return;
  }
  // Old rows that stay keep their order; the new rows fill the gaps left
  // by the inserted ones.
  auto newIndex = [&](IndexPath old) -> std::optional<IndexPath> {
    const auto index = static_cast<std::size_t>(old.section);
    if (deleted[index].contains(old.row)) return std::nullopt;
    // survivors is how many rows before `old` stay. The loop then walks new rows, skipping
    // inserted ones, until that many kept rows have passed. Example: deletes {1, 3} and insert {0}
    // send old row 4 to new row 3, and old row 2 to new row 2.
    int survivors = old.row - static_cast<int>(std::distance(deleted[index].begin(), deleted[index].lower_bound(old.row)));
    int row = 0;
    for (;; ++row) {
      if (inserted[index].contains(row)) continue;
      if (survivors-- == 0) break;
    }
    return IndexPath{old.section, row};
  };
  const std::set<IndexPath> reloaded(updates.reloads.begin(), updates.reloads.end());
  // Every live cell is taken out. Deleted and reloaded rows (reloads name old paths) give theirs
  // to the pool, and the rest are filed under their new paths without asking the data source; tile
  // then fills the rows left empty.
  for (auto& [path, cell] : live_.takeAll()) {
    auto moved = newIndex(path);
    if (!moved || reloaded.contains(path)) pool_.enqueue(std::move(cell));
    else live_.put(*moved, std::move(cell));
  }
  // The selection follows its row; a deleted selected row clears it.
  if (selected_) selected_ = newIndex(*selected_);
  computeGeometry();
  tiling_ = true;
  const Point offset = clampedOffset(contentOffset());
  if (offset != contentOffset()) setContentOffset(offset, false);
  tiling_ = false;
  tile();
}

void TableView::selectRow(std::optional<IndexPath> at, bool animated, TableViewScrollPosition scrollPosition) {
  if (selected_)
    if (auto cell = cellForRow(*selected_)) cell->setSelected(false, animated);
  // Set before scrolling, so a cell that tile creates while scrolling already comes up selected.
  selected_ = at;
  if (!at) return;
  if (scrollPosition != TableViewScrollPosition::none) scrollToRow(*at, scrollPosition, animated);
  if (auto cell = cellForRow(*at)) cell->setSelected(true, animated);
}

void TableView::deselectRow(IndexPath at, bool animated) {
  if (auto cell = cellForRow(at)) cell->setSelected(false, animated);
  // The selection clears only when it is this row; the delegate is not told here.
  if (selected_ == at) selected_.reset();
}

bool TableView::tapRow(IndexPath indexPath) {
  if (!allowsSelection_ || !cellForRow(indexPath)) return false;
  auto delegate = tableDelegate_.lock();
  // The previous row is deselected, and the delegate told, before the new selection. Tapping the
  // selected row again sends no deselect.
  if (selected_ && *selected_ != indexPath) {
    const IndexPath previous = *selected_;
    deselectRow(previous, false);
    if (delegate) delegate->didDeselectRowAt(*this, previous);
  }
  selectRow(indexPath, false, TableViewScrollPosition::none);
  if (delegate) delegate->didSelectRowAt(*this, indexPath);
  return true;
}

// Only the flag changes; the animated argument is ignored.
void TableView::setEditing(bool editing, bool) { editing_ = editing; }

std::vector<std::shared_ptr<TableViewRowAction>> TableView::swipeActions(IndexPath forRow) {
  if (forRow.row < 0 || forRow.row >= numberOfRows(forRow.section)) return {};
  auto source = dataSource_.lock();
  if (!source || !source->canEditRowAt(*this, forRow)) return {};
  if (auto delegate = tableDelegate_.lock())
    if (auto actions = delegate->editActionsForRowAt(*this, forRow)) return *actions;
  // A weak pointer keeps the action from holding the table alive. weak_from_this is empty when no
  // shared_ptr owns the table, and then the handler does nothing.
  std::weak_ptr<View> weak = weak_from_this();
  return {std::make_shared<TableViewRowAction>(
      TableViewRowAction::Style::destructive, "Delete", [weak](TableViewRowAction&, IndexPath path) {
        // The cast holds because the pointer came from this TableView.
        auto self = std::static_pointer_cast<TableView>(weak.lock());
        if (!self) return;
        if (auto source = self->dataSource_.lock()) source->commit(*self, TableViewCellEditingStyle::delete_, path);
      })};
}

void TableView::showAnimatedSkeleton() {
  skeletonActive_ = true;
  skeletonRows_.clear();
  if (auto source = skeletonSource_.lock()) {
    // One placeholder per row, each with the skeleton source's identifier. Without a skeleton
    // source the list stays empty, but the skeleton still counts as active.
    const int sections = std::max(0, source->numSections(*this));
    for (int s = 0; s < sections; ++s)
      for (int r = 0; r < std::max(0, source->numberOfRowsInSection(*this, s)); ++r)
        skeletonRows_.emplace_back(IndexPath{s, r}, source->cellIdentifierForRowAt(*this, {s, r}));
  }
  Window::transition(*this, std::chrono::duration<double>(0.25), AnimationOptions::transitionCrossDissolve, {});
}

void TableView::hideSkeleton(bool reloadDataAfter) {
  // The state is cleared before the transition starts; the reload runs in the transition's
  // completion.
  skeletonActive_ = false;
  skeletonRows_.clear();
  Window::transition(*this, std::chrono::duration<double>(0.25), AnimationOptions::transitionCrossDissolve, [&] {
    if (reloadDataAfter) reloadData();
  });
}

}  // namespace platform
