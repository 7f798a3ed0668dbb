/*
 * Builds the main window's figure-based texts with snprintf and string joins, widening the ASCII
 * results to UTF-16.
 */
#include "window_texts.h"

#include <cstdio>

#include "utf16_text.h"

std::u16string SizeText(ULONGLONG bytes) {
  const char* unit = "";
  ULONGLONG b = bytes;
  // Each step divides by 1024 only when the quotient is at least 1. For example, 1536 bytes gives
  // 1 KB (whole units), and 734003200 bytes gives 700 MB.
  if (b / 1024 >= 1) {
    b /= 1024;
    unit = "KB";
    if (b / 1024 >= 1) {
      b /= 1024;
      unit = "MB";
      if (b / 1024 >= 1) {
        char text[64];
        // Gigabytes are computed from whole megabytes: 1610612736 bytes is 1536 MB, printed as
        // 1.50 GB.
        std::snprintf(text, sizeof text, "%0.2f GB", static_cast<double>(b) / 1024.0);
        return Utf16FromAscii(text);
      }
    }
  }
  char text[64];
  // Below 1024 bytes the unit is empty, so 0 prints as "0 ".
  std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(b), unit);
  return Utf16FromAscii(text);
}

std::u16string DriveRowText(const std::u16string& label, const std::u16string& root) {
  std::u16string drive = root;
  // A root of "C:\" gives "C:".
  if (!drive.empty() && drive.back() == u'\\') drive.pop_back();
  return label + u" (" + drive + u")";
}

std::u16string DriveOfRowText(const std::u16string& rowText) {
  // The last "(" is used, so "Data (old) (D:)" still gives "D:".
  std::size_t open = rowText.rfind(u'(');
  if (open == std::u16string::npos) return std::u16string();
  std::size_t close = rowText.find(u')', open + 1);
  // Without a closing ")", the rest of the text is returned.
  return rowText.substr(open + 1, close == std::u16string::npos ? std::u16string::npos
                                                                 : close - open - 1);
}

std::u16string ReadyText() { return u"    Ready"; }

std::u16string AnalysingText(const std::u16string& drive) {
  return u"    (" + drive + u")  Analyzing...";
}

std::u16string PassText(const char16_t* passName, const std::u16string& drive, ULONGLONG percent) {
  return u"    (" + drive + u") " + passName + u"... " + Utf16FromAscii(std::to_string(percent)) + u"%";
}

std::u16string MovingText(const std::u16string& text) {
  if (text.empty()) return u"    Processing...";
  return u"    Moving " + text;
}
