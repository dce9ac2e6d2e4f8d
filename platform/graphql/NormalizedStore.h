#pragma once
// The GraphQL client's normalized in-memory store: one record per object of
// an answer, keyed by the object's path from the root ("QUERY_ROOT.thing({\"id\":\"1\"})");
// a record maps each field's storage key (its name with its arguments) to a
// value, where an object is a reference {"$ref": key} to its own record.
// Writing merges field by field. Safe to share between threads.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform::graphql {

using RecordSet = std::map<std::string, nlohmann::json>;

class NormalizedStore {
 public:
  // Merges each record's fields into the stored record of its key, taking
  // the values over rather than copying them.
  void merge(RecordSet records);
  // The same, only while no clear came since `generation()` read
  // `generation`: an answer to a request sent before a clear is not kept.
  bool merge(RecordSet records, std::uint64_t generation);
  std::optional<nlohmann::json> record(const std::string& key) const;
  void clear();
  // How many clears came so far.
  std::uint64_t generation() const;

 private:
  mutable std::mutex mutex_;
  RecordSet records_;
  std::uint64_t generation_ = 0;
};

}  // namespace platform::graphql
