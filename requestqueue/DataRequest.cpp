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
    default: return DosselError::unknown(error.message.empty() ? "URL error " + std::to_string(error.rawCode()) : error.message);
  }
}

}  // namespace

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
  for (int code = 200; code < 300; ++code) acceptableStatusCode_.push_back(code);
}

void DataRequest::stampDate() {
  Headers headers = request_->headers().value_or(Headers{});
  headers["Date"] = httpDate(platform::Clock::current()->now());
  request_->setHeaders(std::move(headers));
}

void DataRequest::send(std::function<Delivery(const platform::HTTPResponse&)> read, ErrorCallback error) {
  stampDate();
  auto fail = [error](DosselError failure) {
    if (error) error(std::move(failure));
  };
  auto urlRequest = request_->asURLRequest();
  if (!urlRequest) {
    platform::DispatchQueue::main().async([fail, failure = mapped(urlRequest.error())] { fail(failure); });
    return;
  }
  // The answer is checked and read where it arrives; the main queue gets the outcome only.
  platform::HTTPClient::shared().send(
      std::move(*urlRequest), platform::DispatchQueue::global(),
      [self = shared_from_this(), read = std::move(read), fail](platform::HTTPResult result) {
        Delivery delivery;
        if (!result) {
          delivery = [fail, failure = mapped(result.error())] { fail(failure); };
        } else if (std::ranges::find(self->acceptableStatusCode_, result->statusCode) == self->acceptableStatusCode_.end()) {
          delivery = [fail, failure = DosselError::invalidStatusCode(result->statusCode)] { fail(failure); };
        } else {
          delivery = read(*result);
        }
        platform::DispatchQueue::main().async(std::move(delivery));
      });
}

void DataRequest::response(std::function<void()> success, ErrorCallback error) {
  send([success = std::move(success)](const platform::HTTPResponse&) -> Delivery {
    return [success] { if (success) success(); };
  }, std::move(error));
}

void DataRequest::responseData(std::function<void(std::optional<Data>)> success, ErrorCallback error) {
  send(
      [success = std::move(success)](const platform::HTTPResponse& response) -> Delivery {
        std::optional<Data> data;
        if (!response.body.empty()) data.emplace(response.body.begin(), response.body.end());
        return [success, data = std::move(data)] { if (success) success(data); };
      },
      std::move(error));
}

void DataRequest::responseJSON(std::function<void(nlohmann::json)> success, ErrorCallback error) {
  send(
      [success = std::move(success), error](const platform::HTTPResponse& response) -> Delivery {
        nlohmann::json json;  // null for an empty answer
        if (!response.body.empty()) {
          auto parsed = platform::parseAnswerJSON(response.body);
          if (!parsed) {
            return [error, why = std::move(parsed.error())] { if (error) error(DosselError::unknown(why)); };
          }
          json = std::move(*parsed);
        }
        return [success, json = std::move(json)] { if (success) success(json); };
      },
      std::move(error));
}

}  // namespace dossel
