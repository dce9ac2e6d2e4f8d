#pragma once
// A paged source of numbered items for the list screen tests: every request
// waits until the test answers it, with a page of the collection, a chosen
// page, or a failure.

#include "services/common/Cancellable.h"
#include "services/common/Page.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvane::test {

class RecordedCancellable final : public plexa::Cancellable {
 public:
  void cancel() override { cancelled = true; }
  bool cancelled = false;
};

template <class Item>
struct PendingFetch {
  std::optional<std::string> search;  // none for a plain fetch
  plexa::Page page;
  std::function<void(std::shared_ptr<plexa::Pagined<Item>>)> completion;
  std::shared_ptr<RecordedCancellable> handle = std::make_shared<RecordedCancellable>();
};

// Items "item 0", "item 1"... of a collection of `total`, 50 a page.
inline std::shared_ptr<plexa::Pagined<std::string>> itemsPage(plexa::Page page, long total, long count = 50,
                                                              const std::string& prefix = "item ") {
  std::vector<std::string> items;
  const long first = page.start() * 50;
  for (long i = first; i < std::min(total, first + count); ++i) items.push_back(prefix + std::to_string(i));
  return std::make_shared<plexa::Pagined<std::string>>(std::move(items), first, std::nullopt, total, first + count < total);
}

}  // namespace halvane::test
