// The dosfstools and mtools programs as the FAT builder calls them.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"

namespace quarn::fat_image {

// An mtools program (mcopy, mmd, mdel, mshowfat) on the image, with the
// drive check that image files without a partition table fail switched off.
ntfs_image::ChildResult RunMtools(const std::string& program, const std::string& image,
                                  const std::vector<std::string>& arguments);

// "::" + path: the form mtools names a path of the image by.
std::string OnImage(const std::string& path);

// The first line of what a failed tool said, after its name.
std::string Failure(const std::string& what, const ntfs_image::ChildResult& result);

}  // namespace quarn::fat_image
