#pragma once
// The ordered collection a form (of sections) and a section (of components)
// share. Elements are held strongly; each one points back to its holder
// through a weak back-reference that `Owner::link(element, owner)` sets.
//
// Which operations set the back-reference: assignment at a position or
// range, swapAt, append, append(contentsOf:), the repeated-element and
// sequence constructions. removeAll(keepingCapacity:) clears it.
// replaceSubrange, the insertions and the other removals leave it as it was.
// A position or range outside the collection throws std::out_of_range.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tindra {

template <class Element, class Owner>
class OwnedCollection {
 public:
  using Pointer = std::shared_ptr<Element>;
  using const_iterator = typename std::vector<Pointer>::const_iterator;

  std::size_t count() const { return elements_.size(); }
  bool isEmpty() const { return elements_.empty(); }
  const_iterator begin() const { return elements_.begin(); }
  const_iterator end() const { return elements_.end(); }

  const Pointer& operator[](std::size_t position) const { return elements_.at(checked(position)); }
  // The elements in [first, last).
  std::vector<Pointer> subrange(std::size_t first, std::size_t last) const {
    checkRange(first, last);
    return {elements_.begin() + first, elements_.begin() + last};
  }
  const Pointer& first() const { return (*this)[0]; }
  const Pointer& last() const { return (*this)[count() == 0 ? 0 : count() - 1]; }

  // The position of this very object; none when absent.
  std::optional<std::size_t> index(const Element* element) const {
    for (std::size_t i = 0; i < elements_.size(); ++i)
      if (elements_[i].get() == element) return i;
    return std::nullopt;
  }
  std::optional<std::size_t> index(const Pointer& element) const { return index(element.get()); }

  // Assignment: links the new element, then replaces; the old one keeps its link.
  void set(std::size_t position, Pointer element) {
    checked(position);
    attach(element);
    elements_[position] = std::move(element);
  }
  // Assignment through a range: as many new elements as the range holds.
  void set(std::size_t first, std::size_t last, std::vector<Pointer> elements) {
    checkRange(first, last);
    if (elements.size() != last - first) throw std::out_of_range("assigned elements do not fill the range");
    for (auto& element : elements) attach(element);
    std::move(elements.begin(), elements.end(), elements_.begin() + first);
  }
  void swapAt(std::size_t a, std::size_t b) {
    checked(a);
    checked(b);
    attach(elements_[a]);
    attach(elements_[b]);
    std::swap(elements_[a], elements_[b]);
  }

  void append(Pointer element) {
    attach(element);
    elements_.push_back(std::move(element));
  }
  void append(std::vector<Pointer> elements) {  // append(contentsOf:)
    for (auto& element : elements) attach(element);
    elements_.insert(elements_.end(), std::make_move_iterator(elements.begin()), std::make_move_iterator(elements.end()));
  }
  void removeAll(bool keepingCapacity = false) {
    for (auto& element : elements_)
      if (element) Owner::link(*element, nullptr);
    if (keepingCapacity) elements_.clear();
    else std::vector<Pointer>().swap(elements_);
  }

  void replaceSubrange(std::size_t first, std::size_t last, std::vector<Pointer> elements) {
    checkRange(first, last);
    elements_.erase(elements_.begin() + first, elements_.begin() + last);
    elements_.insert(elements_.begin() + first, std::make_move_iterator(elements.begin()), std::make_move_iterator(elements.end()));
  }
  void insert(Pointer element, std::size_t at) {
    checkRange(at, at);
    elements_.insert(elements_.begin() + at, std::move(element));
  }
  void insert(std::vector<Pointer> elements, std::size_t at) {  // insert(contentsOf:at:)
    replaceSubrange(at, at, std::move(elements));
  }
  Pointer remove(std::size_t at) {
    Pointer removed = elements_.at(checked(at));
    elements_.erase(elements_.begin() + at);
    return removed;
  }
  Pointer removeFirst() { return remove(0); }
  void removeFirst(std::size_t k) { removeSubrange(0, k); }
  Pointer removeLast() { return remove(count() == 0 ? 0 : count() - 1); }
  void removeLast(std::size_t k) {
    if (k > count()) throw std::out_of_range("cannot remove more elements than the collection holds");
    removeSubrange(count() - k, count());
  }
  void removeSubrange(std::size_t first, std::size_t last) { replaceSubrange(first, last, {}); }
  template <std::predicate<const Pointer&> Test>
  void removeAllWhere(Test test) {
    std::erase_if(elements_, test);
  }

 protected:
  OwnedCollection() = default;
  ~OwnedCollection() = default;

 private:
  void attach(const Pointer& element) {
    if (element) Owner::link(*element, static_cast<Owner*>(this)->weak_from_this().lock());
  }
  std::size_t checked(std::size_t position) const {
    if (position >= elements_.size()) throw std::out_of_range("position outside the collection");
    return position;
  }
  void checkRange(std::size_t first, std::size_t last) const {
    if (first > last || last > elements_.size()) throw std::out_of_range("range outside the collection");
  }

  std::vector<Pointer> elements_;
};

}  // namespace tindra
