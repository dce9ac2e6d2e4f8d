#pragma once
// The list model of a paged list screen: the pages received so far, kept
// as one flat collection, mapped onto table sections, rows and section
// titles. SimplePaginedSection is the one-section model most lists use;
// its header title depends on what it lists (PaginedSectionTitle).

#include "platform/ui/CellReuse.h"
#include "services/common/MultiplePageArray.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class TableView;
}

namespace plexa {
class File;
class Thing;
}  // namespace plexa

namespace halvane {

template <class M>
concept SectionPagined = std::default_initializable<M> && requires(M model, const M& constModel, platform::TableView& tableView,
                                                                   int section, platform::IndexPath indexPath,
                                                                   std::shared_ptr<plexa::Pagined<typename M::Object>> page) {
  typename M::Object;
  { constModel.objects() } -> std::convertible_to<const plexa::MultiplePageArray<typename M::Object>&>;
  { constModel.numberOfSections(tableView) } -> std::convertible_to<int>;
  { constModel.numberOfRows(tableView, section) } -> std::convertible_to<int>;
  { constModel.title(tableView, section) } -> std::convertible_to<std::optional<std::string>>;
  { constModel.object(tableView, indexPath) } -> std::convertible_to<typename M::Object>;
  model.insert(page);
};

// The strings-table key of a one-section list's header title, a format
// taking the collection's total; none shows no title.
template <class T>
struct PaginedSectionTitle {
  static constexpr const char* key = nullptr;
};
template <>
struct PaginedSectionTitle<std::shared_ptr<plexa::File>> {
  static constexpr const char* key = "NUMBER_ITEMS";
};
template <>
struct PaginedSectionTitle<std::shared_ptr<plexa::Thing>> {
  static constexpr const char* key = "NUMBER_THINGS";
};
// For lists that show no title whatever their items, such as thing shapes
// (which the services hand over as things).
struct NoPaginedSectionTitle {
  static constexpr const char* key = nullptr;
};

// The text of `key` in the plural form of `total`, formatted with it.
std::string paginedSectionTitle(const char* key, std::int64_t total);

template <class T, class Title = PaginedSectionTitle<T>>
class SimplePaginedSection {
 public:
  using Object = T;

  SimplePaginedSection() = default;

  const plexa::MultiplePageArray<T>& objects() const { return objects_; }

  int numberOfSections(platform::TableView&) const { return 1; }
  int numberOfRows(platform::TableView&, int /*inSection*/) const { return static_cast<int>(objects_.endIndex()); }
  // The key's text with the last page's total, 0 before any page.
  std::optional<std::string> title(platform::TableView&, int /*forSection*/) const {
    if (!Title::key) return std::nullopt;
    const auto last = objects_.last();
    return paginedSectionTitle(Title::key, last ? last->total() : 0);
  }
  T object(platform::TableView&, platform::IndexPath at) const { return objects_[at.row]; }
  void insert(std::shared_ptr<plexa::Pagined<T>> page) { objects_.insert(std::move(page)); }

 private:
  plexa::MultiplePageArray<T> objects_;
};

}  // namespace halvane
