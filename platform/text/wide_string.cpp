// Comparison and case of WCHAR text, with the C run-time's meanings in its
// "C" locale.

#include "win/text.h"

namespace {

WCHAR FoldLower(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }

}  // namespace

int _wcsicmp(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    const WCHAR ca = FoldLower(*a);
    const WCHAR cb = FoldLower(*b);
    if (ca != cb || ca == 0) return static_cast<int>(ca) - static_cast<int>(cb);
  }
}

WCHAR towlower(WCHAR c) { return FoldLower(c); }
