#include "wildcard.h"

#include <new>
#include <vector>

#include "engine_strings.h"

namespace {

// Texts up to this length are matched without a heap allocation.
constexpr SIZE_T kStackTextChars = 1024;

bool SameUnit(WCHAR patternUnit, WCHAR textUnit) {
  return patternUnit == u'?' || FoldCaseAscii(patternUnit) == FoldCaseAscii(textUnit);
}

// The rule read from the end of the pattern backwards, one pattern position
// at a time: after the step for position j, match[i] says whether text from
// i on matches pattern from j on. A "*" that does not face a "*" of the text
// either ends the pattern (matching any rest) or lets the rest of the
// pattern start at any later text position that still has a character;
// everything else consumes one text character. So the work is one pass over
// the text per pattern position, whatever the number of stars, and memory is
// two flags per text position.
INT32 MatchPositions(const WCHAR* text, SIZE_T textLength, const WCHAR* pattern,
                     SIZE_T patternLength, BYTE* match, BYTE* next) {
  // Pattern used up: only the used-up text matches.
  for (SIZE_T i = 0; i < textLength; ++i) next[i] = 0;
  next[textLength] = 1;
  bool restIsStars = true;  // pattern from j + 1 on holds only "*"
  for (SIZE_T j = patternLength; j-- > 0;) {
    const WCHAR unit = pattern[j];
    // Text used up: what is left of the pattern must be stars.
    restIsStars = restIsStars && unit == u'*';
    match[textLength] = restIsStars ? 1 : 0;
    // Whether the rest after a "*" matches the text from some position in
    // [i, textLength) on: filled from the end.
    BYTE laterStart = 0;
    const bool lastUnit = j + 1 == patternLength;
    for (SIZE_T i = textLength; i-- > 0;) {
      laterStart = static_cast<BYTE>(laterStart | next[i]);
      if (SameUnit(unit, text[i])) {
        match[i] = next[i + 1];
      } else if (unit != u'*') {
        match[i] = 0;
      } else {
        match[i] = lastUnit ? 1 : laterStart;
      }
    }
    BYTE* swap = next;
    next = match;
    match = swap;
  }
  return next[0] == 1 ? 1 : 0;
}

}  // namespace

INT32 MatchWildcard(const WCHAR* text, const WCHAR* pattern) {
  if (text == nullptr || pattern == nullptr) return 0;
  if (pattern[0] == u'*' && pattern[1] == 0) return 1;
  const SIZE_T textLength = TextLength(text);
  const SIZE_T patternLength = TextLength(pattern);
  if (textLength < kStackTextChars) {
    BYTE match[kStackTextChars + 1];
    BYTE next[kStackTextChars + 1];
    return MatchPositions(text, textLength, pattern, patternLength, match, next);
  }
  try {
    std::vector<BYTE> match(textLength + 1), next(textLength + 1);
    return MatchPositions(text, textLength, pattern, patternLength, match.data(), next.data());
  } catch (const std::bad_alloc&) {
    return 0;  // no memory to match a text this long: it matches no pattern
  }
}
