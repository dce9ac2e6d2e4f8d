#pragma once
// A table: sections of rows in a scroll view. The data source says how many
// sections and rows there are and makes each row's cell; the delegate gives
// heights, header and footer views, selection and editing answers. Only the
// rows inside the visible bounds have live cells: a row scrolled away gives
// its cell back to the reuse pool of its identifier, and a cell is asked for
// when its row comes into view.
//
// Row heights: the delegate's, else the table's `rowHeight`; the automatic
// height takes the delegate's estimate, else the table's estimate, else 44.

#include "platform/ui/CellReuse.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ReusableCell.h"
#include "platform/ui/ScrollView.h"

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Bundle;
class RefreshControl;
class TableView;

enum class TableViewCellAccessoryType { none, disclosureIndicator, detailButton, checkmark };
enum class TableViewCellSelectionStyle { none, blue, gray, default_ };
enum class TableViewCellEditingStyle { none, delete_, insert };
enum class TableViewStyle { plain, grouped };
enum class TableViewScrollPosition { none, top, middle, bottom };
enum class TableViewRowAnimation { fade, right, left, top, bottom, none, middle, automatic };

class TableViewCell : public ReusableCell {
 public:
  explicit TableViewCell(std::string reuseIdentifier = {});

  Label& textLabel() { return *textLabel_; }
  Label& detailTextLabel() { return *detailTextLabel_; }
  ImageView& imageView() { return *imageView_; }
  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType type) { accessoryType_ = type; }
  std::shared_ptr<View> accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> view);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle style) { selectionStyle_ = style; }

 private:
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<View> accessoryView_;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::none;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::default_;
};

// What a row offers when swiped (or in editing mode).
class TableViewRowAction {
 public:
  enum class Style { default_, destructive, normal };
  using Handler = std::function<void(TableViewRowAction& action, IndexPath indexPath)>;

  TableViewRowAction(Style style, std::string title, Handler handler)
      : style_(style), title_(std::move(title)), handler_(std::move(handler)) {}
  Style style() const { return style_; }
  const std::string& title() const { return title_; }
  std::optional<Color> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = color; }
  void perform(IndexPath indexPath) {
    if (handler_) handler_(*this, indexPath);
  }

 private:
  Style style_;
  std::string title_;
  Handler handler_;
  std::optional<Color> backgroundColor_;
};

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSections(TableView&) { return 1; }
  virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
  virtual std::shared_ptr<TableViewCell> cellForRowAt(TableView& tableView, IndexPath indexPath) = 0;
  virtual std::optional<std::string> titleForHeaderInSection(TableView&, int) { return std::nullopt; }
  virtual std::optional<std::string> titleForFooterInSection(TableView&, int) { return std::nullopt; }
  virtual bool canEditRowAt(TableView&, IndexPath) { return false; }
  virtual void commit(TableView&, TableViewCellEditingStyle, IndexPath) {}
};

// Heights: none keeps the table's own value.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<double> heightForRowAt(TableView&, IndexPath) { return std::nullopt; }
  virtual std::optional<double> estimatedHeightForRowAt(TableView&, IndexPath) { return std::nullopt; }
  virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int) { return nullptr; }
  virtual std::optional<double> heightForHeaderInSection(TableView&, int) { return std::nullopt; }
  virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int) { return nullptr; }
  virtual std::optional<double> heightForFooterInSection(TableView&, int) { return std::nullopt; }
  virtual void willDisplay(TableView&, TableViewCell&, IndexPath) {}
  virtual void didSelectRowAt(TableView&, IndexPath) {}
  virtual void didDeselectRowAt(TableView&, IndexPath) {}
  virtual TableViewCellEditingStyle editingStyleForRowAt(TableView&, IndexPath) { return TableViewCellEditingStyle::delete_; }
  // None: a row the data source lets edit offers "Delete", which commits
  // the delete editing style.
  virtual std::optional<std::vector<std::shared_ptr<TableViewRowAction>>> editActionsForRowAt(TableView&, IndexPath) {
    return std::nullopt;
  }
};

// A placeholder look over a table while its first content loads; it asks
// its own data source for the rows it imitates.
class SkeletonTableViewDataSource {
 public:
  virtual ~SkeletonTableViewDataSource() = default;
  virtual int numSections(TableView&) { return 1; }
  virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
  virtual std::string cellIdentifierForRowAt(TableView& tableView, IndexPath indexPath) = 0;
};

class TableView : public ScrollView {
 public:
  using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;
  static constexpr double automaticDimension = -1;

  explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::plain);

  TableViewStyle style() const { return style_; }
  std::weak_ptr<TableViewDataSource> dataSource() const { return dataSource_; }
  void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
  std::weak_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_; }
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height) { rowHeight_ = height; }
  double estimatedRowHeight() const { return estimatedRowHeight_; }
  void setEstimatedRowHeight(double height) { estimatedRowHeight_ = height; }
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double height) { sectionHeaderHeight_ = height; }
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double height) { sectionFooterHeight_ = height; }
  // Views above the first and below the last section, at their heights.
  std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(std::shared_ptr<View> view);
  std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(std::shared_ptr<View> view);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  std::shared_ptr<RefreshControl> refreshControl() const { return refreshControl_; }
  void setRefreshControl(std::shared_ptr<RefreshControl> control);

  // Registration by reuse identifier: a class (or a storyboard prototype)
  // by its factory, or a nib whose root view is the cell.
  void register_(CellFactory factory, std::string forCellReuseIdentifier);
  void register_(NibReference nib, std::string forCellReuseIdentifier);
  // A pooled cell of the identifier, else a new one. An unregistered
  // identifier gives a plain cell and a log line.
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& withIdentifier, IndexPath for_ = {});
  // Cells waiting in the pool of an identifier.
  std::size_t pooledCellCount(const std::string& identifier) const;

  int numberOfSections() const { return static_cast<int>(sections_.size()); }
  int numberOfRows(int inSection) const;
  // The live cell of a visible row; none off screen.
  std::shared_ptr<TableViewCell> cellForRow(IndexPath at) const;
  std::optional<IndexPath> indexPath(const TableViewCell& for_) const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
  std::shared_ptr<View> headerView(int forSection) const;
  std::shared_ptr<View> footerView(int forSection) const;
  // Content coordinates; an empty rectangle for a row that does not exist.
  Rect rectForRow(IndexPath at) const;
  Rect rectForHeader(int inSection) const;
  void scrollToRow(IndexPath at, TableViewScrollPosition position, bool animated);

  // Asks the data source again for everything.
  void reloadData();
  void reloadRows(const std::vector<IndexPath>& at, TableViewRowAnimation with = TableViewRowAnimation::automatic);
  void reloadSections(const std::vector<int>& sections, TableViewRowAnimation with = TableViewRowAnimation::automatic);
  // Outside a batch, each is a batch of its own. The data source must
  // already answer the new counts; when they do not add up, the table logs
  // it and reloads whole.
  void insertRows(const std::vector<IndexPath>& at, TableViewRowAnimation with = TableViewRowAnimation::automatic);
  void deleteRows(const std::vector<IndexPath>& at, TableViewRowAnimation with = TableViewRowAnimation::automatic);
  // Runs `updates` (inserts and deletes by their index paths: deletes before
  // the batch, inserts after it), then checks and applies them at once;
  // `completion(finished)` runs on the next main-queue turn, false when the
  // batch failed and the table reloaded whole.
  void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});
  void beginUpdates();
  void endUpdates();

  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRow(std::optional<IndexPath> at, bool animated, TableViewScrollPosition scrollPosition);
  void deselectRow(IndexPath at, bool animated);
  // A touch on a row: selects it and tells the delegate; false when the
  // row is not shown or selection is off.
  bool tapRow(IndexPath indexPath);

  bool isEditing() const { return editing_; }
  void setEditing(bool editing, bool animated);
  // What a swipe on the row offers: the delegate's actions, else "Delete"
  // when the data source lets the row be edited; none otherwise.
  std::vector<std::shared_ptr<TableViewRowAction>> swipeActions(IndexPath forRow);

  // Loading skeleton.
  bool isSkeletonable() const { return skeletonable_; }
  void setSkeletonable(bool skeletonable) { skeletonable_ = skeletonable; }
  bool isSkeletonActive() const { return skeletonActive_; }
  void setSkeletonDataSource(std::weak_ptr<SkeletonTableViewDataSource> source) { skeletonSource_ = std::move(source); }
  // Shows the placeholder rows with a 0.25 s cross-dissolve; the skeleton
  // data source gives their count and identifiers.
  void showAnimatedSkeleton();
  // Hides them (0.25 s cross-dissolve) and reloads the data afterwards.
  void hideSkeleton(bool reloadDataAfter = true);
  // The placeholder rows shown while the skeleton is active.
  std::vector<std::pair<IndexPath, std::string>> skeletonRows() const { return skeletonRows_; }

  void layoutSubviews() override;

 protected:
  void contentDidMove() override;

 private:
  struct SectionGeometry {
    double headerTop = 0;
    double headerHeight = 0;
    std::vector<double> rowTops;
    std::vector<double> rowHeights;
    double footerTop = 0;
    double footerHeight = 0;
  };
  struct PendingUpdates {
    std::vector<IndexPath> deletes;
    std::vector<IndexPath> inserts;
    std::vector<IndexPath> reloads;
  };

  void computeGeometry();
  void tile();
  void dropAllCells();
  void applyUpdates(PendingUpdates updates);
  double heightOfRow(IndexPath indexPath);

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> tableDelegate_;
  double rowHeight_ = automaticDimension;
  double estimatedRowHeight_ = 44;
  double sectionHeaderHeight_ = 28;
  double sectionFooterHeight_ = 28;
  std::shared_ptr<View> tableHeaderView_;
  std::shared_ptr<View> tableFooterView_;
  bool allowsSelection_ = true;
  std::shared_ptr<RefreshControl> refreshControl_;
  CellReusePool<TableViewCell> pool_;
  std::vector<SectionGeometry> sections_;
  LiveCells<TableViewCell> live_;
  std::map<int, std::shared_ptr<View>> headers_;
  std::map<int, std::shared_ptr<View>> footers_;
  std::optional<IndexPath> selected_;
  std::optional<PendingUpdates> batch_;
  int batchDepth_ = 0;
  bool lastBatchApplied_ = true;
  bool loaded_ = false;
  bool tiling_ = false;
  Size tiledSize_;
  bool editing_ = false;
  bool skeletonable_ = false;
  bool skeletonActive_ = false;
  std::weak_ptr<SkeletonTableViewDataSource> skeletonSource_;
  std::vector<std::pair<IndexPath, std::string>> skeletonRows_;
};

}  // namespace platform
