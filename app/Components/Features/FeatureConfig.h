#pragma once
// The feature registry: one factory per feature case, each building the
// feature's screen from the app's storyboards (or in code), with the
// feature's parameters and the Plexa facade's services set on it. Factories
// may be replaced at any time; callers name only the feature. Main thread.

#include <functional>
#include <memory>
#include <unordered_map>

#include "Components/Features/Feature.h"

namespace platform {
class NavigationController;
class ViewController;
}  // namespace platform

namespace halvane {

class FeatureConfig {
 public:
  using Factory = std::function<std::shared_ptr<platform::ViewController>(const Feature&)>;
  // At most one factory per case, since features compare by case.
  using Config = std::unordered_map<Feature, Factory>;

  // The eleven default factories, in the order servicebook, folder,
  // formPreview, form, document, sniper, thing, things, thingShapes,
  // pairing, scanner. The pairing factory builds through this registry's
  // things factory and holds the registry weakly.
  FeatureConfig();
  virtual ~FeatureConfig();
  FeatureConfig(const FeatureConfig&) = delete;
  FeatureConfig& operator=(const FeatureConfig&) = delete;

  // The process-wide registry, made on first use (once, whatever the
  // thread); replaceable.
  static std::shared_ptr<FeatureConfig> shared();
  static void setShared(std::shared_ptr<FeatureConfig> registry);

  virtual const Config& config() const { return config_; }
  virtual void setConfig(Config config) { config_ = std::move(config); }
  // Stores the factory under the feature's case (the payload plays no
  // part), replacing an earlier one; returns the registry for chaining.
  virtual FeatureConfig& register_(const Feature& feature, Factory factory);
  // The factory's screen for the feature; nothing when no factory is held
  // for its case or the factory builds none (the journal then says why).
  virtual std::shared_ptr<platform::ViewController> viewController(const Feature& feature);

 private:
  void registerDefaults();

  Config config_;
  // What the pairing factory holds: expires with the registry.
  std::shared_ptr<FeatureConfig*> self_;
};

// Pushes the feature's screen from the shared registry on `navigation`; a
// navigation screen with children gives way to its first child. Nothing is
// pushed, and nothing returned, when there is no screen.
std::shared_ptr<platform::ViewController> pushFeature(platform::NavigationController& navigation, const Feature& feature,
                                                      bool animated);
// Presents the feature's screen from the shared registry modally from
// `presenter`, animated, with `completion`; nothing is presented, the
// completion not called and nothing returned when there is no screen.
std::shared_ptr<platform::ViewController> presentFeature(platform::ViewController& presenter, const Feature& feature,
                                                         std::function<void()> completion = {});

}  // namespace halvane
