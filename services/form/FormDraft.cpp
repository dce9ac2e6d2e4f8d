/*
 * Stores draft fields through the managed object's setValue: optional texts via
 * platform::storeValue, booleans as the integers 1 or 0, and string arrays as JSON. A draft has no
 * list of its values; it finds them by fetching the FormDraftData records whose "formDraft" holds
 * its object id, and addToDatas sets that id.
 */
#include "services/form/FormDraft.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/store/ManagedObjectContext.h"

namespace plexa {

void FormDraft::setFormTemplateId(std::optional<std::string> value) { setValue("formTemplateId", platform::storeValue(value)); }
void FormDraft::setThingId(std::optional<std::string> value) { setValue("thingId", platform::storeValue(value)); }
void FormDraft::setUserId(std::optional<std::string> value) { setValue("userId", platform::storeValue(value)); }

std::vector<std::shared_ptr<FormDraftData>> FormDraft::datas() const
{
    return readDatas().value_or(std::vector<std::shared_ptr<FormDraftData>>{});
}

std::optional<std::vector<std::shared_ptr<FormDraftData>>> FormDraft::readDatas() const
{
    // A draft never saved has object id 0, so no value can point at it yet. It gives an empty
    // list, not a failure.
    if (objectID() == 0) return std::vector<std::shared_ptr<FormDraftData>>{};
    const auto context = managedObjectContext();
    // Without a context there is nothing to fetch from, and the result is nullopt; datas() turns
    // that into an empty list.
    if (!context) return std::nullopt;
    auto request = FormDraftData::fetchRequest();
    request.predicate = platform::Predicate::equal("formDraft", objectID());
    std::optional<std::vector<std::shared_ptr<FormDraftData>>> values;
    // `values` is captured by reference and filled inside the block, so it must be complete before
    // the sort below reads it. A failed fetch leaves it nullopt.
    context->performAndWait([&] {
        if (auto fetched = context->fetch<FormDraftData>(request)) values = std::move(*fetched);
    });
    // Object ids grow with every insertion.
    if (values) std::ranges::sort(*values, {}, [](const auto& value) { return value->objectID(); });
    return values;
}

bool FormDraft::addToDatas(const std::shared_ptr<FormDraftData>& value)
{
    // A null value or an unsaved draft returns false without touching the value. Otherwise the
    // result is whatever setValue reports.
    if (!value || objectID() == 0) return false;
    return value->setValue("formDraft", objectID());
}

void FormDraftData::setKey(std::optional<std::string> value) { setValue("key", platform::storeValue(value)); }
void FormDraftData::setStringValue(std::optional<std::string> value) { setValue("stringValue", platform::storeValue(value)); }

std::optional<std::vector<std::string>> FormDraftData::stringArrayValue() const
{
    const auto json = jsonValue("stringArrayValue");
    // A missing or non-array value gives nullopt, while an empty array gives an empty list. For
    // example, ["a", 3, "b"] gives {"a", "b"}.
    if (!json || !json->is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& element : *json)
        if (element.is_string()) texts.push_back(element.get<std::string>());
    return texts;
}

void FormDraftData::setStringArrayValue(const std::vector<std::string>& value)
{
    setValue("stringArrayValue", nlohmann::json(value));
}

// boolValue() reads any non-zero integer back as true.
void FormDraftData::setBoolValue(bool value) { setValue("boolValue", std::int64_t(value ? 1 : 0)); }
void FormDraftData::setIntValue(std::int64_t value) { setValue("intValue", value); }
void FormDraftData::setFloatValue(double value) { setValue("floatValue", value); }

} // namespace plexa
