/*
 * Sends one queue request over the platform HTTP client and hands its outcome back on the main
 * queue. send() stamps a Date header and builds the URL request. Then, on the global queue, it
 * checks the result against the acceptable status codes. A reader turns an acceptable answer into
 * a Delivery, and any failure becomes a Delivery that calls the error callback. The three response
 * methods differ only in that reader: none, raw bytes or parsed JSON. Transport errors are mapped
 * to the queue's own error kinds.
 */
#include "requestqueue/DataRequest.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/dispatch/Clock.h"
#include "platform/net/AnswerJSON.h"
#include "platform/net/HTTPClient.h"

namespace dossel {

namespace {

DosselError mapped(const platform::URLError& error) {
  switch (error.code) {
    case platform::URLErrorCode::timedOut: return DosselError::timedOut();
    case platform::URLErrorCode::notConnectedToInternet:
    case platform::URLErrorCode::networkConnectionLost: return DosselError::noConnection();
    // Any other code becomes unknown, carrying the platform's message or, when that is empty, the
    // numeric code.
    default: return DosselError::unknown(error.message.empty() ? "URL error " + std::to_string(error.rawCode()) : error.message);
  }
}

}  // namespace

// Formats the time in UTC in the HTTP date form: abbreviated weekday, two-digit day, abbreviated
// month, four-digit year, hh:mm:ss and "GMT". That is 29 characters, within the 40-byte buffer.
std::string httpDate(std::chrono::system_clock::time_point time) {
  static constexpr const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", weekdays[utc.tm_wday], utc.tm_mday,
                months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::shared_ptr<DataRequest> DataRequest::make(std::shared_ptr<Request> request) {
  return std::shared_ptr<DataRequest>(new DataRequest(std::move(request)));
}

DataRequest::DataRequest(std::shared_ptr<Request> request) : request_(std::move(request)) {
  // Every 2xx code, 200 through 299, is accepted by default.
  for (int code = 200; code < 300; ++code) acceptableStatusCode_.push_back(code);
}

void DataRequest::stampDate() {
  Headers headers = request_->headers().value_or(Headers{});
  // Overwrites any Date already set, so each call to send carries its own send time.
  headers["Date"] = httpDate(platform::Clock::current()->now());
  request_->setHeaders(std::move(headers));
}

void DataRequest::send(std::function<Delivery(const platform::HTTPResponse&)> read, ErrorCallback error) {
  // Stamped before the URL request is built, so the header is part of it.
  stampDate();
  auto urlRequest = request_->asURLRequest();
  if (!urlRequest) {
    // Even a request that cannot be built fails later on the main queue, never inside this call.
    platform::DispatchQueue::main().async([error = std::move(error), failure = mapped(urlRequest.error())] {
      if (error) error(failure);
    });
    return;
  }
  // The answer is checked and read where it arrives, against the codes
  // acceptable when it was sent; the main queue gets the outcome, and the
  // caller's callbacks with it, to live and die there.
  platform::HTTPClient::shared().send(
      std::move(*urlRequest), platform::DispatchQueue::global(),
      [self = shared_from_this(), acceptable = acceptableStatusCode_, read = std::move(read),
       error = std::move(error)](platform::HTTPResult result) mutable {
        // Wraps a failure as a Delivery, so every outcome reaches the main queue in the same form.
        auto failing = [](DosselError failure) -> Delivery {
          return [failure = std::move(failure)](const ErrorCallback& error) {
            if (error) error(failure);
          };
        };
        Delivery delivery;
        if (!result) {
          delivery = failing(mapped(result.error()));
        } else if (std::ranges::find(acceptable, result->statusCode) == acceptable.end()) {
          delivery = failing(DosselError::invalidStatusCode(result->statusCode));
        } else {
          // The reader runs off the main queue, so decoding stays off it; only the resulting
          // Delivery crosses over.
          delivery = read(*result);
        }
        // self rides along, so the DataRequest lives until the outcome is delivered.
        platform::DispatchQueue::main().async([self = std::move(self), read = std::move(read), error = std::move(error),
                                               delivery = std::move(delivery)] { delivery(error); });
      });
}

void DataRequest::response(std::function<void()> success, ErrorCallback error) {
  send([success = std::move(success)](const platform::HTTPResponse&) mutable -> Delivery {
    return [success = std::move(success)](const ErrorCallback&) { if (success) success(); };
  }, std::move(error));
}

void DataRequest::responseData(std::function<void(std::optional<Data>)> success, ErrorCallback error) {
  send(
      [success = std::move(success)](const platform::HTTPResponse& response) mutable -> Delivery {
        std::optional<Data> data;
        // An empty body gives no data rather than empty data.
        if (!response.body.empty()) data.emplace(response.body.begin(), response.body.end());
        return [success = std::move(success), data = std::move(data)](const ErrorCallback&) { if (success) success(data); };
      },
      std::move(error));
}

void DataRequest::responseJSON(std::function<void(nlohmann::json)> success, ErrorCallback error) {
  send(
      [success = std::move(success)](const platform::HTTPResponse& response) mutable -> Delivery {
        nlohmann::json json;  // null for an empty answer
        if (!response.body.empty()) {
          auto parsed = platform::parseAnswerJSON(response.body);
          if (!parsed) {
            // A body that is not JSON fails with the parser's reason and never reaches success.
            return [why = std::move(parsed.error())](const ErrorCallback& error) {
              if (error) error(DosselError::unknown(why));
            };
          }
          json = std::move(*parsed);
        }
        return [success = std::move(success), json = std::move(json)](const ErrorCallback&) { if (success) success(json); };
      },
      std::move(error));
}

}  // namespace dossel
