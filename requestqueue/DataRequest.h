#pragma once
// Sends a Request once through the HTTP client, checks the answer's status
// against the acceptable codes and hands the outcome to one of two callbacks
// on the main queue. Each response operation sends the request anew; every
// send stamps the request's "Date" header first.

#include <concepts>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "requestqueue/DosselError.h"
#include "requestqueue/Request.h"

namespace platform {
struct HTTPResponse;
}

namespace dossel {

// A value built from a JSON answer: `static std::expected<T, std::string> init(const nlohmann::json& object)`.
template <class T>
concept ResponseObjectSerializable = requires(const nlohmann::json& object) {
  { T::init(object) } -> std::same_as<std::expected<T, std::string>>;
};

// A list of values built from a JSON answer. A type may give its own
// `static std::vector<T> collection(const nlohmann::json& object)`; otherwise
// each dictionary of a JSON list that `init` accepts is taken in order, the
// others are skipped, and any other JSON gives an empty list.
template <ResponseObjectSerializable T>
std::vector<T> collection(const nlohmann::json& object) {
  if constexpr (requires { { T::collection(object) } -> std::same_as<std::vector<T>>; }) {
    return T::collection(object);
  } else {
    std::vector<T> values;
    if (!object.is_array()) return values;
    for (const auto& element : object) {
      if (!element.is_object()) return {};
      if (auto value = T::init(element)) values.push_back(std::move(*value));
    }
    return values;
  }
}

// The current time as the "Date" header writes it: "Mon, 14 Dec 2026 05:38:50 GMT".
std::string httpDate(std::chrono::system_clock::time_point time);

class DataRequest : public std::enable_shared_from_this<DataRequest> {
 public:
  using ErrorCallback = std::function<void(DosselError)>;

  // Acceptable codes start as 200 to 299.
  static std::shared_ptr<DataRequest> make(std::shared_ptr<Request> request);

  const std::shared_ptr<Request>& request() const { return request_; }
  const std::vector<int>& acceptableStatusCode() const { return acceptableStatusCode_; }

  // Replaces the acceptable codes, in order; gives this request back.
  template <std::ranges::input_range Codes>
  DataRequest& validate(const Codes& statusCodes) {
    acceptableStatusCode_.assign(std::ranges::begin(statusCodes), std::ranges::end(statusCodes));
    return *this;
  }
  DataRequest& validate(std::initializer_list<int> statusCodes) { return validate(std::vector<int>(statusCodes)); }

  // Success receives nothing.
  void response(std::function<void()> success, ErrorCallback error);
  // Success receives a T built with `T::init`, or, for T a `std::vector` of
  // such values, the list built by `collection`. A value that cannot be built
  // gives `serialization`.
  template <class T>
  void response(std::function<void(T)> success, ErrorCallback error);
  // Success receives the answer as JSON (an empty answer is null).
  void responseJSON(std::function<void(nlohmann::json)> success, ErrorCallback error);
  // Success receives the answer's body, none when it is empty.
  void responseData(std::function<void(std::optional<Data>)> success, ErrorCallback error);

 private:
  explicit DataRequest(std::shared_ptr<Request> request);
  void stampDate();
  // What the main queue runs once an answer has been read, given the error
  // callback.
  using Delivery = std::function<void(const ErrorCallback&)>;
  // Sends once; `read` gets an answer whose status is acceptable, off the
  // main queue, and gives back what the main queue then runs. The callbacks
  // are moved, never copied, into what the main queue runs, so that what
  // they hold is released there.
  void send(std::function<Delivery(const platform::HTTPResponse&)> read, ErrorCallback error);

  std::shared_ptr<Request> request_;
  std::vector<int> acceptableStatusCode_;
};

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
}  // namespace detail

template <class T>
void DataRequest::response(std::function<void(T)> success, ErrorCallback error) {
  responseJSON(
      [success = std::move(success), error](nlohmann::json object) {
        if constexpr (detail::IsVector<T>::value) {
          success(collection<typename T::value_type>(object));
        } else {
          static_assert(ResponseObjectSerializable<T>, "T must be built from JSON by T::init");
          auto value = T::init(object);
          if (value) {
            success(std::move(*value));
          } else if (error) {
            error(DosselError::serialization(value.error()));
          }
        }
      },
      error);
}

}  // namespace dossel
