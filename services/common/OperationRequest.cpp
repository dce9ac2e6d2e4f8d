/*
 * Flattens a GraphQL answer into keyed records and rebuilds it from a store. normalize hands the
 * data and root key to a Writer, which walks the selections that apply to each object's
 * "__typename", stores each field under its storage key, and replaces every nested object with a
 * {"$ref": key} pointing at that object's own record. denormalize has a Reader follow those
 * references back and give nothing as soon as a selected field or reference is missing. Both use
 * forEachField and storageKey, so they must get the same variables for the keys to match.
 */
#include "services/common/OperationRequest.h"

#include <functional>

namespace plexa {

namespace {

using graphql::Argument;
using graphql::OutputType;
using graphql::Selection;
using graphql::SelectionList;
using Json = nlohmann::json;

// A literal stays as it is. A variable is looked up by name, and becomes null when it is absent or
// the variables are not an object. Objects and lists are resolved item by item, recursively.
Json argumentValue(const Argument& argument, const Json& variables)
{
    return std::visit(
        [&](const auto& value) -> Json {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Json>) {
                return value;
            } else if constexpr (std::is_same_v<T, Argument::Variable>) {
                if (variables.is_object()) {
                    if (auto it = variables.find(value.name); it != variables.end()) return *it;
                }
                return nullptr;
            } else if constexpr (std::is_same_v<T, Argument::Object>) {
                Json object = Json::object();
                for (const auto& [name, item] : value) object[name] = argumentValue(item, variables);
                return object;
            } else {
                Json list = Json::array();
                for (const auto& item : value) list.push_back(argumentValue(item, variables));
                return list;
            }
        },
        argument.value);
}

// With arguments, the key is the name followed by the resolved arguments dumped as a JSON object.
// nlohmann::json keeps object keys sorted, so {"b":1,"a":2} always gives name({"a":2,"b":1}) and
// argument order does not change the key.
std::string storageKey(const graphql::Field& field, const Json& variables)
{
    if (field.arguments.empty()) return field.name;
    Json arguments = Json::object();
    for (const auto& [name, value] : field.arguments) arguments[name] = argumentValue(value, variables);
    return field.name + "(" + arguments.dump() + ")";
}

// A variable that is absent or not a boolean counts as false, so an inverted condition includes
// its selections and a plain one drops them.
bool included(const graphql::IncludeCondition& condition, const Json& variables)
{
    bool value = false;
    if (variables.is_object()) {
        if (auto it = variables.find(condition.variable); it != variables.end() && it->is_boolean()) value = *it;
    }
    return condition.inverted ? !value : value;
}

// Calls `visit` for each field that applies to an object of the given type
// name, through fragments, type conditions and include conditions.
void forEachField(const SelectionList& selections, const std::optional<std::string>& typeName, const Json& variables,
                  const std::function<void(const graphql::Field&)>& visit)
{
    for (const auto& selection : selections) {
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, graphql::Field>) {
                    visit(value);
                } else if constexpr (std::is_same_v<T, graphql::FragmentSpread>) {
                    forEachField(value.selectionList(), typeName, variables, visit);
                } else if constexpr (std::is_same_v<T, graphql::TypeCondition>) {
                    // The otherwise list is used unless a byType entry matches the type name. If
                    // several entries match, the last one wins, and with no type name the
                    // otherwise list is always used.
                    const SelectionList* chosen = &value.otherwise;
                    for (const auto& [type, list] : value.byType) {
                        if (typeName && type == *typeName) chosen = &list;
                    }
                    forEachField(*chosen, typeName, variables, visit);
                } else {
                    if (included(value, variables)) forEachField(value.selections, typeName, variables, visit);
                }
            },
            selection.value);
    }
}

// Strips any number of nested non-null wrappers.
const OutputType& unwrapNonNull(const OutputType& type)
{
    return type.kind == OutputType::Kind::nonNull ? unwrapNonNull(*type.ofType) : type;
}

std::optional<std::string> typeNameOf(const Json& object)
{
    if (auto it = object.find("__typename"); it != object.end() && it->is_string()) return it->get<std::string>();
    return std::nullopt;
}

class Writer {
public:
    Writer(const Json& variables, platform::graphql::RecordSet& records) : variables_(variables), records_(records) {}

    void object(const SelectionList& selections, const Json& data, const std::string& key)
    {
        // The record is created on first use and kept afterwards, so selections that reach the
        // same key add their fields to one record.
        auto& record = records_[key];
        if (!record.is_object()) record = Json::object();
        forEachField(selections, typeNameOf(data), variables_, [&](const graphql::Field& field) {
            // The answer is read by response key (an alias, if there is one) but stored by storage
            // key. Fields missing from the answer are skipped and leave no entry.
            auto it = data.find(field.responseKey());
            if (it == data.end()) return;
            const auto name = storageKey(field, variables_);
            // For example, with root key "R", the field user({"id":"7"}) gets the record
            // "R.user({"id":"7"})".
            records_[key][name] = value(field.type, *it, key + "." + name);
        });
    }

private:
    Json value(const OutputType& declared, const Json& data, const std::string& key)
    {
        const auto& type = unwrapNonNull(declared);
        // Null is stored as null whatever the declared type. Data whose shape does not match the
        // type is stored as it is, with no record made for it.
        if (data.is_null()) return nullptr;
        if (type.kind == OutputType::Kind::object && data.is_object()) {
            object(type.selections, data, key);
            return Json{{"$ref", key}};
        }
        if (type.kind == OutputType::Kind::list && data.is_array()) {
            Json list = Json::array();
            for (std::size_t i = 0; i < data.size(); ++i) {
                // List items extend the key by their index, as in "R.items.0".
                list.push_back(value(*type.ofType, data[i], key + "." + std::to_string(i)));
            }
            return list;
        }
        return data;
    }

    const Json& variables_;
    platform::graphql::RecordSet& records_;
};

class Reader {
public:
    Reader(const Json& variables, const platform::graphql::NormalizedStore& store) : variables_(variables), store_(store) {}

    std::optional<Json> object(const SelectionList& selections, const std::string& key)
    {
        auto record = store_.record(key);
        // A missing record makes the whole read fail.
        if (!record) return std::nullopt;
        Json data = Json::object();
        bool complete = true;
        forEachField(selections, typeNameOf(*record), variables_, [&](const graphql::Field& field) {
            // After one field is missing, the remaining fields are skipped.
            if (!complete) return;
            auto it = record->find(storageKey(field, variables_));
            if (it == record->end()) {
                complete = false;
                return;
            }
            auto read = value(field.type, *it);
            if (!read) {
                complete = false;
                return;
            }
            auto& slot = data[field.responseKey()];
            // When two selections share a response key and both values are objects, update with
            // merge_objects deep-merges them. Otherwise the later value replaces the earlier one.
            if (slot.is_object() && read->is_object()) {
                slot.update(*read, true);
            } else {
                slot = std::move(*read);
            }
        });
        if (!complete) return std::nullopt;
        return data;
    }

private:
    std::optional<Json> value(const OutputType& declared, const Json& stored)
    {
        const auto& type = unwrapNonNull(declared);
        // A stored null reads back as null for every declared type.
        if (stored.is_null()) return Json();
        if (type.kind == OutputType::Kind::object) {
            auto ref = stored.is_object() ? stored.find("$ref") : stored.end();
            // An object field must hold a reference with a string "$ref". Anything else makes the
            // read incomplete.
            if (!stored.is_object() || ref == stored.end() || !ref->is_string()) return std::nullopt;
            return object(type.selections, ref->get<std::string>());
        }
        if (type.kind == OutputType::Kind::list) {
            if (!stored.is_array()) return std::nullopt;
            Json list = Json::array();
            for (const auto& item : stored) {
                auto read = value(*type.ofType, item);
                // One unreadable item fails the whole list.
                if (!read) return std::nullopt;
                list.push_back(std::move(*read));
            }
            return list;
        }
        return stored;
    }

    const Json& variables_;
    const platform::graphql::NormalizedStore& store_;
};

} // namespace

platform::graphql::RecordSet normalize(const SelectionList& selections, const Json& data, const Json& variables,
                                       const std::string& rootKey)
{
    platform::graphql::RecordSet records;
    // Data that is not an object gives an empty record set.
    if (data.is_object()) Writer(variables, records).object(selections, data, rootKey);
    return records;
}

std::optional<Json> denormalize(const SelectionList& selections, const platform::graphql::NormalizedStore& store,
                                const Json& variables, const std::string& rootKey)
{
    return Reader(variables, store).object(selections, rootKey);
}

} // namespace plexa
