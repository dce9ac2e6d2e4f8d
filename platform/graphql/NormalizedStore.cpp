/*
 * Merges records into the map under one mutex, and counts clears in generation_ so that an answer
 * begun before a clear can be dropped.
 */
#include "platform/graphql/NormalizedStore.h"

namespace platform::graphql {

void NormalizedStore::merge(RecordSet records) { merge(std::move(records), generation()); }

bool NormalizedStore::merge(RecordSet records, std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  // A clear came since the caller read the generation: nothing is merged and false is returned.
  if (generation != generation_) return false;
  for (auto& [key, fields] : records) {
    auto& stored = records_[key];
    // An absent, empty or non-object record is replaced whole; a non-object incoming one becomes
    // {}.
    if (!stored.is_object() || stored.empty()) {
      stored = fields.is_object() ? std::move(fields) : nlohmann::json::object();
      continue;
    }
    if (!fields.is_object()) continue;
    // Only incoming fields change: stored {a:1,b:2} merged with {b:3} gives {a:1,b:3}.
    for (auto it = fields.begin(); it != fields.end(); ++it) stored[it.key()] = std::move(it.value());
  }
  return true;
}

std::uint64_t NormalizedStore::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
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
  ++generation_;
}

}  // namespace platform::graphql
