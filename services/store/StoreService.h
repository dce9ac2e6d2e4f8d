#pragma once
// The application's access to the platform's file store: the address of a
// stored file, listings of a bucket's folders and files, downloads into the
// local cache, upload, rename and delete.
//
// The GraphQL operations complete on the main queue. An answer from a cached
// local file is given at once, on the caller's thread, and the same
// completion is called again with the refreshing download's result
// (notModified when the copy is current).

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "services/common/Bytes.h"
#include "services/common/Cancellable.h"
#include "services/common/FileDownloadService.h"
#include "services/common/Page.h"
#include "services/common/Service.h"
#include "services/common/StoreError.h"
#include "services/store/Bucket.h"
#include "services/store/Resource.h"

namespace plexa {

// The search input; callers that pass one (or std::nullopt) include
// services/api/StoreAPI.h.
class ResourceQuery;

// Implementations live in shared pointers (the extension downloads reach
// the service again once their search has answered).
class StoreService : public std::enable_shared_from_this<StoreService> {
public:
    using ProgressHandler = FileDownloadService::ProgressHandler;
    using DownloadCompletion = FileDownloadService::Completion;
    using Files = Pagined<std::shared_ptr<const File>>;
    using FindCompletion = std::function<void(std::expected<Files, StoreError>)>;
    using UploadCompletion = std::function<void(std::expected<platform::URL, StoreError>)>;
    using Completion = std::function<void(std::expected<void, StoreError>)>;
    // Picks the resource to download from a listing's resources.
    using Selector = std::function<std::optional<Resource>(const std::vector<Resource>&)>;

    virtual ~StoreService() = default;

    // The address of a stored file, or nothing when it cannot be made.
    virtual std::optional<platform::URL> fileURL(const std::string& fileName, const Bucket& bucket, const Tenant& tenant,
                                                 const std::optional<std::string>& workspace) const
        = 0;
    // The folders (first) and files of a bucket; the tenant none is sent as automatic.
    virtual std::shared_ptr<Cancellable> find(const Bucket& ressourcesOn, const Tenant& tenant,
                                              const std::optional<ResourceQuery>& where, FindCompletion completion)
        = 0;
    // The resource's content into the destination.
    virtual void download(const Resource& resource, const std::filesystem::path& to, ProgressHandler progressHandler,
                          DownloadCompletion completion)
        = 0;
    // The resource's content into the local cache.
    virtual void downloadResource(const Resource& resource, const CacheStorage& cacheStorage,
                                  ProgressHandler progressHandler, DownloadCompletion completion)
        = 0;
    // A stored file by its address into the local cache (no tenant: automatic).
    virtual void downloadFile(const std::string& fileName, const std::optional<Tenant>& tenant,
                              const std::optional<std::string>& workspace, const Bucket& bucket,
                              const CacheStorage& cacheStorage, ProgressHandler progressHandler,
                              DownloadCompletion completion)
        = 0;
    // Stores the data under a new part name; completes with the stored file's link.
    virtual void upload(Bytes data, const std::string& fileName, const Bucket& bucket, const Tenant& tenant, bool overwrite,
                        ProgressHandler progressHandler, UploadCompletion completion)
        = 0;
    // The tenant none is sent as automatic.
    virtual std::shared_ptr<Cancellable> deleteResource(const Resource& resource, const Tenant& tenant,
                                                        Completion completion)
        = 0;
    // Renames within the resource's folder; the tenant is sent as given.
    virtual std::shared_ptr<Cancellable> moveResource(const Resource& resource, const std::string& newName,
                                                      const Tenant& tenant, Completion completion)
        = 0;
    // Removes the "store" folders of the Documents and Caches folders.
    virtual void clearCache() = 0;

    // find with the tenant none.
    std::shared_ptr<Cancellable> find(const Bucket& ressourcesOn, const std::optional<ResourceQuery>& where,
                                      FindCompletion completion);
    // Finds the resources of the query, lets the selector pick one and
    // downloads it into the local cache (resourceNotFound("") when none is picked).
    void download(Selector resourceWhere, const ResourceQuery& query, const Bucket& on, const CacheStorage& useCacheStorage,
                  ProgressHandler progressHandler, DownloadCompletion completion);
    // The same, picking the first resource.
    void download(const ResourceQuery& resourceWhere, const Bucket& on, const CacheStorage& useCacheStorage,
                  ProgressHandler progressHandler, DownloadCompletion completion);
};

} // namespace plexa
