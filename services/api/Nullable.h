#pragma once
// The three states of a nullable GraphQL input: not given, given as null, or
// given with a value. The server tells "not given" (its default applies) from
// an explicit null, so the two must stay apart all the way to the wire.

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace plexa {

struct AbsentValue {
    explicit constexpr AbsentValue(int) {}
};
struct NullValue {
    explicit constexpr NullValue(int) {}
};

// `plexa::absent` leaves an input out; `plexa::null` sends it as null.
inline constexpr AbsentValue absent{0};
inline constexpr NullValue null{0};

template <class T>
class Nullable {
public:
    Nullable() = default;
    Nullable(AbsentValue) {}
    Nullable(NullValue) : null_(true) {}
    Nullable(T value) : value_(std::move(value)) {}
    template <class U>
        requires(std::constructible_from<T, U &&> && !std::same_as<std::remove_cvref_t<U>, T> &&
                 !std::same_as<std::remove_cvref_t<U>, Nullable> &&
                 !std::same_as<std::remove_cvref_t<U>, AbsentValue> &&
                 !std::same_as<std::remove_cvref_t<U>, NullValue>)
    Nullable(U&& value) : value_(T(std::forward<U>(value))) {}

    // The value when there is one, else an explicit null.
    static Nullable valueOrNull(std::optional<T> value) {
        if (value) return Nullable(std::move(*value));
        return Nullable(plexa::null);
    }

    bool isAbsent() const { return !null_ && !value_; }
    bool isNull() const { return null_; }
    bool hasValue() const { return value_.has_value(); }
    // The value; empty when absent or null.
    const std::optional<T>& value() const { return value_; }

    friend bool operator==(const Nullable&, const Nullable&) = default;

private:
    bool null_ = false;
    std::optional<T> value_;
};

} // namespace plexa
