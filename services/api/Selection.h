#pragma once
// The selection lists of the generated result views: what each level of an
// operation's answer selects, mirroring the document. The client checks an
// answer against the `Data` view's list before any view is built, and the
// full document to send is assembled from the fragments the lists spread.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/common/Error.h"

namespace plexa::graphql {

struct Selection;
using SelectionList = std::vector<Selection>;

// A field's output type: a scalar checked by `accepts`, an object with its
// view's selections, or a non-null or list wrapper of another type.
struct OutputType {
    enum class Kind { scalar, object, nonNull, list };
    Kind kind = Kind::scalar;
    std::string_view scalarName;
    bool (*accepts)(const nlohmann::json&) = nullptr;
    SelectionList selections;
    std::shared_ptr<const OutputType> ofType;
};

// An argument value as the document writes it: a literal (enumeration values
// as their text), a variable by name, or an object or list of these.
struct Argument {
    struct Variable {
        std::string name;
        friend bool operator==(const Variable&, const Variable&) = default;
    };
    using Object = std::vector<std::pair<std::string, Argument>>;
    using List = std::vector<Argument>;

    std::variant<nlohmann::json, Variable, Object, List> value;

    static Argument variable(std::string name) { return {Variable{std::move(name)}}; }
    static Argument literal(nlohmann::json value) { return {std::move(value)}; }
    static Argument object(Object fields) { return {std::move(fields)}; }
    static Argument list(List items) { return {std::move(items)}; }
};

struct Field {
    std::string name;
    std::optional<std::string> alias;
    Argument::Object arguments;
    OutputType type;

    const std::string& responseKey() const { return alias ? *alias : name; }
};

// A fragment spread: the fragment's name, text and selections.
struct FragmentSpread {
    std::string_view name;
    const std::string& (*fragmentText)();
    SelectionList (*selectionList)();
};

// `... on T` conditions: for each concrete type, the selections valid for it
// once flattened; `otherwise` for every other type.
struct TypeCondition {
    std::vector<std::pair<std::string, SelectionList>> byType;
    SelectionList otherwise;
};

// `@include(if: $variable)`, or `@skip` when inverted, around its selections.
struct IncludeCondition {
    std::string variable;
    bool inverted = false;
    SelectionList selections;
};

struct Selection {
    std::variant<Field, FragmentSpread, TypeCondition, IncludeCondition> value;
};

// Builders used by the generated views.
template <class Codec>
OutputType scalar()
{
    // A codec may accept more than it reads (see URLValue).
    return {OutputType::Kind::scalar, Codec::name,
            [](const nlohmann::json& value) {
                if constexpr (requires { Codec::accepts(value); })
                    return Codec::accepts(value);
                else
                    return Codec::read(value, nullptr).has_value();
            },
            {}, nullptr};
}
inline OutputType object(SelectionList selections)
{
    return {OutputType::Kind::object, {}, nullptr, std::move(selections), nullptr};
}
inline OutputType nonNull(OutputType type)
{
    return {OutputType::Kind::nonNull, {}, nullptr, {}, std::make_shared<const OutputType>(std::move(type))};
}
inline OutputType list(OutputType type)
{
    return {OutputType::Kind::list, {}, nullptr, {}, std::make_shared<const OutputType>(std::move(type))};
}
inline Selection field(std::string name, OutputType type, Argument::Object arguments = {},
                       std::optional<std::string> alias = std::nullopt)
{
    return {Field{std::move(name), std::move(alias), std::move(arguments), std::move(type)}};
}
template <class Fragment>
Selection fragment()
{
    return {FragmentSpread{Fragment::fragmentName, &Fragment::fragmentText, &Fragment::selectionList}};
}
inline Selection include(std::string variable, SelectionList selections, bool inverted = false)
{
    return {IncludeCondition{std::move(variable), inverted, std::move(selections)}};
}
inline Selection typeCondition(std::vector<std::pair<std::string, SelectionList>> byType, SelectionList otherwise)
{
    return {TypeCondition{std::move(byType), std::move(otherwise)}};
}

// Checks an answer's map against a view's selections: every non-null field is
// present and not null, every scalar converts, every object is an object and
// every list a list, at any depth. The error names the path of the field.
std::expected<void, DecodingError> validate(const SelectionList& selections, const nlohmann::json& fields);

// The document followed by the text of every fragment its selections use,
// each once: first those spread by the operation itself in the order of their
// first spread, then those that only those fragments spread, level by level.
std::string fullDocument(std::string_view documentText, const SelectionList& rootSelections);

} // namespace plexa::graphql
