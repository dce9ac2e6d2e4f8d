/*
 * Checks a JSON answer against a view's selection lists and assembles the operation text sent with
 * its fragments. validateSelections dispatches each selection of one map: fields go through
 * validateField and validateValue, which unwrap non-null and list types and open a new level
 * through validateLevel for objects, while fragment spreads, type conditions and include
 * conditions are checked against the same map. Errors carry a path built by join plus list
 * indexes. fullDocument uses collectSpreads to gather each fragment once by name and appends their
 * texts to the operation's text.
 */
#include "services/api/Selection.h"

#include <algorithm>

namespace plexa::graphql {
namespace {

using Json = nlohmann::json;

// Builds the dotted error path: join("", "content") gives "content", then join("content", "color")
// gives "content.color".
std::string join(const std::string& path, const std::string& key)
{
    return path.empty() ? key : path + "." + key;
}

std::expected<void, DecodingError> validateValue(const OutputType& type, const Json& value, const std::string& path);

std::expected<void, DecodingError> validateLevel(const SelectionList& selections, const Json& fields,
                                                 const std::string& path);

// Checks one field; `optional` relaxes a missing key (a field under an
// include condition that may have been off).
std::expected<void, DecodingError> validateField(const Field& field, const Json& fields, const std::string& path,
                                                 bool optional)
{
    // The answer is keyed by response key, so an aliased field is looked up under its alias, not
    // its schema name.
    const auto& key = field.responseKey();
    const auto fieldPath = join(path, key);
    auto it = fields.find(key);
    if (it == fields.end()) {
        // A missing key passes for a nullable field or when `optional` is set; only a missing
        // non-null field outside an include condition fails.
        if (optional || field.type.kind != OutputType::Kind::nonNull) return {};
        return std::unexpected(DecodingError::keyNotFound(fieldPath));
    }
    return validateValue(field.type, *it, fieldPath);
}

std::expected<void, DecodingError> validateValue(const OutputType& type, const Json& value, const std::string& path)
{
    // Null fails here with the field's path; any other value is checked against the wrapped type
    // at the same path.
    if (type.kind == OutputType::Kind::nonNull) {
        if (value.is_null()) return std::unexpected(DecodingError("null value for non-null field \"" + path + "\""));
        return validateValue(*type.ofType, value, path);
    }
    if (value.is_null()) return {};
    switch (type.kind) {
    case OutputType::Kind::scalar:
        if (!type.accepts(value)) return std::unexpected(DecodingError::typeMismatch(path, type.scalarName));
        return {};
    case OutputType::Kind::object:
        if (!value.is_object()) return std::unexpected(DecodingError::typeMismatch(path, "object"));
        // A nested object starts a new level with `optional` back to false, so an include
        // condition relaxes only keys of its own level.
        return validateLevel(type.selections, value, path);
    case OutputType::Kind::list:
        if (!value.is_array()) return std::unexpected(DecodingError::typeMismatch(path, "list"));
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Each element adds its index to the path, e.g. "sources[1]"; the first failing
            // element ends the loop.
            auto checked = validateValue(*type.ofType, value[i], path + "[" + std::to_string(i) + "]");
            if (!checked) return checked;
        }
        return {};
    case OutputType::Kind::nonNull:
        break;
    }
    return {};
}

const SelectionList& selectionsForType(const TypeCondition& condition, const Json& fields)
{
    auto typeName = fields.find("__typename");
    // The branch follows the answer's own "__typename"; without one, or if it is not a string,
    // `otherwise` applies.
    if (typeName == fields.end() || !typeName->is_string()) return condition.otherwise;
    auto it = std::ranges::find(condition.byType, typeName->get_ref<const std::string&>(),
                                &std::pair<std::string, SelectionList>::first);
    return it == condition.byType.end() ? condition.otherwise : it->second;
}

std::expected<void, DecodingError> validateSelections(const SelectionList& selections, const Json& fields,
                                                      const std::string& path, bool optional)
{
    for (const auto& selection : selections) {
        std::expected<void, DecodingError> checked;
        if (const auto* field = std::get_if<Field>(&selection.value)) {
            checked = validateField(*field, fields, path, optional);
        } else if (const auto* spread = std::get_if<FragmentSpread>(&selection.value)) {
            // Spread and type-condition selections are checked against the same map and path,
            // since their keys sit at this level of the answer.
            checked = validateSelections(spread->selectionList(), fields, path, optional);
        } else if (const auto* condition = std::get_if<TypeCondition>(&selection.value)) {
            checked = validateSelections(selectionsForType(*condition, fields), fields, path, optional);
        } else if (const auto* include = std::get_if<IncludeCondition>(&selection.value)) {
            // Inside an include condition `optional` becomes true and stays true through spreads
            // and conditions nested at this level.
            checked = validateSelections(include->selections, fields, path, true);
        }
        if (!checked) return checked;
    }
    return {};
}

std::expected<void, DecodingError> validateLevel(const SelectionList& selections, const Json& fields,
                                                 const std::string& path)
{
    return validateSelections(selections, fields, path, false);
}

// Appends, in order, the fragments spread at any depth of `selections`
// without entering the fragments themselves.
void collectSpreads(const SelectionList& selections, std::vector<FragmentSpread>& spreads)
{
    for (const auto& selection : selections) {
        if (const auto* field = std::get_if<Field>(&selection.value)) {
            // Unwraps non-null and list wrappers to the innermost type; a scalar has no
            // selections, an object's are scanned.
            const OutputType* type = &field->type;
            while (type->ofType) type = type->ofType.get();
            collectSpreads(type->selections, spreads);
        } else if (const auto* spread = std::get_if<FragmentSpread>(&selection.value)) {
            // Each fragment is kept once, by name, in the order first met; its own selections are
            // not entered here.
            if (std::ranges::none_of(spreads, [&](const auto& known) { return known.name == spread->name; }))
                spreads.push_back(*spread);
        } else if (const auto* condition = std::get_if<TypeCondition>(&selection.value)) {
            for (const auto& [type, list] : condition->byType) collectSpreads(list, spreads);
            collectSpreads(condition->otherwise, spreads);
        } else if (const auto* include = std::get_if<IncludeCondition>(&selection.value)) {
            collectSpreads(include->selections, spreads);
        }
    }
}

} // namespace

std::expected<void, DecodingError> validate(const SelectionList& selections, const nlohmann::json& fields)
{
    // A root that is not a map fails before any field check; the empty root path leaves top-level
    // keys bare in errors.
    if (!fields.is_object()) return std::unexpected(DecodingError::couldNotConvert(fields, "object"));
    return validateLevel(selections, fields, "");
}

std::string fullDocument(std::string_view documentText, const SelectionList& rootSelections)
{
    std::vector<FragmentSpread> spreads;
    // First the fragments the operation spreads itself. The index loop that follows re-reads the
    // size each pass, so appended fragments are scanned too; deduplication by name stops it even
    // when fragments spread each other.
    collectSpreads(rootSelections, spreads);
    // Fragments reached only through fragments follow, level by level.
    for (std::size_t i = 0; i < spreads.size(); ++i) collectSpreads(spreads[i].selectionList(), spreads);

    std::string text(documentText);
    // Texts are appended with no separator, so each fragment starts right after the previous
    // closing brace.
    for (const auto& spread : spreads) text += spread.fragmentText();
    return text;
}

} // namespace plexa::graphql
