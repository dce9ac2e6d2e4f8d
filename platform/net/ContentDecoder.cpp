#include "platform/net/ContentDecoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>
#include <zlib.h>

namespace platform::detail {

namespace {

// More codings than any server applies: each costs a decoder's memory.
constexpr std::size_t kMaxCodings = 5;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The two bytes that open a zlib stream ("deflate" as named), as zlib checks
// them; a bare deflate stream, which some servers send, opens otherwise.
bool opensZlibStream(std::string_view head) {
  const auto method = static_cast<unsigned char>(head[0]), flags = static_cast<unsigned char>(head[1]);
  return (method & 0x0f) == Z_DEFLATED && (method >> 4) + 8 <= MAX_WBITS && ((method << 8) | flags) % 31 == 0;
}

}  // namespace

struct ContentDecoder::Stage {
  enum class Coding { gzip, deflate };

  explicit Stage(Coding coding) : coding(coding) {}
  ~Stage() {
    if (initialised) ::inflateEnd(&stream);
  }

  Coding coding;
  z_stream stream{};
  bool initialised = false;
  bool began = false;  // a byte of its stream came
  bool ended = false;  // its stream reached its end
  std::string head;    // deflate: the stream's first two bytes until they tell its wrapping
  std::array<char, 16384> out{};
};

std::expected<std::unique_ptr<ContentDecoder>, std::string> ContentDecoder::forAnswer(const HTTPHeaders& headers) {
  std::vector<std::unique_ptr<Stage>> stages;
  // The content codings were applied first, then the transfer codings. No
  // transfer coding is asked for but chunked, which libcurl undoes; one sent
  // all the same is undone here like a content coding, never kept as the body.
  for (const bool transfer : {false, true}) {
    for (const auto& [name, value] : headers.fields()) {
      if (!equalsIgnoringCase(name, transfer ? "Transfer-Encoding" : "Content-Encoding")) continue;
      std::string_view items = value;
      for (;;) {
        const std::size_t comma = items.find(',');
        const std::string_view coding = trimmed(items.substr(0, comma));
        if (equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip"))
          stages.push_back(std::make_unique<Stage>(Stage::Coding::gzip));
        else if (equalsIgnoringCase(coding, "deflate"))
          stages.push_back(std::make_unique<Stage>(Stage::Coding::deflate));
        else if (!coding.empty() && !equalsIgnoringCase(coding, "identity") && !(transfer && equalsIgnoringCase(coding, "chunked")))
          return std::unexpected(std::string("the answer's ") + (transfer ? "transfer" : "content") + " coding \""
                                 + std::string(coding) + "\" cannot be decoded");
        if (stages.size() > kMaxCodings) return std::unexpected(std::string("the answer has too many codings"));
        if (comma == std::string_view::npos) break;
        items.remove_prefix(comma + 1);
      }
    }
  }
  if (stages.empty()) return nullptr;
  // The last coding applied is the first undone.
  std::ranges::reverse(stages);
  return std::unique_ptr<ContentDecoder>(new ContentDecoder(std::move(stages)));
}

ContentDecoder::ContentDecoder(std::vector<std::unique_ptr<Stage>> stages) : stages_(std::move(stages)) {}

ContentDecoder::~ContentDecoder() = default;

ContentDecoder::Fed ContentDecoder::feed(std::string_view bytes, const Sink& sink) { return feedStage(0, bytes, sink); }

bool ContentDecoder::ended() const {
  return std::ranges::all_of(stages_, [](const auto& stage) { return stage->began && stage->ended; });
}

ContentDecoder::Fed ContentDecoder::feedStage(std::size_t index, std::string_view bytes, const Sink& sink) {
  if (index == stages_.size()) return sink(bytes) ? Fed::taken : Fed::stopped;
  Stage& stage = *stages_[index];
  if (bytes.empty() || (stage.ended && stage.coding == Stage::Coding::deflate)) return Fed::taken;
  stage.began = true;
  if (!stage.initialised) {
    int windowBits = MAX_WBITS + 32;  // gzip, and a zlib stream sent as gzip
    if (stage.coding == Stage::Coding::deflate) {
      const std::size_t taken = std::min(bytes.size(), 2 - stage.head.size());
      stage.head.append(bytes.substr(0, taken));
      bytes.remove_prefix(taken);
      if (stage.head.size() < 2) return Fed::taken;
      windowBits = opensZlibStream(stage.head) ? MAX_WBITS : -MAX_WBITS;
    }
    if (::inflateInit2(&stage.stream, windowBits) != Z_OK) return Fed::badData;
    stage.initialised = true;
    if (!stage.head.empty()) {
      const std::string head = std::exchange(stage.head, {});
      if (const Fed fed = feedStage(index, head, sink); fed != Fed::taken) return fed;
    }
  }
  z_stream& stream = stage.stream;
  while (!bytes.empty()) {
    if (stage.ended) {
      if (stage.coding == Stage::Coding::deflate) break;
      // The next member of a gzip body: it too must reach its end.
      if (::inflateReset(&stream) != Z_OK) return Fed::badData;
      stage.ended = false;
    }
    const std::size_t piece = std::min<std::size_t>(bytes.size(), UINT_MAX);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(piece);
    for (;;) {
      stream.next_out = reinterpret_cast<Bytef*>(stage.out.data());
      stream.avail_out = static_cast<uInt>(stage.out.size());
      const int result = ::inflate(&stream, Z_NO_FLUSH);
      const std::size_t produced = stage.out.size() - stream.avail_out;
      if (produced > 0) {
        if (const Fed fed = feedStage(index + 1, std::string_view(stage.out.data(), produced), sink); fed != Fed::taken) return fed;
      }
      if (result == Z_STREAM_END) {
        stage.ended = true;
        break;
      }
      if (result != Z_OK && result != Z_BUF_ERROR) return Fed::badData;
      if (stream.avail_out != 0) break;  // all its input taken, all its output passed on
    }
    bytes.remove_prefix(piece - stream.avail_in);
  }
  return Fed::taken;
}

}  // namespace platform::detail
