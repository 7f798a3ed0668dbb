#include "exclusion_pick.h"

#include <windows.h>

#include "engine_strings.h"

namespace {

bool IsDrivePath(const std::u16string& path) {
  return path.size() >= 3 && path[1] == u':' && path[2] == u'\\';
}

bool IsFolder(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW((u"\\\\?\\" + path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::u16string WithoutStars(const std::u16string& entry) {
  size_t first = entry.find_first_not_of(u'*');
  if (first == std::u16string::npos) return std::u16string();
  size_t last = entry.find_last_not_of(u'*');
  return entry.substr(first, last - first + 1);
}

}  // namespace

ExclusionPick JudgeExclusionPick(const std::u16string& pickedPath, const std::vector<std::u16string>& listed) {
  ExclusionPick pick;
  if (!IsDrivePath(pickedPath)) return pick;
  bool folder = IsFolder(pickedPath);
  // A folder stands for everything below it (a root's backslash stays in
  // place: "C:\\*"), a file keeps the long-path prefix it was asked with; an
  // entry that is only asterisks is found in every candidate.
  std::u16string candidate = folder ? pickedPath + u"\\*" : u"\\\\?\\" + pickedPath;
  for (const std::u16string& entry : listed) {
    if (FindSubstringNoCase(candidate.c_str(), WithoutStars(entry).c_str()) != nullptr) {
      pick.verdict = PickVerdict::kDuplicate;
      return pick;
    }
  }
  pick.verdict = PickVerdict::kAdd;
  if (folder) {
    std::u16string path = pickedPath;
    if (path.back() == u'\\') path.pop_back();
    pick.entry = path + u"\\*";
  } else {
    pick.entry = pickedPath;
  }
  return pick;
}
