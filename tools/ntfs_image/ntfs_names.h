// Names between UTF-8 (our strings) and the volume's UTF-16LE, through the
// suite's one converter rather than the C library's locale (which
// libntfs-3g's own converters depend on); what is not valid becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "ntfs3g_library.h"

namespace quarn::ntfs_image {

std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(const ntfschar* text, size_t length);

inline const ntfschar* AsNtfs(const std::u16string& text) {
  return reinterpret_cast<const ntfschar*>(text.data());
}

// The name of an attribute type: "$DATA", "$INDEX_ALLOCATION", ... or "0x..".
std::string AttributeTypeName(uint32_t type);

}  // namespace quarn::ntfs_image
