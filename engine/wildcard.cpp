#include "wildcard.h"

#include "engine_strings.h"

namespace {

// One level of recursion per "*" of the pattern.
INT32 MatchFrom(const WCHAR* text, const WCHAR* pattern) {
  while (*text != 0 && *pattern != 0) {
    if (FoldCaseAscii(*pattern) == FoldCaseAscii(*text) || *pattern == u'?') {
      ++text;
      ++pattern;
      continue;
    }
    if (*pattern != u'*') return 0;
    const WCHAR* rest = pattern + 1;
    if (*rest == 0) return 1;
    for (; *text != 0; ++text) {
      if (MatchFrom(text, rest) == 1) return 1;
    }
    return 0;
  }
  while (*pattern == u'*') ++pattern;
  return (*text == 0 && *pattern == 0) ? 1 : 0;
}

}  // namespace

INT32 MatchWildcard(const WCHAR* text, const WCHAR* pattern) {
  if (text == nullptr || pattern == nullptr) return 0;
  if (pattern[0] == u'*' && pattern[1] == 0) return 1;
  return MatchFrom(text, pattern);
}
