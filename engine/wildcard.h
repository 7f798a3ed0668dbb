// The wildcard rule of the exclusion and deletion lists: the letters A to Z
// compare without regard to case, every other unit exactly; "?" stands for
// one character, "*" for any run (also empty), "*" alone for everything. The
// whole text must be matched. A "*" of the pattern that faces a "*" of the
// text is taken as that literal character.
#pragma once

#include <windows.h>

// 1 when text matches pattern, 0 when not or when either is nullptr.
INT32 MatchWildcard(const WCHAR* text, const WCHAR* pattern);
