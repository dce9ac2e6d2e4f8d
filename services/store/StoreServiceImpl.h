#pragma once
// The store service over the networking layer and the download service.

#include "services/store/StoreService.h"

namespace plexa {

class Networking;

class StoreServiceImpl final : public StoreService {
public:
    StoreServiceImpl(std::shared_ptr<Networking> networking, std::shared_ptr<FileDownloadService> fileDownloadService);

    using StoreService::download;
    using StoreService::find;

    // The base URL with the tenant name and "." in place of "%@" (nothing
    // when the name is not a plain host label), then "store/data/", the
    // bucket name as one encoded segment, "/name", "/workspace/" and the
    // workspace id when given, then the file name. The workspace id and the
    // file name keep "/" but every "." or ".." segment is encoded, so the
    // address never leaves the bucket's "name" path.
    std::optional<platform::URL> fileURL(const std::string& fileName, const Bucket& bucket, const Tenant& tenant,
                                         const std::optional<std::string>& workspace) const override;
    std::shared_ptr<Cancellable> find(const Bucket& ressourcesOn, const Tenant& tenant,
                                      const std::optional<ResourceQuery>& where, FindCompletion completion) override;
    void download(const Resource& resource, const std::filesystem::path& to, ProgressHandler progressHandler,
                  DownloadCompletion completion) override;
    void downloadResource(const Resource& resource, const CacheStorage& cacheStorage, ProgressHandler progressHandler,
                          DownloadCompletion completion) override;
    void downloadFile(const std::string& fileName, const std::optional<Tenant>& tenant,
                      const std::optional<std::string>& workspace, const Bucket& bucket, const CacheStorage& cacheStorage,
                      ProgressHandler progressHandler, DownloadCompletion completion) override;
    void upload(Bytes data, const std::string& fileName, const Bucket& bucket, const Tenant& tenant, bool overwrite,
                ProgressHandler progressHandler, UploadCompletion completion) override;
    std::shared_ptr<Cancellable> deleteResource(const Resource& resource, const Tenant& tenant,
                                                Completion completion) override;
    std::shared_ptr<Cancellable> moveResource(const Resource& resource, const std::string& newName, const Tenant& tenant,
                                              Completion completion) override;
    void clearCache() override;

    const std::shared_ptr<Networking>& networking() const { return networking_; }
    const std::shared_ptr<FileDownloadService>& fileDownloadService() const { return fileDownloadService_; }

private:
    std::shared_ptr<Networking> networking_;
    std::shared_ptr<FileDownloadService> fileDownloadService_;
};

} // namespace plexa
