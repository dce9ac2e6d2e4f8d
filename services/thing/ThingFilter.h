#pragma once
// The criteria of a list of things or of thing shapes: optional comparisons
// on a thing's id, name, tag code, unique id, external id, workspace,
// attributes, labels, authors and dates, and lists of sub-filters joined by
// conjunction or disjunction. The platform evaluates them; a filter converts
// to the thing query's filter input (`queryFilter`), to the thing-shape
// query's (`toApiThingShapeFilter`), and to and from JSON.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "services/common/Date.h"
#include "services/common/Error.h"

namespace plexa::ThingAPI {
class ThingFilter;
class ThingShapeFilter;
class MetadataFilter;
} // namespace plexa::ThingAPI

// The 53 criteria, in the order of the full initializer: X(kind, type,
// member, JSON and server key, input getter, input setter). The kind says how
// the criterion reaches the thing filter input: `plain` always (its value or
// null), `metadata` when it has a value, `nested` (the sub-filter lists) when
// it has a value, `unsent` never.
#define PLEXA_THING_FILTER_CRITERIA(X)                                                                   \
    X(nested, Filters, and_, "AND", and_, setAnd)                                                        \
    X(nested, Filters, or_, "OR", or_, setOr)                                                            \
    X(plain, Text, id, "id", id, setId)                                                                  \
    X(plain, Texts, id_in, "id_in", idIn, setIdIn)                                                       \
    X(plain, Text, name, "name", name, setName)                                                          \
    X(plain, Text, name_eq_insensitive, "name_eq_insensitive", nameEqInsensitive, setNameEqInsensitive)  \
    X(plain, Text, name_ne, "name_ne", nameNe, setNameNe)                                                \
    X(plain, Text, name_like, "name_like", nameLike, setNameLike)                                        \
    X(plain, Text, vxcode, "vxcode", vxcode, setVxcode)                                                  \
    X(plain, Text, vxcode_ne, "vxcode_ne", vxcodeNe, setVxcodeNe)                                        \
    X(plain, Text, vxcode_like, "vxcode_like", vxcodeLike, setVxcodeLike)                                \
    X(plain, Bool, vxcode_exists, "vxcode_exists", vxcodeExists, setVxcodeExists)                        \
    X(plain, Text, uniqueId, "uniqueId", uniqueId, setUniqueId)                                          \
    X(plain, Text, uniqueId_eq_insensitive, "uniqueId_eq_insensitive", uniqueIdEqInsensitive,            \
      setUniqueIdEqInsensitive)                                                                          \
    X(plain, Text, uniqueId_ne, "uniqueId_ne", uniqueIdNe, setUniqueIdNe)                                \
    X(plain, Text, uniqueId_like, "uniqueId_like", uniqueIdLike, setUniqueIdLike)                        \
    X(plain, Text, workspace, "workspace", workspace, setWorkspace)                                      \
    X(metadata, Metadata, metadata, "metadata", metadata, setMetadata)                                   \
    X(metadata, Metadata, metadata_eq_insensitive, "metadata_eq_insensitive", metadataEqInsensitive,     \
      setMetadataEqInsensitive)                                                                          \
    X(metadata, Metadata, metadata_ne, "metadata_ne", metadataNe, setMetadataNe)                         \
    X(metadata, Metadata, metadata_like, "metadata_like", metadataLike, setMetadataLike)                 \
    X(metadata, Metadata, metadata_lt, "metadata_lt", metadataLt, setMetadataLt)                         \
    X(metadata, Metadata, metadata_lte, "metadata_lte", metadataLte, setMetadataLte)                     \
    X(metadata, Metadata, metadata_gt, "metadata_gt", metadataGt, setMetadataGt)                         \
    X(metadata, Metadata, metadata_gte, "metadata_gte", metadataGte, setMetadataGte)                     \
    X(plain, Texts, labels_in, "labels_in", labelsIn, setLabelsIn)                                       \
    X(plain, Texts, labels_nin, "labels_nin", labelsNin, setLabelsNin)                                   \
    X(plain, Texts, labels_all, "labels_all", labelsAll, setLabelsAll)                                   \
    X(plain, Text, createdBy, "createdBy", createdBy, setCreatedBy)                                      \
    X(plain, DateTime, creationDate, "creationDate", creationDate, setCreationDate)                      \
    X(plain, DateTime, creationDate_lt, "creationDate_lt", creationDateLt, setCreationDateLt)            \
    X(plain, DateTime, creationDate_lte, "creationDate_lte", creationDateLte, setCreationDateLte)        \
    X(plain, DateTime, creationDate_gt, "creationDate_gt", creationDateGt, setCreationDateGt)            \
    X(plain, DateTime, creationDate_gte, "creationDate_gte", creationDateGte, setCreationDateGte)        \
    X(plain, Text, lastUpdatedBy, "lastUpdatedBy", lastUpdatedBy, setLastUpdatedBy)                      \
    X(plain, DateTime, lastUpdateDate, "lastUpdateDate", lastUpdateDate, setLastUpdateDate)              \
    X(plain, DateTime, lastUpdateDate_lt, "lastUpdateDate_lt", lastUpdateDateLt, setLastUpdateDateLt)    \
    X(plain, DateTime, lastUpdateDate_lte, "lastUpdateDate_lte", lastUpdateDateLte, setLastUpdateDateLte) \
    X(plain, DateTime, lastUpdateDate_gt, "lastUpdateDate_gt", lastUpdateDateGt, setLastUpdateDateGt)    \
    X(plain, DateTime, lastUpdateDate_gte, "lastUpdateDate_gte", lastUpdateDateGte, setLastUpdateDateGte) \
    X(plain, Text, lastPairedBy, "lastPairedBy", lastPairedBy, setLastPairedBy)                          \
    X(plain, DateTime, lastPairDate, "lastPairDate", lastPairDate, setLastPairDate)                      \
    X(plain, DateTime, lastPairDate_lt, "lastPairDate_lt", lastPairDateLt, setLastPairDateLt)            \
    X(plain, DateTime, lastPairDate_lte, "lastPairDate_lte", lastPairDateLte, setLastPairDateLte)        \
    X(plain, DateTime, lastPairDate_gt, "lastPairDate_gt", lastPairDateGt, setLastPairDateGt)            \
    X(plain, DateTime, lastPairDate_gte, "lastPairDate_gte", lastPairDateGte, setLastPairDateGte)        \
    X(plain, Text, lastUnpairedBy, "lastUnpairedBy", lastUnpairedBy, setLastUnpairedBy)                  \
    X(plain, DateTime, lastUnpairDate, "lastUnpairDate", lastUnpairDate, setLastUnpairDate)              \
    X(plain, DateTime, lastUnpairDate_lt, "lastUnpairDate_lt", lastUnpairDateLt, setLastUnpairDateLt)    \
    X(plain, DateTime, lastUnpairDate_lte, "lastUnpairDate_lte", lastUnpairDateLte, setLastUnpairDateLte) \
    X(plain, DateTime, lastUnpairDate_gt, "lastUnpairDate_gt", lastUnpairDateGt, setLastUnpairDateGt)    \
    X(plain, DateTime, lastUnpairDate_gte, "lastUnpairDate_gte", lastUnpairDateGte, setLastUnpairDateGte) \
    X(unsent, Text, externalId_like, "externalId_like", _, _)

namespace plexa {

class ThingFilter {
public:
    // A constraint on one attribute: its key, the language of a localized
    // value (none: any), and the value compared with.
    class MetadataFilter {
    public:
        using QueryFilter = ThingAPI::MetadataFilter;

        MetadataFilter(std::string key, std::optional<std::string> language, std::string value)
            : key_(std::move(key)), language_(std::move(language)), value_(std::move(value))
        {
        }
        // From an input that `queryFilter` produced; a "key" or "value" that is
        // not text reads as the empty text.
        explicit MetadataFilter(const ThingAPI::MetadataFilter& queryFilter);

        const std::string& key() const { return key_; }
        const std::optional<std::string>& language() const { return language_; }
        const std::string& value() const { return value_; }

        // Key, value, and the language or null.
        ThingAPI::MetadataFilter queryFilter() const;

        // {"key", "language" (when there is one), "value"}
        nlohmann::json toJSON() const;
        static std::expected<MetadataFilter, DecodingError> fromJSON(const nlohmann::json& json);

        friend bool operator==(const MetadataFilter&, const MetadataFilter&) = default;

    private:
        std::string key_;
        std::optional<std::string> language_;
        std::string value_;
    };

    using QueryFilter = ThingAPI::ThingFilter;
    using Text = std::string;
    using Texts = std::vector<std::string>;
    using Bool = bool;
    using DateTime = TimePoint;
    using Metadata = MetadataFilter;
    using Filters = std::vector<ThingFilter>;

    // How the JSON form writes and reads date-times: the platform's date text
    // unless the caller gives its own.
    struct DateForm {
        std::function<nlohmann::json(TimePoint)> encode;
        std::function<std::expected<TimePoint, DecodingError>(const nlohmann::json&)> decode;
        static DateForm platform();
    };

    // Sub-filters nested deeper than this in a decoded JSON form are refused.
    static constexpr int maximumNesting = 32;

    // Every criterion by name, each optional; designated initializers name
    // the ones given: ThingFilter({.vxcode_exists = true}).
    struct Criteria {
#define PLEXA_THING_FILTER_MEMBER(kind, type, member, key, get, set) std::optional<type> member{};
        PLEXA_THING_FILTER_CRITERIA(PLEXA_THING_FILTER_MEMBER)
#undef PLEXA_THING_FILTER_MEMBER
        friend bool operator==(const Criteria&, const Criteria&) = default;
    };

    ThingFilter() = default;
    explicit ThingFilter(Criteria criteria) : criteria_(std::move(criteria)) {}
    // The filter that joins `and_` by conjunction and has no other criterion.
    explicit ThingFilter(std::optional<std::vector<ThingFilter>> and_);
    // Rebuilt from an input that `queryFilter` produced (externalId_like is
    // lost). A field outside that contract leaves its criterion empty.
    explicit ThingFilter(const ThingAPI::ThingFilter& queryFilter);

    // The filter whose only criterion is name_like, `text` exactly.
    static ThingFilter filter(const std::string& text);

#define PLEXA_THING_FILTER_GETTER(kind, type, member, key, get, set) \
    const std::optional<type>& member() const { return criteria_.member; }
    PLEXA_THING_FILTER_CRITERIA(PLEXA_THING_FILTER_GETTER)
#undef PLEXA_THING_FILTER_GETTER
    const Criteria& criteria() const { return criteria_; }

    // The search text, the one criterion that may change after building.
    void setName_like(std::optional<std::string> text) { criteria_.name_like = std::move(text); }
    const std::optional<std::string>& searchText() const { return criteria_.name_like; }
    // Whether name_like has a value, the empty text included.
    bool isSearchFilter() const { return criteria_.name_like.has_value(); }

    // The 42 plain criteria as values or nulls, the metadata criteria and
    // the sub-filter lists when they have a value; externalId_like is not sent.
    ThingAPI::ThingFilter queryFilter() const;
    // The sub-filter lists when they have a value, and always externalIdLike,
    // workspace, nameLike, metadata and labelsIn (value or null).
    ThingAPI::ThingShapeFilter toApiThingShapeFilter() const;

    // One member per criterion that has a value, under its key.
    nlohmann::json toJSON(const DateForm& dates = DateForm::platform()) const;
    // Reads each key when its member is there and not null; a member of the
    // wrong type, a metadata object without "key" or "value", or sub-filters
    // nested deeper than maximumNesting fail the whole decoding.
    static std::expected<ThingFilter, DecodingError> fromJSON(const nlohmann::json& json,
                                                              const DateForm& dates = DateForm::platform());

    friend bool operator==(const ThingFilter&, const ThingFilter&) = default;

private:
    static std::expected<ThingFilter, DecodingError> fromJSON(const nlohmann::json& json, const DateForm& dates,
                                                              int depth);

    Criteria criteria_;
};

} // namespace plexa
