/*
 * Implements the resolver's hand-over: `init` parses the callback template, `resolve` asks the
 * scenario service about the tag's code, and the answer reaches `didResolve` through a weak
 * reference to the resolver. `didResolve` either passes the scan's error to the delegate, or fills
 * the template through `templateVariables`, opens the result if it looks like an address, and
 * reports completion. The delegate is held weakly and looked up at each report, so a delegate that
 * is gone is simply not told.
 */
#include "modules/common/SimpleScanCoverResolver.h"

#include "platform/foundation/SystemLog.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Application.h"
#include "services/scan/Scan.h"
#include "services/scan/ScenarioService.h"
#include "services/thing/Thing.h"

#include <algorithm>

namespace halvane {

SimpleScanCoverResolver::SimpleScanCoverResolver(platform::URITemplate callback, std::optional<std::string> description,
                                                 std::shared_ptr<plexa::ScenarioService> scenarioService)
    : callback_(std::move(callback)), description_(std::move(description)), scenarioService_(std::move(scenarioService)) {}

std::expected<std::shared_ptr<SimpleScanCoverResolver>, platform::URITemplateError> SimpleScanCoverResolver::init(
    std::string_view callbackTemplate, std::optional<std::string> description,
    std::shared_ptr<plexa::ScenarioService> scenarioService) {
  auto callback = platform::URITemplate::parse(callbackTemplate);
  // A malformed template yields its parse error and no resolver is built.
  if (!callback) return std::unexpected(callback.error());
  return std::make_shared<SimpleScanCoverResolver>(std::move(*callback), std::move(description), std::move(scenarioService));
}

void SimpleScanCoverResolver::resolve(std::shared_ptr<const ombrix::Quorb> quorb, Completion /*completion*/) {
  // Without a tag or a service nothing is asked, and the delegate hears nothing either.
  if (!quorb || !scenarioService_) return;
  std::weak_ptr<SimpleScanCoverResolver> weakSelf = weak_from_this();
  scenarioService_->matchingScenario(quorb->vxcode(), plexa::ScenarioResponseOptions::all,
                                     [weakSelf, quorb](std::shared_ptr<plexa::Scan> scan) {
                                       // The tag is held by the callback so its code can still be
                                       // read when the answer arrives.
                                       if (auto self = weakSelf.lock()) self->didResolve(quorb->vxcode(), scan);
                                     });
}

void SimpleScanCoverResolver::didResolve(const std::string& vxcode, const std::shared_ptr<plexa::Scan>& scan) {
  if (!scan) {
    platform::SystemLog::error("The scenario service answered without a scan");
    return;
  }
  if (scan->error()) {
    // A failed scan reports the error instead of finishing, and opens nothing.
    if (auto delegate = delegate_.lock()) delegate->simpleScanCoverResolverDidFail(*scan->error());
    return;
  }
  // Expansion can fail and yield no text; the address is then skipped, but the delegate is still
  // told the scan finished.
  const auto address = callback_.expand(templateVariables(scan->thing(), vxcode));
  // An address is a text with a scheme and no blank; the opener decides
  // which schemes it opens (http, https, mail, telephone, the app's own).
  if (address && platform::schemeLength(*address) > 0 &&
      std::none_of(address->begin(), address->end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; })) {
    platform::Application::shared().open(*address);
  }
  // Finishing is reported whether or not an address was opened.
  if (auto delegate = delegate_.lock()) delegate->simpleScanCoverResolverDidFinish();
}

SimpleScanCoverResolver::Variables SimpleScanCoverResolver::templateVariables(const std::shared_ptr<plexa::Thing>& thing,
                                                                              const std::string& vxcode) {
  // The tag code is always present, so a template that uses only it works even when no thing is
  // paired.
  Variables variables{{"vxcode", vxcode}};
  if (!thing) return variables;
  variables.emplace("thing.id", thing->id());
  variables.emplace("thing.name", thing->name().value());
  variables.emplace("thing.uniqueId", thing->uniqueId() ? thing->uniqueId()->value() : std::string());
  variables.emplace("thing.image", thing->image() ? thing->image()->value() : std::string());
  if (thing->attributes()) {
    // Each attribute's key is prefixed, so it can never collide with the fixed names above.
    for (const auto& [key, value] : *thing->attributes()) variables.emplace("thing.attributes." + key, value.value());
  }
  return variables;
}

}  // namespace halvane
