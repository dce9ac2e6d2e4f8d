#pragma once
// A cover resolver for a scanner that hands the scanned tag to another
// application instead of showing a cover: it asks the platform what the tag
// stands for, fills its address template (the callback) with the tag's code
// and the paired thing's values, opens the address through the application's
// link opener, and tells its delegate that it is done or that the scan
// failed. It never delivers a cover.

#include "ombrix/Cover.h"
#include "platform/foundation/URITemplate.h"

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plexa {
class ScenarioError;
class ScenarioService;
class Scan;
class Thing;
}  // namespace plexa

namespace halvane {

class SimpleScanCoverResolverDelegate {
 public:
  virtual ~SimpleScanCoverResolverDelegate() = default;
  // A resolution started for the tag code. The resolver does not call it at
  // present; a delegate may use it to show that a hand-over is under way.
  virtual void simpleScanCoverResolverWillResolve(const std::string& /*vxcode*/) {}
  // The scan resolved, whether or not an address was opened.
  virtual void simpleScanCoverResolverDidFinish() = 0;
  // The scan failed; nothing was opened.
  virtual void simpleScanCoverResolverDidFail(const plexa::ScenarioError& with) = 0;
};

class SimpleScanCoverResolver : public ombrix::CoverResolver, public std::enable_shared_from_this<SimpleScanCoverResolver> {
 public:
  using Variables = std::map<std::string, std::string, std::less<>>;

  SimpleScanCoverResolver(platform::URITemplate callback, std::optional<std::string> description,
                          std::shared_ptr<plexa::ScenarioService> scenarioService);
  // From the template's text; a malformed template is refused.
  static std::expected<std::shared_ptr<SimpleScanCoverResolver>, platform::URITemplateError> init(
      std::string_view callbackTemplate, std::optional<std::string> description,
      std::shared_ptr<plexa::ScenarioService> scenarioService);

  const platform::URITemplate& callback() const { return callback_; }
  const std::optional<std::string>& description() const { return description_; }
  std::shared_ptr<SimpleScanCoverResolverDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SimpleScanCoverResolverDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::shared_ptr<plexa::ScenarioService>& scenarioService() const { return scenarioService_; }

  // Asks the scenario service about the tag; `completion` is never called.
  // An answer that arrives after the resolver is gone is dropped.
  void resolve(std::shared_ptr<const ombrix::Quorb> quorb, Completion completion) override;

  // "vxcode"; with a thing also "thing.id", "thing.name", "thing.uniqueId"
  // and "thing.image" (empty texts when it has none) and one
  // "thing.attributes.<key>" per attribute.
  static Variables templateVariables(const std::shared_ptr<plexa::Thing>& thing, const std::string& vxcode);

 private:
  void didResolve(const std::string& vxcode, const std::shared_ptr<plexa::Scan>& scan);

  platform::URITemplate callback_;
  std::optional<std::string> description_;
  std::weak_ptr<SimpleScanCoverResolverDelegate> delegate_;
  std::shared_ptr<plexa::ScenarioService> scenarioService_;
};

}  // namespace halvane
