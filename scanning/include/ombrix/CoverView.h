#pragma once
// What a state machine drives: a view that shows covers identified by tag
// code. Every operation may be called from any thread and returns at once;
// its effect on the page comes later, on the main thread.

#include "ombrix/Cover.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ombrix {

class CoverView;

// Told what happens to covers. `hasCoverCreated` comes on the thread that
// created the cover; the others on the main thread.
class CoverViewInteractionDelegate {
 public:
  virtual ~CoverViewInteractionDelegate() = default;
  virtual void hasCoverCreated(CoverView& coverView, const std::string& forVxcode) = 0;
  virtual void hasCoverIitialized(CoverView& coverView, const std::string& forVxcode) = 0;
  virtual void hasCoverReady(CoverView& coverView, const std::string& forVxcode) = 0;
  virtual void didReceiveInteraction(CoverView& coverView, const std::string& action, const std::string& forVxcode) = 0;
};

// Told once, on the main thread, when the cover page has loaded.
class CoverViewStateDelegate {
 public:
  virtual ~CoverViewStateDelegate() = default;
  virtual void coverViewDidBecomeReady(CoverView& coverView) = 0;
};

class CoverView {
 public:
  virtual ~CoverView() = default;

  virtual bool isReady() const = 0;
  virtual std::weak_ptr<CoverViewStateDelegate> stateDelegate() const = 0;
  virtual void setStateDelegate(std::weak_ptr<CoverViewStateDelegate> delegate) = 0;
  virtual std::weak_ptr<CoverViewInteractionDelegate> interactionDelegate() const = 0;
  virtual void setInteractionDelegate(std::weak_ptr<CoverViewInteractionDelegate> delegate) = 0;

  virtual void set(platform::Rect defaultCoverGeometry) = 0;
  virtual void set(const std::string& loader) = 0;
  virtual void initCover(const CoverMode& mode, const std::string& forVxcode) = 0;
  virtual void removeCover(const std::string& withVxcode) = 0;
  virtual void set(const std::string& coverContent, const std::string& jsonOfDesign, const std::string& jsonOfBindings,
                   const std::string& jsonOfSources, const std::string& forVxcode) = 0;
  virtual void set(const CoverMode& cover, const std::string& forVxcode, std::int64_t transitionDuration) = 0;
  virtual void hide(const std::string& coverForVxcode) = 0;
  virtual void close(const std::string& coverForVxcode) = 0;
  virtual void closeAll() = 0;
};

}  // namespace ombrix
