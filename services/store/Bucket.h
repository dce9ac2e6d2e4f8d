#pragma once
// The file store's buckets and where a downloaded store file lives on the
// device.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plexa {

// The format of a bucket's platform id: "rq:bucket", then ":" and the
// signed-in user's tenant (or nothing), then "#" and the bucket name. Each
// "%@" is replaced as literal text, in order.
inline constexpr std::string_view kBUCKET_ID = "rq:bucket%@#%@";

class Bucket {
public:
    enum class Case { custom, documents, avatar, assetPicture, assetDocument };

    Bucket(Case kind) : case_(kind) {}
    static Bucket custom(std::string withName) { return Bucket(Case::custom, std::move(withName)); }

    Case kind() const { return case_; }
    // "document", "avatar", "asset-picture", "asset-document" or the custom name.
    std::string name() const;
    // The bucket's platform id for the signed-in user (whatever tenant a
    // request that carries it goes to).
    std::string id() const;

    friend bool operator==(const Bucket&, const Bucket&) = default;

private:
    Bucket(Case kind, std::string name) : case_(kind), name_(std::move(name)) {}
    Case case_;
    std::string name_;
};

// Where a downloaded store file is kept: under the folder "store" of the
// Caches folder (temporary, never) or of the Documents folder (always).
class CacheStorage {
public:
    enum class Case { temporary, always, never };

    static CacheStorage temporary(std::string filename) { return CacheStorage(Case::temporary, std::move(filename)); }
    static CacheStorage always(std::string filename) { return CacheStorage(Case::always, std::move(filename)); }
    // A fresh file name (a new UUID) at every use of localPath.
    static CacheStorage never() { return CacheStorage(Case::never, {}); }

    Case kind() const { return case_; }
    const std::string& filename() const { return filename_; }

    // The base folder (created when missing), "store", then the file name.
    // The file name is a path relative to "store": a leading "/" is dropped,
    // and a name with an empty, "." or ".." component gives nothing, so no
    // name from a server or a link reaches outside the folder. Nothing
    // also when the base folder cannot be had.
    std::optional<std::filesystem::path> localPath() const;

private:
    CacheStorage(Case kind, std::string filename) : case_(kind), filename_(std::move(filename)) {}
    Case case_;
    std::string filename_;
};

// The folder "store" under the Documents folder and under the Caches folder.
std::optional<std::filesystem::path> storeFolder(CacheStorage::Case kind);

} // namespace plexa
