#pragma once
// The bounds of every request the app's services send.
//
// Requests whose answer is held in memory (GraphQL, the identity server, the
// event collector) get an answer cap, decompressed bytes counted, and an
// overall deadline besides their idle time-out, so that a server that
// trickles its answer cannot hold it open for ever. Every other request sent
// with HTTPClient::send (web pages, pictures, the avatar) holds its answer in
// memory too, under a cap of its own: it gets the deadline unless it names
// one.
//
// Downloads to files and uploads may rightly take longer than any deadline
// on a slow link: they have none, and end only when data stops moving (the
// idle time-out) or crawls below a floor for a whole window. A download to a
// file stops at a cap of its own, on the bytes written to the file. An
// upload's answer is held in memory, so it keeps the answer cap.

#include "platform/net/HTTPMessage.h"

#include <chrono>
#include <cstddef>

namespace platform {

// 8 MiB: far above any answer the platform gives. A GraphQL answer is held
// as its text, its parsed value, its cache records and its typed items at
// once, about 27 bytes of memory for each byte of a long list of small
// items: at 8 MiB that stays under 300 MB.
inline constexpr std::size_t kDefaultServiceAnswerLimit = std::size_t{8} << 20;
// 1 GiB: far above any file the platform serves (covers, tag pictures,
// documents).
inline constexpr std::size_t kDefaultFileDownloadLimit = std::size_t{1} << 30;

struct ServiceRequestBounds {
  std::size_t maximumAnswerSize = kDefaultServiceAnswerLimit;
  // Requests whose answer is held in memory only (every HTTPClient::send).
  std::chrono::milliseconds deadline = kDefaultRequestDeadline;
  // Every service request: no data for this long ends it.
  std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
  // Downloads to files and uploads: under 512 bytes a second for a minute
  // ends them, half the slowest link they are expected to finish on.
  LowSpeedFloor lowSpeedFloor{512, std::chrono::seconds(60)};
  // Downloads to files: the most bytes written to the file, decompressed
  // bytes counted.
  std::size_t maximumDownloadSize = kDefaultFileDownloadLimit;
};

// The bounds in force for the whole process.
ServiceRequestBounds serviceRequestBounds();
void setServiceRequestBounds(ServiceRequestBounds bounds);
// Gives a request whose answer is held in memory the answer cap, the
// deadline and the idle time-out in force.
void applyServiceRequestBounds(HTTPRequest& request);
// Gives a download to a file the idle time-out, the low-speed floor and the
// download cap in force, and no deadline.
void applyFileDownloadBounds(HTTPRequest& request);
// Gives an upload the answer cap, the idle time-out and the low-speed floor
// in force, and no deadline.
void applyUploadBounds(HTTPRequest& request);

}  // namespace platform
