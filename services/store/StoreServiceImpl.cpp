/*
 * Implements the store service over two collaborators: GraphQL queries and mutations go through
 * the networking layer and complete on the main queue, while file content goes through the
 * download service. Listings are decoded into folders followed by resources. Downloads into the
 * cache first resolve a local path, answer an existing copy at once for every cache kind but
 * never, then start a download that calls the same completion again. The selector-based download
 * chains a listing to a download and holds the service only weakly between the two. File addresses
 * are percent-encoded with dot segments escaped, so they stay under the bucket's name path.
 */
#include "services/store/StoreServiceImpl.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/UUID.h"
#include "services/api/StoreAPI.h"
#include "services/common/Log.h"
#include "services/common/Networking.h"

namespace plexa {

namespace {

// "." and ".." segments of an encoded path, encoded in turn.
std::string encodingDotSegments(std::string_view path)
{
    // Splits at each '/' and rebuilds the text, escaping only segments that are exactly "." or
    // "..": "/../../x.pdf" splits into "", "..", "..", "x.pdf" and returns "/%2E%2E/%2E%2E/x.pdf".
    // Empty input is one empty segment and returns empty text.
    std::string encoded;
    for (size_t start = 0;;) {
        const auto slash = path.find('/', start);
        const auto segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // Only a whole-segment match is escaped; "..x" or "a.." stay as they are.
        encoded += segment == "." ? "%2E" : segment == ".." ? "%2E%2E" : std::string(segment);
        if (slash == std::string_view::npos) break;
        encoded += '/';
        start = slash + 1;
    }
    return encoded;
}

// A workspace id or a file name as path segments (the empty text when it
// cannot be encoded).
std::string encodedPath(std::string_view text)
{
    // When the encoder refuses the text, the part becomes empty, as the tests show for bytes that
    // are not UTF-8. fileURL then still builds an address that ends at the bucket's name path.
    const auto encoded = platform::percentEncodedPath(text);
    return encoded ? encodingDotSegments(*encoded) : std::string();
}

// A bucket name as one path segment.
std::string encodedSegment(std::string_view text)
{
    const auto encoded = platform::percentEncodedPath(text);
    if (!encoded) return {};
    std::string segment;
    // Encoding each slash turns the whole bucket name into one segment: "x/../y%" becomes
    // "x%2F..%2Fy%25". That text has no '/', so the dot pass only escapes a name that is wholly
    // "." or "..".
    for (char c : *encoded) segment += c == '/' ? std::string("%2F") : std::string(1, c);
    return encodingDotSegments(segment);
}

Tenant automaticForNone(const Tenant& tenant)
{
    // Used by find and deleteResource; moveResource and upload pass their tenant without this
    // mapping.
    return tenant.kind() == Tenant::Case::none ? Tenant(Tenant::Case::automatic) : tenant;
}

bool fileExists(const std::filesystem::path& path)
{
    // The error_code overload does not throw; a missing entry, an unreadable one or a directory
    // counts as no file.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Answers the cached copy at once for the cases that keep one.
void answerCachedCopy(const CacheStorage& cacheStorage, const std::filesystem::path& localPath,
                      const StoreService::DownloadCompletion& completion)
{
    // This is the first of two calls to the completion; the caller then starts a download with the
    // same completion, which answers again with the refreshed file or notModified.
    if (cacheStorage.kind() != CacheStorage::Case::never && fileExists(localPath) && completion) completion(localPath);
}

// The error given whenever a CacheStorage yields no local path, for example a name that would
// climb out of the store folder.
StoreError noLocalPath() { return StoreError::server(ServerError::unknown()); }

template <class Data>
void completeWithoutValue(const StoreService::Completion& completion, const std::expected<Data, StoreError>& result)
{
    // A null completion makes this a no-op; on success the mutation's data is dropped and only the
    // outcome is reported.
    if (!completion) return;
    if (result)
        completion({});
    else
        completion(std::unexpected(result.error()));
}

// The listing's folders, then its resources.
std::expected<StoreService::Files, DecodingError> files(const FindResourcesQuery::Data::Resource& resources)
{
    // Folders go in before resources, so 2 folders and 3 resources give items 0–1 as Folder and
    // 2–4 as Resource. A missing folders list counts as none, and the first field that fails to
    // decode ends the whole listing.
    std::vector<std::shared_ptr<const File>> items;
    for (const auto& folder : resources.folders().value_or(std::vector<FindResourcesQuery::Data::Resource::Folder>{})) {
        const auto fragment = folder.fragments().folderFragment();
        auto name = fragment.name();
        auto basename = fragment.basename();
        if (!name) return std::unexpected(name.error());
        if (!basename) return std::unexpected(basename.error());
        items.push_back(std::make_shared<Folder>(std::move(*name), std::move(*basename)));
    }
    auto list = resources.resources();
    if (!list) return std::unexpected(list.error());
    for (const auto& resource : *list) {
        auto built = Resource::init(resource.fragments().resourceFragment());
        if (!built) return std::unexpected(built.error());
        items.push_back(std::make_shared<Resource>(std::move(*built)));
    }
    auto page = resources.page();
    if (!page) return std::unexpected(page.error());
    auto start = page->start();
    auto totalPages = page->totalPages();
    auto total = page->total();
    auto hasNext = page->hasNext();
    // Checks the page fields in the order start, totalPages, total, hasNext and returns the first
    // failure, so every dereference below holds a value.
    for (const DecodingError* error : {start ? nullptr : &start.error(), totalPages ? nullptr : &totalPages.error(),
                                       total ? nullptr : &total.error(), hasNext ? nullptr : &hasNext.error()})
        if (error) return std::unexpected(*error);
    return StoreService::Files(std::move(items), static_cast<long>(*start), static_cast<long>(*totalPages), *total,
                               *hasNext);
}

} // namespace

std::shared_ptr<Cancellable> StoreService::find(const Bucket& ressourcesOn, const std::optional<ResourceQuery>& where,
                                                FindCompletion completion)
{
    // Passes none, which StoreServiceImpl::find sends as automatic.
    return find(ressourcesOn, Tenant::Case::none, where, std::move(completion));
}

void StoreService::download(Selector resourceWhere, const ResourceQuery& query, const Bucket& on,
                            const CacheStorage& useCacheStorage, ProgressHandler progressHandler,
                            DownloadCompletion completion)
{
    // The local path is resolved before any network work, so a refused cache name fails at once
    // and no listing is fetched.
    const auto localPath = useCacheStorage.localPath();
    if (!localPath) {
        if (completion) completion(std::unexpected(noLocalPath()));
        return;
    }
    answerCachedCopy(useCacheStorage, *localPath, completion);
    // Services live in shared pointers; one that has gone by the answer downloads nothing.
    std::weak_ptr<StoreService> weak = weak_from_this();
    (void)find(on, query,
               [weak, resourceWhere = std::move(resourceWhere), path = *localPath, progressHandler = std::move(progressHandler),
                completion = std::move(completion)](std::expected<Files, StoreError> result) mutable {
                   if (!result) {
                       if (completion) completion(std::unexpected(result.error()));
                       return;
                   }
                   std::vector<Resource> resources;
                   // Folders are dropped by the cast, so a listing of only folders hands the
                   // selector an empty vector.
                   for (const auto& item : result->items())
                       if (auto resource = std::dynamic_pointer_cast<const Resource>(item)) resources.push_back(*resource);
                   // A null selector counts as picking nothing, which reports resourceNotFound
                   // with empty text.
                   const auto selected = resourceWhere ? resourceWhere(resources) : std::nullopt;
                   if (!selected) {
                       if (completion) completion(std::unexpected(StoreError::resourceNotFound("")));
                       return;
                   }
                   // Downloads to the path resolved up front, through the virtual download, which
                   // gives no second cached answer. If the service is gone, or was never held by a
                   // shared pointer so weak_from_this is empty, nothing downloads and the
                   // completion gets no further call.
                   if (auto self = weak.lock()) self->download(*selected, path, std::move(progressHandler), std::move(completion));
               });
}

void StoreService::download(const ResourceQuery& resourceWhere, const Bucket& on, const CacheStorage& useCacheStorage,
                            ProgressHandler progressHandler, DownloadCompletion completion)
{
    download(
        [](const std::vector<Resource>& resources) {
            // Picks the first non-folder item in listing order; an empty list picks none.
            return resources.empty() ? std::nullopt : std::optional<Resource>(resources.front());
        },
        resourceWhere, on, useCacheStorage, std::move(progressHandler), std::move(completion));
}

StoreServiceImpl::StoreServiceImpl(std::shared_ptr<Networking> networking,
                                   std::shared_ptr<FileDownloadService> fileDownloadService)
    : networking_(std::move(networking)), fileDownloadService_(std::move(fileDownloadService))
{
}

std::optional<platform::URL> StoreServiceImpl::fileURL(const std::string& fileName, const Bucket& bucket,
                                                       const Tenant& tenant,
                                                       const std::optional<std::string>& workspace) const
{
    // resolved falls back on the networking layer's default tenant. No label leaves the host
    // without a tenant part, as the tests show for none and for actual when signed out.
    const auto name = tenant.resolved(networking_->defaultTenant());
    // A tenant only ever becomes the first label of the platform's host.
    if (name && !isHostLabel(*name)) return std::nullopt;
    const std::string tenantPart = name ? *name + "." : std::string();
    const std::string workspacePart = workspace ? "/workspace/" + encodedPath(*workspace) : std::string();
    // Nothing is inserted before the file name, so "b.pdf" gives ".../nameb.pdf". Placeholder text
    // inside the name is encoded, so "%@" becomes "%25@", because only the base URL is
    // substituted.
    const auto text = replacingPlaceholder(networking_->baseURL(), tenantPart) + "store/data/" + encodedSegment(bucket.name())
        + "/name" + workspacePart + encodedPath(fileName);
    return platform::URL::parse(text);
}

std::shared_ptr<Cancellable> StoreServiceImpl::find(const Bucket& ressourcesOn, const Tenant& tenant,
                                                    const std::optional<ResourceQuery>& where, FindCompletion completion)
{
    // fetchIgnoringCacheData sends every listing to the server instead of answering from a GraphQL
    // cache entry.
    return networking_->fetch<FindResourcesQuery, StoreError>(
        Service::Case::store, automaticForNone(tenant), FindResourcesQuery(ressourcesOn.id(), where),
        platform::DispatchQueue::main(), platform::graphql::CachePolicy::fetchIgnoringCacheData,
        [completion = std::move(completion)](std::expected<FindResourcesQuery::Data, StoreError> result) {
            if (!completion) return;
            if (!result) return completion(std::unexpected(result.error()));
            const auto resources = result->resources();
            // Data with no resources field is logged and reported as an emptyResponse server
            // error, separately from the decoding failure below.
            if (!resources) {
                Log("Find resources query return empty data!", LogLevel::error);
                return completion(std::unexpected(StoreError::server(ServerError(ServerError::ServerErrorStatus::emptyResponse))));
            }
            auto items = files(*resources);
            if (!items) {
                return completion(std::unexpected(
                    StoreError::server(ServerError::deserialization(std::make_shared<DecodingError>(items.error())))));
            }
            completion(std::move(*items));
        });
}

void StoreServiceImpl::download(const Resource& resource, const std::filesystem::path& to,
                                ProgressHandler progressHandler, DownloadCompletion completion)
{
    // A link that does not parse is reported as invalidLink carrying the raw link text, before the
    // download service is involved.
    const auto link = platform::URL::parse(resource.link());
    if (!link) {
        if (completion) completion(std::unexpected(StoreError::invalidLink(resource.link())));
        return;
    }
    (void)fileDownloadService_->download(link->absoluteString(), to, std::move(progressHandler), std::move(completion));
}

void StoreServiceImpl::downloadResource(const Resource& resource, const CacheStorage& cacheStorage,
                                        ProgressHandler progressHandler, DownloadCompletion completion)
{
    // The link is checked before the cache name, so an unparsable link reports invalidLink even
    // when the name would also be refused.
    const auto link = platform::URL::parse(resource.link());
    if (!link) {
        if (completion) completion(std::unexpected(StoreError::invalidLink(resource.link())));
        return;
    }
    const auto localPath = cacheStorage.localPath();
    if (!localPath) {
        if (completion) completion(std::unexpected(noLocalPath()));
        return;
    }
    // never downloads straight to its fresh path, with no copy to answer and so a single
    // completion.
    if (cacheStorage.kind() == CacheStorage::Case::never) {
        (void)fileDownloadService_->download(link->absoluteString(), *localPath, std::move(progressHandler),
                                             std::move(completion));
        return;
    }
    answerCachedCopy(cacheStorage, *localPath, completion);
    download(resource, *localPath, std::move(progressHandler), std::move(completion));
}

void StoreServiceImpl::downloadFile(const std::string& fileName, const std::optional<Tenant>& tenant,
                                    const std::optional<std::string>& workspace, const Bucket& bucket,
                                    const CacheStorage& cacheStorage, ProgressHandler progressHandler,
                                    DownloadCompletion completion)
{
    // A missing tenant is taken as automatic, so the address carries the default or the signed-in
    // tenant's label.
    const auto address = fileURL(fileName, bucket, tenant.value_or(Tenant::Case::automatic), workspace);
    if (!address) {
        // Any reason fileURL gives nothing, such as a tenant that is not a host label, is reported
        // as invalidLink with the file name as text.
        if (completion) completion(std::unexpected(StoreError::invalidLink(fileName)));
        return;
    }
    const auto localPath = cacheStorage.localPath();
    if (!localPath) {
        if (completion) completion(std::unexpected(noLocalPath()));
        return;
    }
    answerCachedCopy(cacheStorage, *localPath, completion);
    (void)fileDownloadService_->download(address->absoluteString(), *localPath, std::move(progressHandler),
                                         std::move(completion));
}

void StoreServiceImpl::upload(Bytes data, const std::string& fileName, const Bucket& bucket, const Tenant& tenant,
                              bool overwrite, ProgressHandler progressHandler, UploadCompletion completion)
{
    // A fresh UUID on each call names the multipart part, and the mutation refers to the file by
    // that name.
    const auto partName = platform::UUID().uuidString();
    std::vector<std::shared_ptr<MultipartData>> parts{
        std::make_shared<MultipartData>(std::move(data), partName, fileName, std::string())};
    // The arguments are sent as bucketId, partName, overwrite, detectMediaType true and
    // linkOptions with downloadMode OPEN, as the tests check.
    const StoreResourceMutation mutation(bucket.id(), partName, overwrite, true,
                                         LinkOptions(absent, DownloadMode::open));
    // Shared so the success handler and the failure handler both reach the same completion object.
    auto shared = std::make_shared<UploadCompletion>(std::move(completion));
    networking_->perform<StoreResourceMutation, StoreError>(
        Service::Case::store, tenant.resolved(networking_->defaultTenant()), mutation, parts,
        platform::DispatchQueue::main(), std::move(progressHandler),
        [shared](GraphQLResponse<StoreResourceMutation::Data> response) {
            if (!*shared) return;
            // The link is read from the raw response body by JSON pointer. A missing path, a
            // non-string value or text that fails to parse all report emptyResponse.
            const auto href = nlohmann::json::json_pointer("/data/storeResource/resource/link/href");
            const auto* text = response.body.contains(href) && response.body.at(href).is_string()
                ? &response.body.at(href).get_ref<const std::string&>()
                : nullptr;
            auto link = text ? platform::URL::parse(*text) : std::nullopt;
            if (!link) return (*shared)(std::unexpected(StoreError::server(ServerError(ServerError::ServerErrorStatus::emptyResponse))));
            (*shared)(std::move(*link));
        },
        [shared](StoreError error) {
            if (*shared) (*shared)(std::unexpected(std::move(error)));
        });
}

std::shared_ptr<Cancellable> StoreServiceImpl::deleteResource(const Resource& resource, const Tenant& tenant,
                                                              Completion completion)
{
    // none is sent as automatic, unlike moveResource, so a delete without a tenant goes to the
    // default or signed-in tenant's host.
    return networking_->perform<DeleteResourceMutation, StoreError>(
        Service::Case::store, automaticForNone(tenant), DeleteResourceMutation(resource.id()), platform::DispatchQueue::main(),
        [completion = std::move(completion)](std::expected<DeleteResourceMutation::Data, StoreError> result) {
            completeWithoutValue(completion, result);
        });
}

std::shared_ptr<Cancellable> StoreServiceImpl::moveResource(const Resource& resource, const std::string& newName,
                                                            const Tenant& tenant, Completion completion)
{
    // The new name stays in the resource's folder.
    const auto targetName = platform::appendingPathComponent(platform::deletingLastPathComponent(resource.name()), newName);
    // The target keeps the old folder: "/a/b/c.pdf" renamed to "d.pdf" gives "/a/b/d.pdf", while
    // "c.pdf" gives "d.pdf". The tenant is passed as given, so none goes out with no tenant label.
    return networking_->perform<MoveResourceMutation, StoreError>(
        Service::Case::store, tenant, MoveResourceMutation(resource.id(), targetName), platform::DispatchQueue::main(),
        [completion = std::move(completion)](std::expected<MoveResourceMutation::Data, StoreError> result) {
            completeWithoutValue(completion, result);
        });
}

void StoreServiceImpl::clearCache()
{
    // The never kind's files sit in the same Caches store folder as temporary's, so these two
    // kinds cover every cached file.
    for (const auto kind : {CacheStorage::Case::always, CacheStorage::Case::temporary}) {
        if (const auto folder = storeFolder(kind)) {
            // Errors are ignored, including those for a folder that does not exist, so clearing an
            // empty home does nothing.
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        }
    }
}

} // namespace plexa
