/*
 * Builds the escaped copy one UTF-16 unit at a time; surrogate pairs pass through untouched,
 * because none of the five replaced characters lies in their range.
 */
#include "html_text.h"

std::u16string EscapeHtml(const WCHAR* text) {
  std::u16string escaped;
  if (text == nullptr) return escaped;
  for (const WCHAR* unit = text; *unit != 0; ++unit) {
    switch (*unit) {
      case u'&': escaped += u"&amp;"; break;
      case u'<': escaped += u"&lt;"; break;
      case u'>': escaped += u"&gt;"; break;
      case u'\'': escaped += u"&#39;"; break;
      case u'"': escaped += u"&quot;"; break;
      default: escaped.push_back(*unit); break;
    }
  }
  return escaped;
}
