#include "pattern_matcher.h"

#include <algorithm>

#include "engine_strings.h"
#include "wildcard.h"

namespace {

bool IsWildcard(WCHAR unit) { return unit == u'*' || unit == u'?'; }

// The text with A to Z folded to a to z, as the wildcard rule compares.
// Folding a pattern changes none of its answers.
std::u16string Folded(const WCHAR* text) {
  std::u16string folded(text);
  for (char16_t& unit : folded) unit = FoldCaseAscii(unit);
  return folded;
}

// Adds length to the sorted lengths unless it is there already.
void NoteLength(std::vector<SIZE_T>* lengths, SIZE_T length) {
  auto at = std::lower_bound(lengths->begin(), lengths->end(), length);
  if (at == lengths->end() || *at != length) lengths->insert(at, length);
}

}  // namespace

PatternMatcher::PatternMatcher(const PatternList* list) {
  for (; list != nullptr; list = list->next) {
    if (list->text == nullptr) continue;
    std::u16string pattern = Folded(list->text);
    if (pattern == u"*") {
      matchesAll_ = true;
      continue;
    }
    const size_t first = pattern.find_first_of(u"*?");
    if (first == std::u16string::npos) {
      exact_.insert(std::move(pattern));
      continue;
    }
    // A text that matches begins with the units before the first wildcard,
    // each compared as folded, and ends with those after the last one.
    size_t suffixStart = pattern.size();
    while (suffixStart > first && !IsWildcard(pattern[suffixStart - 1])) --suffixStart;
    const SIZE_T index = wildcards_.size();
    const size_t suffixLength = pattern.size() - suffixStart;
    if (first == 0 && suffixLength == 0) {
      unkeyed_.push_back(index);
    } else if (first >= suffixLength) {
      byPrefix_[pattern.substr(0, first)].push_back(index);
      NoteLength(&prefixLengths_, first);
    } else {
      bySuffix_[pattern.substr(suffixStart)].push_back(index);
      NoteLength(&suffixLengths_, suffixLength);
    }
    wildcards_.push_back(std::move(pattern));
  }
}

bool PatternMatcher::AnyMatches(const Group& group, const WCHAR* text) const {
  for (SIZE_T index : group) {
    if (MatchWildcard(text, wildcards_[index].c_str()) == 1) return true;
  }
  return false;
}

bool PatternMatcher::GroupMatches(const GroupMap& groups, std::u16string_view key,
                                  const WCHAR* text) const {
  auto found = groups.find(key);
  return found != groups.end() && AnyMatches(found->second, text);
}

INT32 PatternMatcher::Matches(const WCHAR* text) const {
  if (text == nullptr) return 0;
  if (matchesAll_) return 1;
  const std::u16string folded = Folded(text);
  const std::u16string_view view(folded);
  if (exact_.find(view) != exact_.end()) return 1;
  for (SIZE_T length : prefixLengths_) {
    if (length > view.size()) break;
    if (GroupMatches(byPrefix_, view.substr(0, length), text)) return 1;
  }
  for (SIZE_T length : suffixLengths_) {
    if (length > view.size()) break;
    if (GroupMatches(bySuffix_, view.substr(view.size() - length), text)) return 1;
  }
  return AnyMatches(unkeyed_, text) ? 1 : 0;
}
