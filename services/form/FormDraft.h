#pragma once
// Record classes of the form drafts in the local database: "FormDraft" (one
// saved draft of a template for a thing, by the user signed in then) and
// "FormDraftData" (one value of it). A value points at its draft through
// the draft's object id, so a draft takes values once it has been saved.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

namespace plexa {

class FormDraftData;

class FormDraft final : public platform::ManagedObject {
public:
    static constexpr std::string_view entityName = "FormDraft";
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(std::string(entityName)); }

    std::optional<std::string> formTemplateId() const { return stringValue("formTemplateId"); }
    void setFormTemplateId(std::optional<std::string> value);
    std::optional<std::string> thingId() const { return stringValue("thingId"); }
    void setThingId(std::optional<std::string> value);
    std::optional<std::string> userId() const { return stringValue("userId"); }
    void setUserId(std::optional<std::string> value);

    // The values pointing at this draft, from its context, in the order they
    // were stored; none before the draft was first saved, nor when they
    // cannot be read.
    std::vector<std::shared_ptr<FormDraftData>> datas() const;
    // The same, except that values which cannot be read give no list at all.
    std::optional<std::vector<std::shared_ptr<FormDraftData>>> readDatas() const;
    // Makes the value one of this draft's; false when the draft has not been
    // saved yet (it has no object id).
    bool addToDatas(const std::shared_ptr<FormDraftData>& value);
};

class FormDraftData final : public platform::ManagedObject {
public:
    static constexpr std::string_view entityName = "FormDraftData";
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(std::string(entityName)); }

    std::optional<std::string> key() const { return ManagedObject::stringValue("key"); }
    void setKey(std::optional<std::string> value);
    std::optional<std::string> stringValue() const { return ManagedObject::stringValue("stringValue"); }
    void setStringValue(std::optional<std::string> value);
    // The texts of the stored array; none when no array is stored. Elements
    // that are not texts are left out.
    std::optional<std::vector<std::string>> stringArrayValue() const;
    void setStringArrayValue(const std::vector<std::string>& value);
    bool boolValue() const { return integerValue("boolValue").value_or(0) != 0; }
    void setBoolValue(bool value);
    std::int64_t intValue() const { return integerValue("intValue").value_or(0); }
    void setIntValue(std::int64_t value);
    double floatValue() const { return doubleValue("floatValue").value_or(0); }
    void setFloatValue(double value);
    // The object id of the owning draft.
    std::optional<std::int64_t> formDraft() const { return integerValue("formDraft"); }
};

} // namespace plexa
