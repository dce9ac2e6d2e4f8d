/*
 * Builds a Resource from a decoded resource fragment. Each required field is read as an expected
 * value, and the first error found is returned. The link's href and the metadata's attributes are
 * reached only through their parents. The attribute list is then folded into a localized
 * dictionary, and that step can fail too. The media type is passed through from the fragment's
 * type without a check.
 */
#include "services/store/Resource.h"

#include "services/api/StoreAPI.h"
#include "services/common/LocalizedFolding.h"

namespace plexa {

Resource::Resource(std::string id, std::string name, std::string basename, std::string md5, TimePoint creationDate,
                   TimePoint lastUpdateDate, std::string link, LocalizedDictionary<std::string, std::string> metadata,
                   std::optional<std::string> displaySize, std::optional<std::string> mime)
    : id_(std::move(id)), name_(std::move(name)), basename_(std::move(basename)), md5_(std::move(md5)),
      creationDate_(creationDate), lastUpdateDate_(lastUpdateDate), link_(std::move(link)), metadata_(std::move(metadata)),
      displaySize_(std::move(displaySize)), mime_(std::move(mime))
{
}

std::expected<Resource, DecodingError> Resource::init(const ResourceFragment& fragment)
{
    auto id = fragment.id();
    auto name = fragment.name();
    auto basename = fragment.basename();
    auto md5 = fragment.md5();
    auto creationDate = fragment.creationDate();
    auto lastUpdateDate = fragment.lastUpdateDate();
    auto link = fragment.link();
    // When the link itself is missing, its error stands in for href, so the check below reports it
    // in href's place.
    auto href = link ? link->href() : Required<std::string>(std::unexpected(link.error()));
    auto displaySize = fragment.displaySize();
    auto metadata = fragment.metadata();
    // The same holds for metadata: its error is carried as the attributes' error.
    auto attributes = metadata ? metadata->attributes()
                               : Required<std::vector<ResourceFragment::Metadatum::Attribute>>(std::unexpected(metadata.error()));
    // The list order decides which error is returned when several fields fail. id is reported
    // before name, and so on down to the attributes.
    for (const DecodingError* error : {id ? nullptr : &id.error(), name ? nullptr : &name.error(),
                                       basename ? nullptr : &basename.error(), md5 ? nullptr : &md5.error(),
                                       creationDate ? nullptr : &creationDate.error(),
                                       lastUpdateDate ? nullptr : &lastUpdateDate.error(), href ? nullptr : &href.error(),
                                       displaySize ? nullptr : &displaySize.error(),
                                       attributes ? nullptr : &attributes.error()})
        if (error) return std::unexpected(*error);
    // Folding groups the attributes into a localized dictionary. Its own decoding error is
    // returned as is.
    auto folded = foldLocalizedAttributes(*attributes);
    if (!folded) return std::unexpected(folded.error());
    return Resource(std::move(*id), std::move(*name), std::move(*basename), std::move(*md5), *creationDate, *lastUpdateDate,
                    std::move(*href), std::move(*folded), std::move(*displaySize), fragment.type());
}

} // namespace plexa
