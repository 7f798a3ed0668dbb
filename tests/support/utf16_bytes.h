// The text of a UTF-16LE file as the suite writes them (a byte-order mark,
// then the units), for tests that read such files byte by byte.
#pragma once

#include <string>

namespace quarn_test {

// The UTF-16LE units of a file's bytes after their first two (the byte-order
// mark, which the caller checks where it matters); an odd last byte is
// ignored.
inline std::u16string Utf16AfterMark(const std::string& bytes) {
  std::u16string units;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return units;
}

}  // namespace quarn_test
