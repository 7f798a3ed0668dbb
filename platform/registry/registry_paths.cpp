// Case folding and key paths of the registry (see registry_paths.h).

#include "registry/registry_paths.h"

namespace quarn::registry {

char16_t FoldUnit(char16_t unit) {
  char16_t c = unit;
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  // Latin Extended-A pairs its capital and small letters side by side; the
  // capital sits on the even unit in two stretches and on the odd one in two.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return (c & 1) ? static_cast<char16_t>(c - 1) : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return (c & 1) ? c : static_cast<char16_t>(c - 1);
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

std::u16string FoldName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& unit : folded) unit = FoldUnit(unit);
  return folded;
}

std::u16string NameOf(LPCWSTR name) { return name != nullptr ? std::u16string(name) : std::u16string(); }

bool SplitKeyPath(LPCWSTR path, std::vector<std::u16string>* levels) {
  levels->clear();
  std::u16string text = NameOf(path);
  if (text.empty()) return true;
  if (text.back() == u'\\') text.pop_back();
  if (text.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t end = text.find(u'\\', start);
    std::u16string level = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (level.empty()) return false;
    levels->push_back(std::move(level));
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
}

}  // namespace quarn::registry
