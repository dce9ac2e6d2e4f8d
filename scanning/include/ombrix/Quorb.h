#pragma once
// Detected tags. The scanner view and the state machines pass lists of Tag;
// every element the scanner view makes is a Quorb.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ombrix {

class Tag {
 public:
  virtual ~Tag() = default;
};

// One decoded tag of one frame; immutable. The id is the engine's id within
// that frame only.
class Quorb : public Tag {
 public:
  Quorb(std::intptr_t id, std::string vxcode, std::vector<double> homography, std::vector<double> homographyInView)
      : id_(id), vxcode_(std::move(vxcode)), homography_(std::move(homography)), homographyInView_(std::move(homographyInView)) {}

  // The 9-character code.
  const std::string& vxcode() const { return vxcode_; }
  // Row-major 3x3: tag plane to the unit square over the frame.
  const std::vector<double>& homography() const { return homography_; }
  // Row-major 3x3: tag plane to the unit square over the scanner view.
  const std::vector<double>& homographyInView() const { return homographyInView_; }

 private:
  std::intptr_t id_;
  std::string vxcode_;
  std::vector<double> homography_;
  std::vector<double> homographyInView_;
};

using TagList = std::vector<std::shared_ptr<Tag>>;

}  // namespace ombrix
