/*
 * Answers GetLocaleInfoW for LOCALE_ITIME of the user default locale: "0" for a 12-hour clock, "1"
 * for 24 hours. A stored iTime registry value of exactly one of those digits wins; otherwise the
 * environment's time format decides. The answer is the digit and a terminator, two units.
 */
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <string>

#include "windows.h"
#include "win/locale.h"

namespace {

// The user's own iTime value, when it is one of the two settings.
bool StoredClockSetting(WCHAR* setting) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  WCHAR text[8] = {};
  // One unit is held back so the text stays terminated even when the value fills the buffer.
  DWORD bytes = sizeof text - sizeof(WCHAR);
  const LSTATUS status = RegQueryValueExW(key, u"iTime", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return false;
  if ((text[0] != u'0' && text[0] != u'1') || text[1] != 0) return false;
  *setting = text[0];
  return true;
}

// "0" when the environment's time format has an AM/PM field (%p, %r, %I or
// %l), else "1".
WCHAR HostClockSetting() {
  // An empty name takes LC_TIME from the environment; without that locale the 24-hour setting is
  // assumed.
  locale_t host = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (host == static_cast<locale_t>(nullptr)) return u'1';
  const char* format = nl_langinfo_l(T_FMT, host);
  const bool twelve = format != nullptr && (std::strstr(format, "%p") != nullptr ||
                                            std::strstr(format, "%r") != nullptr ||
                                            std::strstr(format, "%I") != nullptr ||
                                            std::strstr(format, "%l") != nullptr);
  freelocale(host);
  return twelve ? u'0' : u'1';
}

}  // namespace

int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
  if (Locale != LOCALE_USER_DEFAULT || cchData < 0 || (cchData > 0 && lpLCData == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (LCType != LOCALE_ITIME) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  WCHAR setting = 0;
  if (!StoredClockSetting(&setting)) setting = HostClockSetting();
  // A count of zero asks only for the size, two units.
  if (cchData == 0) return 2;
  if (cchData < 2) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  lpLCData[0] = setting;
  lpLCData[1] = 0;
  return 2;
}
