#pragma once
// The entries of a store listing: folders and stored files.

#include <string>

namespace plexa {

// An entry of a store listing.
class File {
public:
    virtual ~File() = default;
    // The entry's full path name in its bucket.
    virtual std::string name() const = 0;
    // Its last component.
    virtual std::string basename() const = 0;
};

class Folder final : public File {
public:
    Folder(std::string name, std::string basename) : name_(std::move(name)), basename_(std::move(basename)) {}

    std::string name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    std::string basename() const override { return basename_; }
    void setBasename(std::string basename) { basename_ = std::move(basename); }

    friend bool operator==(const Folder& a, const Folder& b) { return a.name_ == b.name_ && a.basename_ == b.basename_; }

private:
    std::string name_;
    std::string basename_;
};

} // namespace plexa
