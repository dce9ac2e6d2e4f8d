#include "platform/graphql/NormalizedStore.h"

namespace platform::graphql {

void NormalizedStore::merge(const RecordSet& records) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, fields] : records) {
    auto& stored = records_[key];
    if (!stored.is_object()) stored = nlohmann::json::object();
    for (const auto& [name, value] : fields.items()) stored[name] = value;
  }
}

std::optional<nlohmann::json> NormalizedStore::record(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = records_.find(key);
  if (it == records_.end()) return std::nullopt;
  return it->second;
}

void NormalizedStore::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace platform::graphql
