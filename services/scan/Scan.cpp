/*
 * Builds scans from a MatchingScenario answer and compares them. init walks the answer's required
 * parts in a fixed order and turns the first missing part into a scan carrying a deserialization
 * error. A missing cover template or design becomes its own ScenarioError, and a complete answer
 * becomes a scan with both cover files, canonical JSON texts of the bindings and sources, and the
 * thing. Every scan it builds is dated now. The local tag picture path comes from the event id
 * under the documents folder.
 */
#include "services/scan/Scan.h"

#include "platform/foundation/Sandbox.h"
#include "services/api/ScenarioAPI.h"

namespace plexa {

namespace {

// The array form of a JSON value (an empty list for anything else) as
// compact text; object keys come out in sorted order, so equal values give
// equal texts. "[]" when the value cannot be written as UTF-8 JSON.
std::string arrayText(const std::shared_ptr<JSON>& value)
{
    try {
        // For example, an array holding {"b":1,"a":2} gives [{"a":2,"b":1}]. Canonical text
        // matters because operator== compares bindings and sources as text after a history round
        // trip.
        return nlohmann::json(value && value->array() ? *value->array() : JSON::Array{}).dump();
    } catch (const nlohmann::json::exception&) {
        return "[]";
    }
}

// The tag picture's address asking for PNG: "&format=png" after an
// existing query, else "?format=png". Nothing for a link that is not http or https.
std::optional<std::string> pictureAddress(const std::string& href)
{
    const auto link = platform::URL::parse(href);
    if (!link) return std::nullopt;
    // For example, a link with no query gains "?format=png", while one with the query id=1 gains
    // "&format=png".
    const auto png = platform::URL::parse(link->absoluteString() + (link->hasQuery() ? "&format=png" : "?format=png"));
    return png ? std::optional(png->absoluteString()) : std::nullopt;
}

struct CoverFile {
    platform::URL url;
    std::string md5;
};

// The node of a cover edge, when it has one with an http or https link.
template <class Edge>
std::expected<std::optional<CoverFile>, DecodingError> coverFile(const Required<Edge>& edge)
{
    // Errors of required parts pass through so init reports them as malformed. An absent node or
    // an href that does not parse gives no file, which init reports as a missing template or
    // design.
    if (!edge) return std::unexpected(edge.error());
    const auto node = edge->node();
    if (!node) return std::nullopt;
    auto link = node->link();
    if (!link) return std::unexpected(link.error());
    auto href = link->href();
    if (!href) return std::unexpected(href.error());
    auto md5 = node->md5();
    if (!md5) return std::unexpected(md5.error());
    auto url = platform::URL::parse(*href);
    if (!url) return std::nullopt;
    return CoverFile{std::move(*url), std::move(*md5)};
}

} // namespace

Scan::Scan(Quorb quorb, std::optional<platform::URL> coverDesignUrl, std::optional<std::string> coverDesignMd5,
           std::optional<platform::URL> coverTemplateUrl, std::optional<std::string> coverTemplateMd5,
           std::optional<std::string> bindings, std::optional<std::string> coverSources, std::shared_ptr<Thing> thing,
           TimePoint date, std::optional<ScenarioError> error)
    : quorb_(std::move(quorb)), thing_(std::move(thing)), date_(date), error_(std::move(error)),
      coverDesignUrl_(std::move(coverDesignUrl)), coverDesignMd5_(std::move(coverDesignMd5)),
      coverTemplateUrl_(std::move(coverTemplateUrl)), coverTemplateMd5_(std::move(coverTemplateMd5)),
      bindings_(std::move(bindings)), coverSources_(std::move(coverSources))
{
}

std::shared_ptr<Scan> Scan::init(const std::string& vxcode, const std::expected<ResultView, ScenarioError>& matchingScenario)
{
    const auto now = std::chrono::system_clock::now();
    const auto failed = [&](Quorb quorb, ScenarioError error) {
        return init(std::move(quorb), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    nullptr, now, std::move(error));
    };
    // Carries only the code, so failures before the tag is decoded still name the scanned code.
    const Quorb bare(vxcode);
    if (!matchingScenario) return failed(bare, matchingScenario.error());
    // A required part missing from the answer makes it a failed answer.
    const auto malformed = [&](const DecodingError& error) {
        return failed(bare, ScenarioError::server(ServerError::deserialization(std::make_shared<DecodingError>(error))));
    };

    const MatchingScenarioQuery::Data data{ResultMap(matchingScenario->resultFields())};
    const auto answer = data.matchingScenario();
    // Data without a matchingScenario answer is reported as an empty response.
    if (!answer) return failed(bare, ScenarioError::server(ServerError(ServerError::ServerErrorStatus::emptyResponse)));

    auto tag = answer->quorb();
    if (!tag) return malformed(tag.error());
    auto image = tag->image();
    if (!image) return malformed(image.error());
    auto href = image->href();
    if (!href) return malformed(href.error());
    // A picture href that does not parse leaves the picture address empty instead of failing the
    // scan.
    Quorb quorb(vxcode, pictureAddress(*href), tag->externalId());

    std::shared_ptr<Thing> thing;
    if (const auto view = answer->thing()) {
        auto converted = Thing::init(*view);
        // An absent thing is allowed, but one that fails to decode makes the whole scan malformed.
        if (!converted) return malformed(converted.error());
        thing = std::move(*converted);
    }

    auto scenario = answer->scenario();
    if (!scenario) return malformed(scenario.error());
    auto parameters = scenario->parameters();
    if (!parameters) return malformed(parameters.error());
    auto coverTemplate = coverFile(parameters->coverTemplate());
    if (!coverTemplate) return malformed(coverTemplate.error());
    // The template is checked before the design, so an answer missing both reports
    // noCoverTemplate. These failures keep the decoded tag.
    if (!*coverTemplate) return failed(std::move(quorb), ScenarioError::noCoverTemplate());
    auto coverDesign = coverFile(parameters->coverDesign());
    if (!coverDesign) return malformed(coverDesign.error());
    if (!*coverDesign) return failed(std::move(quorb), ScenarioError::noCoverDesign());

    // Sources and bindings are decoded only after both cover files are found, so a missing cover
    // is reported ahead of their errors.
    auto sources = answer->coverSources();
    if (!sources) return malformed(sources.error());
    auto bindings = parameters->bindings();
    if (!bindings) return malformed(bindings.error());

    return init(std::move(quorb), (*coverDesign)->url, (*coverDesign)->md5, (*coverTemplate)->url, (*coverTemplate)->md5,
                arrayText(*bindings), arrayText(*sources), std::move(thing), now, std::nullopt);
}

std::optional<std::filesystem::path> Scan::localQuorbImageURL() const
{
    if (!eventId_) return std::nullopt;
    const auto documents = platform::Sandbox::documents();
    std::error_code error;
    // The path is given only when the documents folder exists; neither the quorbs folder nor the
    // file is checked.
    if (!std::filesystem::is_directory(documents, error)) return std::nullopt;
    return documents / "quorbs" / (*eventId_ + ".png");
}

std::optional<std::string> Scan::localQuorbImagePath() const
{
    const auto url = localQuorbImageURL();
    if (!url) return std::nullopt;
    const auto encoded = platform::percentEncodedPath(url->string());
    return encoded ? std::optional("file://" + *encoded) : std::nullopt;
}

bool operator==(const Scan& a, const Scan& b)
{
    // Two scans without a thing count as equal, while a scan with a thing never equals one
    // without.
    const bool sameThing = a.thing_ && b.thing_ ? *a.thing_ == *b.thing_ : !a.thing_ && !b.thing_;
    return a.quorb_ == b.quorb_ && a.coverDesignUrl_ == b.coverDesignUrl_ && a.coverDesignMd5_ == b.coverDesignMd5_
        && a.coverTemplateUrl_ == b.coverTemplateUrl_ && a.coverTemplateMd5_ == b.coverTemplateMd5_
        && a.bindings_ == b.bindings_ && a.coverSources_ == b.coverSources_ && sameThing;
}

} // namespace plexa
