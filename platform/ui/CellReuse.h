#pragma once
// Cells by reuse identifier, shared by tables and collections: a factory
// per identifier (a class, a storyboard prototype or a nib) and a pool of
// cells waiting for another row.

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Bundle;
class View;

struct IndexPath {
  int section = 0;
  int row = 0;
  int item() const { return row; }
  static IndexPath forItem(int item, int section) { return {section, item}; }
  friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

// A nib file of the resources, by name (see Nib).
struct NibReference {
  std::string name;
  std::shared_ptr<const Bundle> bundle;  // the main bundle when none
};

// The nib's root view; none, with a log line, when it cannot be built.
std::shared_ptr<View> instantiateNibRoot(const NibReference& nib);
// For an identifier nothing is registered under.
void logUnregisteredCell(const std::string& identifier);

template <class Cell>
class CellReusePool {
 public:
  using Factory = std::function<std::shared_ptr<Cell>()>;

  void register_(Factory factory, std::string identifier) { factories_[std::move(identifier)] = std::move(factory); }
  void register_(NibReference nib, std::string identifier) {
    factories_[std::move(identifier)] = [nib = std::move(nib)] { return std::dynamic_pointer_cast<Cell>(instantiateNibRoot(nib)); };
  }
  // A pooled cell (prepared for reuse), else a new one; a plain cell and a
  // log line for an unknown identifier or a factory that fails.
  std::shared_ptr<Cell> dequeue(const std::string& identifier) {
    if (auto pooled = pool_.find(identifier); pooled != pool_.end() && !pooled->second.empty()) {
      auto cell = pooled->second.back();
      pooled->second.pop_back();
      cell->prepareForReuse();
      return cell;
    }
    std::shared_ptr<Cell> cell;
    if (auto factory = factories_.find(identifier); factory != factories_.end()) cell = factory->second();
    else logUnregisteredCell(identifier);
    if (!cell) cell = std::make_shared<Cell>();
    cell->setReuseIdentifier(identifier);
    return cell;
  }
  void enqueue(std::shared_ptr<Cell> cell) {
    cell->removeFromSuperview();
    cell->setSelected(false, false);
    pool_[cell->reuseIdentifier()].push_back(std::move(cell));
  }
  std::size_t pooledCount(const std::string& identifier) const {
    auto found = pool_.find(identifier);
    return found == pool_.end() ? 0 : found->second.size();
  }

 private:
  std::map<std::string, Factory, std::less<>> factories_;
  std::map<std::string, std::vector<std::shared_ptr<Cell>>, std::less<>> pool_;
};

// The cells on display, by index path.
template <class Cell>
class LiveCells {
 public:
  std::shared_ptr<Cell> at(IndexPath path) const {
    auto found = cells_.find(path);
    return found == cells_.end() ? nullptr : found->second;
  }
  std::optional<IndexPath> find(const Cell& cell) const {
    for (const auto& [path, live] : cells_)
      if (live.get() == &cell) return path;
    return std::nullopt;
  }
  std::vector<IndexPath> paths() const {
    std::vector<IndexPath> out;
    for (const auto& entry : cells_) out.push_back(entry.first);
    return out;
  }
  std::vector<std::shared_ptr<Cell>> cells() const {
    std::vector<std::shared_ptr<Cell>> out;
    for (const auto& entry : cells_) out.push_back(entry.second);
    return out;
  }
  // Gives back to the pool the cells for which `keep(path)` is false.
  template <class Keep>
  void recycleUnless(CellReusePool<Cell>& pool, Keep keep) {
    for (auto it = cells_.begin(); it != cells_.end();) {
      if (keep(it->first)) {
        ++it;
        continue;
      }
      pool.enqueue(std::move(it->second));
      it = cells_.erase(it);
    }
  }
  // Takes every cell out (to be given back or moved to new paths).
  std::map<IndexPath, std::shared_ptr<Cell>> takeAll() { return std::exchange(cells_, {}); }
  void put(IndexPath path, std::shared_ptr<Cell> cell) { cells_[path] = std::move(cell); }
  bool contains(IndexPath path) const { return cells_.contains(path); }

 private:
  std::map<IndexPath, std::shared_ptr<Cell>> cells_;
};

}  // namespace platform
