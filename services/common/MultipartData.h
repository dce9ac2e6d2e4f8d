#pragma once
// One file attached to a multipart GraphQL upload.

#include <memory>
#include <string>

#include "services/common/Bytes.h"

namespace plexa {

class MultipartData {
public:
    MultipartData(Bytes data, std::string name, std::string filename, std::string mimeType)
        : data_(std::move(data)), name_(std::move(name)), filename_(std::move(filename)), mime_(std::move(mimeType))
    {
    }

    // The part's content.
    const Bytes& data() const { return data_; }
    // The part's form field name.
    const std::string& name() const { return name_; }
    const std::string& filename() const { return filename_; }
    // The part's content type; may be empty.
    const std::string& mime() const { return mime_; }

private:
    const Bytes data_;
    const std::string name_;
    const std::string filename_;
    const std::string mime_;
};

} // namespace plexa
