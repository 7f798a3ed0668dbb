/*
 * Converts names between UTF-8 and the volume's little-endian UTF-16, and turns attribute type
 * codes into their names. Utf8FromUtf16 first brings each unit to host byte order, then hands the
 * whole name to the suite's converter.
 */
#include "ntfs_names.h"

#include <cstdio>

#include "quarn/utf16_convert.h"

namespace quarn::ntfs_image {

std::u16string Utf16FromUtf8(std::string_view text) { return quarn::Utf8ToUtf16(text); }

std::string Utf8FromUtf16(const ntfschar* text, size_t length) {
  std::u16string units(length, u'\0');
  // le16_to_cpu swaps the bytes only on a big-endian host; on a little-endian host each unit
  // passes through as stored.
  for (size_t i = 0; i < length; ++i) units[i] = static_cast<char16_t>(le16_to_cpu(text[i]));
  return quarn::Utf16ToUtf8(units);
}

std::string AttributeTypeName(uint32_t type) {
  switch (type) {
    case 0x10: return "$STANDARD_INFORMATION";
    case 0x20: return "$ATTRIBUTE_LIST";
    case 0x30: return "$FILE_NAME";
    case 0x40: return "$OBJECT_ID";
    case 0x50: return "$SECURITY_DESCRIPTOR";
    case 0x60: return "$VOLUME_NAME";
    case 0x70: return "$VOLUME_INFORMATION";
    case 0x80: return "$DATA";
    case 0x90: return "$INDEX_ROOT";
    case 0xA0: return "$INDEX_ALLOCATION";
    case 0xB0: return "$BITMAP";
    case 0xC0: return "$REPARSE_POINT";
    case 0xD0: return "$EA_INFORMATION";
    case 0xE0: return "$EA";
    case 0x100: return "$LOGGED_UTILITY_STREAM";
  }
  // Any other code is printed in hex, so 0x1000 becomes "0x1000"; 16 bytes hold "0x", eight hex
  // digits and the terminator.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", type);
  return buffer;
}

}  // namespace quarn::ntfs_image
