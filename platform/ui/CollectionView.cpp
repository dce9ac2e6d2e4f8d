/*
 * Lays out a collection's items with a flow layout and keeps live cells only for items whose
 * frames meet the visible rect. reloadData gives every live cell back to its pool, gets counts and
 * sizes through computeFrames, clamps the offset and tiles. Scrolling reaches tile through
 * contentDidMove, and a change of frame size reaches computeFrames and tile through
 * layoutSubviews. frames_ holds every item frame in content coordinates and supplies the section
 * and item counts between recomputations. tiling_ is raised while this code changes content size,
 * offset or subviews, so the contentDidMove calls those raise do not tile again.
 */
#include "platform/ui/CollectionView.h"

#include "platform/foundation/SystemLog.h"

#include <algorithm>

namespace platform {

CollectionView::CollectionView(Rect frame, CollectionViewFlowLayout layout) : ScrollView(frame), layout_(layout) {}

void CollectionView::setCollectionViewLayout(CollectionViewFlowLayout layout) {
  layout_ = layout;
  if (loaded_) reloadData();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  // Clearing loaded_ makes the next layoutSubviews call reloadData, if the data source is still
  // alive then.
  loaded_ = false;
  setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
  ScrollView::setDelegate(delegate);
  collectionDelegate_ = std::move(delegate);
  loaded_ = false;
  setNeedsLayout();
}

void CollectionView::register_(CellFactory factory, std::string forCellWithReuseIdentifier) {
  pool_.register_(std::move(factory), std::move(forCellWithReuseIdentifier));
}

void CollectionView::register_(NibReference nib, std::string forCellWithReuseIdentifier) {
  pool_.register_(std::move(nib), std::move(forCellWithReuseIdentifier));
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& withReuseIdentifier, IndexPath) {
  return pool_.dequeue(withReuseIdentifier);
}

int CollectionView::numberOfItems(int inSection) const {
  // Counts come from the last computed frames, not from the data source; an unknown section has 0
  // items, which also bounds-checks frameForItem.
  if (inSection < 0 || inSection >= numberOfSections()) return 0;
  return static_cast<int>(frames_[static_cast<std::size_t>(inSection)].size());
}

Rect CollectionView::frameForItem(IndexPath at) const {
  if (at.item() < 0 || at.item() >= numberOfItems(at.section)) return {};
  return frames_[static_cast<std::size_t>(at.section)][static_cast<std::size_t>(at.item())];
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(IndexPath at) const { return live_.at(at); }

std::optional<IndexPath> CollectionView::indexPath(const CollectionViewCell& for_) const { return live_.find(for_); }

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const { return live_.paths(); }

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const { return live_.cells(); }

void CollectionView::computeFrames() {
  frames_.clear();
  auto source = dataSource_.lock();
  // Without a data source no frames are kept and the content size is left as it was.
  if (!source) return;
  auto delegate = collectionDelegate_.lock();
  const bool vertical = layout_.scrollDirection == CollectionViewScrollDirection::vertical;
  const EdgeInsets inset = layout_.sectionInset;
  // Along: the axis lines fill (width when vertical); across: the scroll axis.
  const double room = vertical ? frame().width() - inset.left - inset.right : frame().height() - inset.top - inset.bottom;
  double across = 0;  // where the next section starts on the scroll axis
  const int sections = std::max(0, source->numberOfSections(*this));
  for (int s = 0; s < sections; ++s) {
    std::vector<Rect> frames;
    across += vertical ? inset.top : inset.left;
    double along = 0;
    double lineThickness = 0;
    bool lineEmpty = true;
    const int items = std::max(0, source->numberOfItemsInSection(*this, s));
    for (int i = 0; i < items; ++i) {
      std::optional<Size> asked;
      if (delegate) asked = delegate->sizeForItemAt(*this, IndexPath::forItem(i, s));
      // The delegate's size, else estimatedItemSize when it is not zero, else itemSize; negative
      // sides become 0.
      Size size = asked.value_or(layout_.estimatedItemSize != Size{} ? layout_.estimatedItemSize : layout_.itemSize);
      size = {std::max(0.0, size.width), std::max(0.0, size.height)};
      const double length = vertical ? size.width : size.height;
      const double thickness = vertical ? size.height : size.width;
      // A new line when the item does not fit after the spacing (a line
      // always takes at least one item).
      if (!lineEmpty && along + layout_.minimumInteritemSpacing + length > room) {
        across += lineThickness + layout_.minimumLineSpacing;
        along = 0;
        lineThickness = 0;
        lineEmpty = true;
      }
      if (!lineEmpty) along += layout_.minimumInteritemSpacing;
      const Point origin = vertical ? Point{inset.left + along, across} : Point{across, inset.top + along};
      frames.emplace_back(origin, size);
      along += length;
      lineThickness = std::max(lineThickness, thickness);
      lineEmpty = false;
    }
    // An empty section still adds both of its insets.
    across += lineThickness + (vertical ? inset.bottom : inset.right);
    frames_.push_back(std::move(frames));
  }
  // Both callers tile afterwards, so a contentDidMove raised by the size change must not tile
  // here.
  tiling_ = true;
  if (vertical) setContentSize({frame().width(), across});
  else setContentSize({across, frame().height()});
  tiling_ = false;
}

void CollectionView::tile() {
  tiling_ = true;
  tiledSize_ = frame().size;
  const Rect visible = visibleRect();
  // Only items with positive area that strictly overlap the visible rect count; touching an edge
  // does not.
  auto shown = [&](const Rect& r) {
    return r.width() > 0 && r.height() > 0 && r.origin.x < visible.origin.x + visible.width() &&
           r.origin.x + r.width() > visible.origin.x && r.origin.y < visible.origin.y + visible.height() &&
           r.origin.y + r.height() > visible.origin.y;
  };
  // Off-screen cells, and those whose items no longer exist (empty frame), return to the pool
  // first, so the data source can dequeue them below.
  live_.recycleUnless(pool_, [&](IndexPath path) { return shown(frameForItem(path)); });
  auto source = dataSource_.lock();
  auto delegate = collectionDelegate_.lock();
  for (int s = 0; s < numberOfSections() && source; ++s)
    for (int i = 0; i < numberOfItems(s); ++i) {
      const IndexPath path = IndexPath::forItem(i, s);
      const Rect itemFrame = frameForItem(path);
      if (!shown(itemFrame)) continue;
      if (auto existing = live_.at(path)) {
        existing->setFrame(itemFrame);
        continue;
      }
      auto cell = source->cellForItemAt(*this, path);
      if (!cell) {
        SystemLog::error("The collection's data source gave no cell for an item");
        cell = std::make_shared<CollectionViewCell>();
      }
      cell->setFrame(itemFrame);
      // Needed on every new cell: enqueue deselected it, so a pooled cell carries no selection.
      cell->setSelected(selected_ == path, false);
      addSubview(cell);
      live_.put(path, cell);
      if (delegate) delegate->willDisplay(*this, *cell, path);
    }
  tiling_ = false;
}

void CollectionView::reloadData() {
  live_.recycleUnless(pool_, [](IndexPath) { return false; });
  loaded_ = true;
  computeFrames();
  // E.g. a selection at item 5 is dropped when its section now holds 3 items.
  if (selected_ && selected_->item() >= numberOfItems(selected_->section)) selected_.reset();
  tiling_ = true;
  // The offset is clamped under tiling_ so the single tile below sees the final offset.
  const Point offset = clampedOffset(contentOffset());
  if (offset != contentOffset()) setContentOffset(offset, false);
  tiling_ = false;
  tile();
}

void CollectionView::contentDidMove() {
  if (loaded_ && !tiling_) tile();
}

void CollectionView::layoutSubviews() {
  ScrollView::layoutSubviews();
  if (!loaded_) {
    if (!dataSource_.expired()) reloadData();
    return;
  }
  // After the first load, only a frame size differing from the last tile recomputes placement,
  // which depends on it.
  if (tiledSize_ != frame().size) {
    computeFrames();
    tile();
  }
}

void CollectionView::scrollToItem(IndexPath at, bool animated) {
  const Rect item = frameForItem(at);
  // An item that does not exist has an empty frame, so nothing scrolls.
  if (item.width() <= 0 && item.height() <= 0) return;
  scrollRectToVisible(item, animated);
}

bool CollectionView::tapItem(IndexPath indexPath) {
  auto cell = cellForItem(indexPath);
  if (!cell) return false;
  if (selected_)
    if (auto previous = cellForItem(*selected_)) previous->setSelected(false, false);
  selected_ = indexPath;
  cell->setSelected(true, false);
  if (auto delegate = collectionDelegate_.lock()) delegate->didSelectItemAt(*this, indexPath);
  return true;
}

}  // namespace platform
