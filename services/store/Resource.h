#pragma once
// A stored file of the platform's file store, and a page of them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "services/common/Date.h"
#include "services/common/Localized.h"
#include "services/store/File.h"

namespace plexa {

struct ResourceFragment;

class Resource final : public File {
public:
    Resource(std::string id, std::string name, std::string basename, std::string md5, TimePoint creationDate,
             TimePoint lastUpdateDate, std::string link, LocalizedDictionary<std::string, std::string> metadata,
             std::optional<std::string> displaySize, std::optional<std::string> mime);

    // From an answer's resource fragment; a fragment missing a required
    // field gives the error.
    static std::expected<Resource, DecodingError> init(const ResourceFragment& fragment);

    const std::string& id() const { return id_; }
    std::string name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    std::string basename() const override { return basename_; }
    void setBasename(std::string basename) { basename_ = std::move(basename); }
    const std::string& md5() const { return md5_; }
    TimePoint creationDate() const { return creationDate_; }
    TimePoint lastUpdateDate() const { return lastUpdateDate_; }
    // Where the content is downloaded from.
    const std::string& link() const { return link_; }
    const LocalizedDictionary<std::string, std::string>& metadata() const { return metadata_; }
    // The size as the platform words it.
    const std::optional<std::string>& displaySize() const { return displaySize_; }
    // The media type.
    const std::optional<std::string>& mime() const { return mime_; }

    // Resources are the same when their ids are.
    friend bool operator==(const Resource& a, const Resource& b) { return a.id_ == b.id_; }

private:
    std::string id_;
    std::string name_;
    std::string basename_;
    std::string md5_;
    TimePoint creationDate_;
    TimePoint lastUpdateDate_;
    std::string link_;
    LocalizedDictionary<std::string, std::string> metadata_;
    std::optional<std::string> displaySize_;
    std::optional<std::string> mime_;
};

// A page of resources.
struct Resources {
    long start = 0;
    long size = 0;
    std::int64_t total = 0;
    long totalPages = 0;
    std::vector<Resource> resources;
};

} // namespace plexa
