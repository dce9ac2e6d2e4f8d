#pragma once
// Record classes of the scan history in the local database: "History" (one
// resolved tag code), "HistoryThing" (the copy of its thing) and
// "HistoryPending" (a code whose resolution failed). The values live in the
// record; these classes only name them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

namespace plexa {

class HistoryThing;

// Text and date attributes of a history record by name.
class HistoryRecord : public platform::ManagedObject {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    std::optional<std::string> text(std::string_view attribute) const { return stringValue(attribute); }
    void setText(std::string_view attribute, std::optional<std::string> value);
    std::optional<TimePoint> date(std::string_view attribute) const { return dateValue(attribute); }
    void setDate(std::string_view attribute, TimePoint value);
};

class History final : public HistoryRecord {
public:
    static constexpr std::string_view entityName = "History";
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(std::string(entityName)); }

    std::optional<std::string> id() const { return text("id"); }
    std::optional<std::string> vxCode() const { return text("vxCode"); }
    std::optional<std::string> userId() const { return text("userId"); }
    std::optional<TimePoint> updatedDate() const { return date("updatedDate"); }

    // The "HistoryThing" whose `scan` is this record, from this record's
    // context; none before this record was first saved.
    std::shared_ptr<HistoryThing> thing() const;
    // Makes `thing` this record's thing. The record must have been saved
    // once (it has an object id); gives false otherwise.
    bool setThing(const std::shared_ptr<HistoryThing>& thing);
};

class HistoryThing final : public HistoryRecord {
public:
    static constexpr std::string_view entityName = "HistoryThing";
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(std::string(entityName)); }

    std::optional<std::string> id() const { return text("id"); }
    std::optional<std::string> name() const { return text("name"); }
    std::optional<std::string> image() const { return text("image"); }
    std::optional<std::string> workspaceId() const { return text("workspaceId"); }
    std::optional<std::string> attributes() const { return text("attributes"); }
    // The object id of the "History" record this thing belongs to.
    std::optional<std::int64_t> scan() const { return integerValue("scan"); }
};

class HistoryPending final : public HistoryRecord {
public:
    static constexpr std::string_view entityName = "HistoryPending";
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(std::string(entityName)); }

    std::optional<std::string> vxcode() const { return text("vxcode"); }
};

} // namespace plexa
