#pragma once
// The bounds of every request the app's services send to the platform
// (GraphQL, the identity server, the event collector). Their answers are
// held in memory, so each is capped, decompressed bytes counted; and each
// request has an overall deadline besides its idle time-out, so that a
// server that trickles its answer cannot hold it open for ever. Downloads
// to files keep limits of their own.

#include "platform/net/HTTPMessage.h"

#include <chrono>
#include <cstddef>

namespace platform {

// 8 MiB: far above any answer the platform gives. A GraphQL answer is held
// as its text, its parsed value, its cache records and its typed items at
// once, about 27 bytes of memory for each byte of a long list of small
// items: at 8 MiB that stays under 300 MB.
inline constexpr std::size_t kDefaultServiceAnswerLimit = std::size_t{8} << 20;

struct ServiceRequestBounds {
  std::size_t maximumAnswerSize = kDefaultServiceAnswerLimit;
  std::chrono::milliseconds deadline = kDefaultRequestDeadline;
};

// The bounds in force for the whole process.
ServiceRequestBounds serviceRequestBounds();
void setServiceRequestBounds(ServiceRequestBounds bounds);
// Gives the request the answer cap and the deadline in force.
void applyServiceRequestBounds(HTTPRequest& request);

}  // namespace platform
