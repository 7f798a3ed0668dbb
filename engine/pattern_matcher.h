// One exclusion or deletion list made ready for matching many paths: the
// answer for a path is that of MatchWildcard tried against every entry of
// the list, but only the entries that can match it are tried. An entry
// without wildcards matches exactly the texts equal to it under the
// wildcard rule's folding (A to Z only), so those entries sit in one hash
// set. Every other entry's text must begin with the entry's units before its
// first wildcard and end with those after its last one; the entries are
// grouped by the longer of the two, and a path is held only against the
// groups its own beginning or end selects. Entries with neither are tried on
// every path.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pattern_list.h"

class PatternMatcher {
 public:
  // Reads the entries of the list (nodes without text match nothing).
  // Throws std::bad_alloc when there is no memory for them.
  explicit PatternMatcher(const PatternList* list);

  // 1 when some entry of the list matches text, 0 when none does or text is
  // nullptr; the same answer as MatchWildcard tried entry by entry. Throws
  // std::bad_alloc when there is no memory to fold the text.
  INT32 Matches(const WCHAR* text) const;

 private:
  struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const {
      return std::hash<std::u16string_view>{}(text);
    }
  };
  using Group = std::vector<SIZE_T>;  // indexes into wildcards_
  using GroupMap = std::unordered_map<std::u16string, Group, ViewHash, std::equal_to<>>;

  // True when an entry of the group that key selects matches text.
  bool GroupMatches(const GroupMap& groups, std::u16string_view key, const WCHAR* text) const;
  bool AnyMatches(const Group& group, const WCHAR* text) const;

  bool matchesAll_ = false;  // an entry "*"
  std::unordered_set<std::u16string, ViewHash, std::equal_to<>> exact_;  // folded
  std::vector<std::u16string> wildcards_;  // folded
  GroupMap byPrefix_, bySuffix_;           // keyed by the folded fixed part
  std::vector<SIZE_T> prefixLengths_, suffixLengths_;  // the keys' lengths, each once
  Group unkeyed_;                          // wildcards at both ends
};
