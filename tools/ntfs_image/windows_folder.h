// The Windows side of a built volume: \Windows with the registry hives, the
// prefetch layout list and the files it names; \pagefile.sys and \hiberfil.sys.
#pragma once

#include <string>

#include "volume_writer.h"

namespace quarn::ntfs_image {

bool BuildWindowsFolder(VolumeWriter& writer, const ImageShape& shape, std::string* error);

// layout.ini as Windows writes it: UTF-16LE with a byte-order mark, CR LF.
std::string EncodeLayoutIni(const std::vector<std::string>& lines);

}  // namespace quarn::ntfs_image
