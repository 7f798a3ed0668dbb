/*
 * Lists the drive roots and the children of a folder for a browse tree. Children are sorted with
 * folders first, and each group by name with the letters A to Z compared without regard to case.
 * ChildPath joins folder and name and is also used to build the search pattern.
 */
#include "browse_items.h"

#include <algorithm>

#include <windows.h>

#include "engine_strings.h"

namespace {

// a before b, the letters A to Z compared without regard to case.
bool NameBefore(const std::u16string& a, const std::u16string& b) {
  // A name that is a prefix of another sorts first: "ab" comes before "ABC".
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
    return FoldCaseAscii(x) < FoldCaseAscii(y);
  });
}

}  // namespace

std::vector<std::u16string> BrowseRoots() {
  std::vector<std::u16string> roots;
  DWORD needed = GetLogicalDriveStringsW(0, nullptr);
  if (needed == 0) return roots;
  // The extra zeroed element makes sure the list ends in an empty string, even if the second call
  // fills the whole buffer.
  std::vector<WCHAR> text(needed + 1, 0);
  if (GetLogicalDriveStringsW(needed, text.data()) == 0) return roots;
  // Roots one after the other, each ending in a null, the list in an empty one.
  size_t at = 0;
  while (at < text.size() && text[at] != 0) {
    std::u16string root(text.data() + at);
    at += root.size() + 1;
    roots.push_back(std::move(root));
  }
  return roots;
}

std::vector<BrowseItem> BrowseChildren(const std::u16string& folder, bool includeFiles) {
  std::vector<BrowseItem> items;
  std::u16string pattern = ChildPath(folder, u"*");
  WIN32_FIND_DATAW found;
  // A folder that cannot be searched gives an empty list, just as an empty folder does.
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return items;
  do {
    std::u16string name = found.cFileName;
    // The "." and ".." entries are skipped, so they never show as children.
    if (name == u"." || name == u"..") continue;
    bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder || includeFiles) items.push_back({name, isFolder});
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(items.begin(), items.end(), [](const BrowseItem& a, const BrowseItem& b) {
    // Folders sort before files; two items of the same kind are ordered by name.
    if (a.folder != b.folder) return a.folder;
    return NameBefore(a.name, b.name);
  });
  return items;
}

std::u16string ChildPath(const std::u16string& folder, const std::u16string& name) {
  // No second backslash is added: "C:\" with "x" gives "C:\x", and "C:\Data" with "x" gives
  // "C:\Data\x". An empty folder gives "\x".
  if (!folder.empty() && folder.back() == u'\\') return folder + name;
  return folder + u"\\" + name;
}
