#pragma once
// The storage of a result view: a JSON object shared between copies until one
// of them is written (copy on write). A nested view points into the map of
// the view it was read from and keeps that whole answer alive, so reading a
// field never copies the answer.

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

namespace plexa {

class ResultMap {
public:
    // An empty object.
    ResultMap() : storage_(std::make_shared<nlohmann::json>(nlohmann::json::object())) {}
    explicit ResultMap(nlohmann::json fields) : storage_(std::make_shared<nlohmann::json>(std::move(fields))) {}
    // Wraps shared storage without copying it.
    explicit ResultMap(std::shared_ptr<nlohmann::json> storage) : storage_(std::move(storage)) {}

    const nlohmann::json& fields() const { return *storage_; }
    const std::shared_ptr<nlohmann::json>& storage() const { return storage_; }

    // The value under `key`, or nullptr when the key is missing or the map is
    // not an object.
    const nlohmann::json* find(std::string_view key) const
    {
        if (!storage_->is_object()) return nullptr;
        auto it = storage_->find(key);
        return it == storage_->end() ? nullptr : &*it;
    }

    // The object to write into, copied first when another view shares it.
    nlohmann::json& mutableFields()
    {
        if (storage_.use_count() != 1) storage_ = std::make_shared<nlohmann::json>(*storage_);
        if (!storage_->is_object()) *storage_ = nlohmann::json::object();
        return *storage_;
    }

private:
    std::shared_ptr<nlohmann::json> storage_;
};

} // namespace plexa
