// The empty volume a build starts from: a sparse image file formatted by
// mkntfs, with a serial number that follows from the seed.
#pragma once

#include <cstdint>
#include <string>

#include "ntfs_image.h"

namespace quarn::ntfs_image {

// Creates (or replaces) `image` and formats it. Answers false with a message.
bool FormatImage(const std::string& image, const ImageShape& shape, uint64_t seed,
                 uint64_t* serial, std::string* error);

}  // namespace quarn::ntfs_image
