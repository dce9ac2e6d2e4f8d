#pragma once
// The result of resolving one scanned tag code: the tag record, the paired
// thing, when it happened, what went wrong if anything, the cover's template
// and design addresses with their digests, its bindings and sources, and
// the bookkeeping of the local scan history. Scans are shared by reference.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URL.h"
#include "services/common/Date.h"
#include "services/common/Quorb.h"
#include "services/scan/ScenarioError.h"
#include "services/thing/Thing.h"

namespace plexa {

class ResultView;
class History;

class Scan {
public:
    // User id and event id start absent, fromCache false.
    Scan(Quorb quorb, std::optional<platform::URL> coverDesignUrl, std::optional<std::string> coverDesignMd5,
         std::optional<platform::URL> coverTemplateUrl, std::optional<std::string> coverTemplateMd5,
         std::optional<std::string> bindings, std::optional<std::string> coverSources, std::shared_ptr<Thing> thing,
         TimePoint date, std::optional<ScenarioError> error);
    virtual ~Scan() = default;

    static std::shared_ptr<Scan> init(Quorb quorb, std::optional<platform::URL> coverDesignUrl,
                                      std::optional<std::string> coverDesignMd5,
                                      std::optional<platform::URL> coverTemplateUrl,
                                      std::optional<std::string> coverTemplateMd5, std::optional<std::string> bindings,
                                      std::optional<std::string> coverSources, std::shared_ptr<Thing> thing, TimePoint date,
                                      std::optional<ScenarioError> error)
    {
        return std::make_shared<Scan>(std::move(quorb), std::move(coverDesignUrl), std::move(coverDesignMd5),
                                      std::move(coverTemplateUrl), std::move(coverTemplateMd5), std::move(bindings),
                                      std::move(coverSources), std::move(thing), date, std::move(error));
    }

    // The scan of a MatchingScenario result for the code asked for:
    // `matchingScenario` is the answer's data (a MatchingScenarioQuery::Data
    // view) or the request's error. Every outcome is a scan; failures are
    // in its error. The date is now.
    static std::shared_ptr<Scan> init(const std::string& vxcode,
                                      const std::expected<ResultView, ScenarioError>& matchingScenario);

    // From a scan history record, with its event id, user id and fromCache
    // set; none without a code or an update date.
    static std::shared_ptr<Scan> init(const History& history);

    const Quorb& quorb() const { return quorb_; }
    const std::shared_ptr<Thing>& thing() const { return thing_; }
    TimePoint date() const { return date_; }
    const std::optional<ScenarioError>& error() const { return error_; }
    const std::optional<platform::URL>& coverDesignUrl() const { return coverDesignUrl_; }
    const std::optional<std::string>& coverDesignMd5() const { return coverDesignMd5_; }
    const std::optional<platform::URL>& coverTemplateUrl() const { return coverTemplateUrl_; }
    const std::optional<std::string>& coverTemplateMd5() const { return coverTemplateMd5_; }
    // JSON texts.
    const std::optional<std::string>& bindings() const { return bindings_; }
    const std::optional<std::string>& coverSources() const { return coverSources_; }

    const std::optional<std::string>& userId() const { return userId_; }
    void setUserId(std::optional<std::string> userId) { userId_ = std::move(userId); }
    // The id of the scan's history record.
    const std::optional<std::string>& eventId() const { return eventId_; }
    void setEventId(std::optional<std::string> eventId) { eventId_ = std::move(eventId); }
    // Rebuilt from the history.
    bool fromCache() const { return fromCache_; }
    void setFromCache(bool fromCache) { fromCache_ = fromCache; }

    // Documents/quorbs/<eventId>.png; nothing without an event id.
    std::optional<std::filesystem::path> localQuorbImageURL() const;
    // The same as a "file://" URL text.
    std::optional<std::string> localQuorbImagePath() const;

    // Tag record, cover addresses and digests, bindings, sources and thing;
    // date, error and the history fields take no part.
    friend bool operator==(const Scan& a, const Scan& b);

private:
    Quorb quorb_;
    std::shared_ptr<Thing> thing_;
    TimePoint date_;
    std::optional<ScenarioError> error_;
    std::optional<platform::URL> coverDesignUrl_;
    std::optional<std::string> coverDesignMd5_;
    std::optional<platform::URL> coverTemplateUrl_;
    std::optional<std::string> coverTemplateMd5_;
    std::optional<std::string> bindings_;
    std::optional<std::string> coverSources_;
    std::optional<std::string> userId_;
    std::optional<std::string> eventId_;
    bool fromCache_ = false;
};

} // namespace plexa
