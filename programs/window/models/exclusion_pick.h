// What a pick of the item browser adds to the exclusion list: a folder as
// its path and "\*", anything else as its full path; a pick that already
// falls under a listed entry is a duplicate, and only drive paths count.
#pragma once

#include <string>
#include <vector>

enum class PickVerdict {
  kInvalid,    // empty, or not "X:\..." (no drive letter, colon and backslash)
  kDuplicate,  // a listed entry, its leading and trailing '*' removed, lies inside it
  kAdd,        // entry is the text to list and append to exclude.txt
};

struct ExclusionPick {
  PickVerdict verdict = PickVerdict::kInvalid;
  std::u16string entry;
};

// Judges the picked item's path against the entries the list shows. Whether
// it is a folder is asked of the machine ("\\?\" + the path); the texts are
// compared without regard to case for the letters A to Z.
ExclusionPick JudgeExclusionPick(const std::u16string& pickedPath, const std::vector<std::u16string>& listed);
