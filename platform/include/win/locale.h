// The user's locale settings, as far as the programs ask for them.
#pragma once

#include "win/types.h"

typedef DWORD LCID;
typedef DWORD LCTYPE;

#define LOCALE_USER_DEFAULT 0x0400
// "0" for the 12-hour clock, "1" for the 24-hour clock.
#define LOCALE_ITIME 0x00000023

// Copies the setting with its terminator into lpLCData and answers the
// units written; with cchData 0 answers the units needed. 0 on failure:
// ERROR_INVALID_PARAMETER for a locale other than the user's,
// ERROR_INVALID_FLAGS for a setting not kept here, ERROR_INSUFFICIENT_BUFFER.
// LOCALE_ITIME: the user's choice, the value iTime of HKEY_CURRENT_USER
// "Control Panel\International", when it is "0" or "1", else what the Linux
// locale's time format (LC_TIME) shows: "0" when it has an AM/PM field.
int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);
