#pragma once
// A collection: items of sections placed by a flow layout in a scroll
// view. Like a table, only the items inside the visible bounds have live
// cells, taken from the reuse pool of their identifier.

#include "platform/ui/CellReuse.h"
#include "platform/ui/ReusableCell.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class CollectionView;

class CollectionViewCell : public ReusableCell {
 public:
  explicit CollectionViewCell(Rect frame = {}) : ReusableCell(frame) {}
};

enum class CollectionViewScrollDirection { vertical, horizontal };

// Items flow along the lines of the scroll direction's cross axis: left to
// right then down when vertical, top to bottom then right when horizontal.
struct CollectionViewFlowLayout {
  Size itemSize{50, 50};
  // When not zero, items take it where the delegate gives no size.
  Size estimatedItemSize;
  double minimumInteritemSpacing = 10;
  double minimumLineSpacing = 10;
  EdgeInsets sectionInset;
  CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::vertical;
};

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual int numberOfSections(CollectionView&) { return 1; }
  virtual int numberOfItemsInSection(CollectionView& collectionView, int section) = 0;
  virtual std::shared_ptr<CollectionViewCell> cellForItemAt(CollectionView& collectionView, IndexPath indexPath) = 0;
};

// With the flow layout's size question.
class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<Size> sizeForItemAt(CollectionView&, IndexPath) { return std::nullopt; }
  virtual void didSelectItemAt(CollectionView&, IndexPath) {}
  virtual void willDisplay(CollectionView&, CollectionViewCell&, IndexPath) {}
};

class CollectionView : public ScrollView {
 public:
  using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;

  explicit CollectionView(Rect frame = {}, CollectionViewFlowLayout layout = {});

  const CollectionViewFlowLayout& collectionViewLayout() const { return layout_; }
  void setCollectionViewLayout(CollectionViewFlowLayout layout);
  std::weak_ptr<CollectionViewDataSource> dataSource() const { return dataSource_; }
  void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
  std::weak_ptr<CollectionViewDelegate> collectionDelegate() const { return collectionDelegate_; }
  void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);

  void register_(CellFactory factory, std::string forCellWithReuseIdentifier);
  void register_(NibReference nib, std::string forCellWithReuseIdentifier);
  std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& withReuseIdentifier, IndexPath for_ = {});
  std::size_t pooledCellCount(const std::string& identifier) const { return pool_.pooledCount(identifier); }

  void reloadData();
  int numberOfSections() const { return static_cast<int>(frames_.size()); }
  int numberOfItems(int inSection) const;
  // Content coordinates; empty for an item that does not exist.
  Rect frameForItem(IndexPath at) const;
  std::shared_ptr<CollectionViewCell> cellForItem(IndexPath at) const;
  std::optional<IndexPath> indexPath(const CollectionViewCell& for_) const;
  std::vector<IndexPath> indexPathsForVisibleItems() const;
  std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
  void scrollToItem(IndexPath at, bool animated);
  // A touch on a visible item: selects it and tells the delegate.
  bool tapItem(IndexPath indexPath);

  void layoutSubviews() override;

 protected:
  void contentDidMove() override;

 private:
  void computeFrames();
  void tile();

  CollectionViewFlowLayout layout_;
  std::weak_ptr<CollectionViewDataSource> dataSource_;
  std::weak_ptr<CollectionViewDelegate> collectionDelegate_;
  CellReusePool<CollectionViewCell> pool_;
  std::vector<std::vector<Rect>> frames_;
  LiveCells<CollectionViewCell> live_;
  std::optional<IndexPath> selected_;
  bool loaded_ = false;
  bool tiling_ = false;
  Size tiledSize_;
};

}  // namespace platform
