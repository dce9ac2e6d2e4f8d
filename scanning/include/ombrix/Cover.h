#pragma once
// Covers and where they go: the content of a cover page, how a cover is
// placed, and the resolver that supplies a tag's cover.

#include "ombrix/Quorb.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace ombrix {

// The longest cover file (a template or a design) read from disk: 16 MiB,
// far above any cover page, far below what would strain memory.
inline constexpr std::uintmax_t kMaxCoverFileBytes = std::uintmax_t{16} << 20;

// The four texts of a cover page; immutable once built.
class Cover {
 public:
  Cover(std::string withTemplateHTML, std::string jsonDesign, std::string jsonBindings, std::string jsonSources)
      : templateHTML_(std::move(withTemplateHTML)),
        jsonDesign_(std::move(jsonDesign)),
        jsonBindings_(std::move(jsonBindings)),
        jsonSources_(std::move(jsonSources)) {}

  const std::string& templateHTML() const { return templateHTML_; }
  const std::string& jsonDesign() const { return jsonDesign_; }
  const std::string& jsonBindings() const { return jsonBindings_; }
  const std::string& jsonSources() const { return jsonSources_; }

 private:
  std::string templateHTML_;
  std::string jsonDesign_;
  std::string jsonBindings_;
  std::string jsonSources_;
};

// On a tag: its row-major 3x3 homography in view coordinates.
struct OnQuorb {
  std::vector<double> withHomography;
  friend bool operator==(const OnQuorb&, const OnQuorb&) = default;
};

// Parked: the share of the view the cover takes.
struct InSplash {
  double withProportion = 0;
  friend bool operator==(const InSplash&, const InSplash&) = default;
};

using CoverMode = std::variant<OnQuorb, InSplash>;

// Supplies the cover of a tag. The completion gets the cover, or nullptr for
// none; it may be called on any thread, at once or later.
class CoverResolver {
 public:
  using Completion = std::function<void(std::shared_ptr<const Cover>)>;
  virtual ~CoverResolver() = default;
  virtual void resolve(std::shared_ptr<const Quorb> quorb, Completion completion) = 0;
};

}  // namespace ombrix
