#pragma once
// Base of the generated GraphQL enumerations. A value is one of the schema's
// cases or `unknown_`, which carries any other server text unchanged, so a
// value added on the server later is read and written back without loss.
//
// A generated enumeration derives from Enumeration<Self> and declares
// `enum class Case { ..., unknown_ }`, the raw texts in schema order as
// `static constexpr std::array<std::string_view, N> rawValues`, and one static
// constant per case.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plexa {

template <class Self>
class Enumeration {
public:
    // The case whose raw text is exactly `rawValue`, else unknown_ carrying it.
    explicit Enumeration(std::string_view rawValue) : index_(indexOf(rawValue)), rawValue_(rawValue) {}

    const std::string& rawValue() const { return rawValue_; }
    bool isUnknown() const { return index_ == Self::rawValues.size(); }

    // The schema's cases in schema order, never unknown_.
    static std::vector<Self> allCases() {
        std::vector<Self> cases;
        for (std::size_t i = 0; i < Self::rawValues.size(); ++i) cases.push_back(Self(Index{i}));
        return cases;
    }

    // Named cases are equal when they are the same case; unknown_ values when
    // their texts are equal; a named case never equals unknown_.
    friend bool operator==(const Enumeration&, const Enumeration&) = default;

protected:
    struct Index {
        std::size_t value;
    };
    explicit Enumeration(Index index) : index_(index.value), rawValue_(Self::rawValues[index.value]) {}
    // unknown_ carrying `text`, even when `text` is a case's raw text.
    static Self unknownCarrying(std::string text) {
        Self value(Index{0});
        value.index_ = Self::rawValues.size();
        value.rawValue_ = std::move(text);
        return value;
    }
    std::size_t index() const { return index_; }

private:
    static std::size_t indexOf(std::string_view rawValue) {
        auto it = std::ranges::find(Self::rawValues, rawValue);
        return static_cast<std::size_t>(it - Self::rawValues.begin());
    }

    std::size_t index_;
    std::string rawValue_;
};

} // namespace plexa

// Hash of a generated enumeration: that of its raw text.
template <class E>
    requires std::derived_from<E, plexa::Enumeration<E>>
struct std::hash<E> {
    std::size_t operator()(const E& value) const noexcept { return std::hash<std::string>{}(value.rawValue()); }
};
