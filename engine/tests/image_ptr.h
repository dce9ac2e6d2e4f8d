// An owning handle to an engine image, shared by the engine tests.
#ifndef OMBRIX_TESTS_IMAGE_PTR_H
#define OMBRIX_TESTS_IMAGE_PTR_H

#include "ombrix/sx_image.h"

#include <memory>

struct ImageDeleter {
    void operator()(sx_image_u8* image) const { sx_image_release_u8(&image); }
};
using ImagePtr = std::unique_ptr<sx_image_u8, ImageDeleter>;

#endif
