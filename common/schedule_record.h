// The schedule record: the values of one automatic schedule (a subkey of
// AutoDefrag) or boot-time schedule (a subkey of AutoBTDefrag), which the
// main window writes and the service and the boot-time program read. Every
// value is REG_SZ text; the names, the on/off texts, the drive list and the
// sizes (size_text.h) are defined here once for all of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "size_text.h"

// The passes, lists and size window: both kinds of record, and the main
// window's AddOp key under the same names.
inline constexpr const WCHAR kValueFillGaps[] = u"FillGaps";
inline constexpr const WCHAR kValueOptimizeDir[] = u"OptimizeDir";
inline constexpr const WCHAR kValueFreeSpace[] = u"FreeSpace";
inline constexpr const WCHAR kValueOptimizeSystem[] = u"OptimizeSystem";
inline constexpr const WCHAR kValueExcludeFiles[] = u"ExcludeFiles";
inline constexpr const WCHAR kValueExcludeFilesSize[] = u"ExcludeFilesSize";
inline constexpr const WCHAR kValueDeleteFiles[] = u"DeleteFiles";
inline constexpr const WCHAR kValueExcludeSizeLow[] = u"ExcludeSizeLow";
inline constexpr const WCHAR kValueExcludeSizeHigh[] = u"ExcludeSizeHigh";

// Both kinds of record: the drives, the switch of the Scheduler list, the
// week and month days.
inline constexpr const WCHAR kValueDrives[] = u"Drives";
inline constexpr const WCHAR kValueEnabled[] = u"Enabled";
inline constexpr const WCHAR kValueWeekDayN[] = u"WeekDayN";
inline constexpr const WCHAR kValueWeekDay[] = u"WeekDay";
inline constexpr const WCHAR kValueMonthDay[] = u"MonthDay";
inline constexpr const WCHAR kValueEveryWeek[] = u"EveryWeek";
inline constexpr const WCHAR kValueEveryMonth[] = u"EveryMonth";

// Automatic records only: the triggers and their times and spacings.
inline constexpr const WCHAR kValueADTime[] = u"ADTime";
inline constexpr const WCHAR kValueWeekTime[] = u"WeekTime";
inline constexpr const WCHAR kValueMonthTime[] = u"MonthTime";
inline constexpr const WCHAR kValueEveryStartup[] = u"EveryStartup";
inline constexpr const WCHAR kValueRepeat[] = u"Repeat";
inline constexpr const WCHAR kValueRegular[] = u"Regular";
inline constexpr const WCHAR kValueSSD[] = u"SSD";
inline constexpr const WCHAR kValueSSR[] = u"SSR";
inline constexpr const WCHAR kValueSSRDays[] = u"SSRDays";
inline constexpr const WCHAR kValueITD[] = u"ITD";
inline constexpr const WCHAR kValueITR[] = u"ITR";
inline constexpr const WCHAR kValueITRDays[] = u"ITRDays";
inline constexpr const WCHAR kValueIdleTime[] = u"IdleTime";
inline constexpr const WCHAR kValueFactor[] = u"Factor";
// The service's run dates of the screen-saver and idle triggers.
inline constexpr const WCHAR kValueDoneDaySS[] = u"DoneDaySS";
inline constexpr const WCHAR kValueDoneDayIT[] = u"DoneDayIT";

// Boot-time records only: the triggers, and the date of the last run the
// boot-time program wrote.
inline constexpr const WCHAR kValueEveryBoot[] = u"EveryBoot";
inline constexpr const WCHAR kValueEveryDay[] = u"EveryDay";
inline constexpr const WCHAR kValueDoneDate[] = u"DoneDate";

// On/off texts of every switch value.
inline constexpr const WCHAR kSettingOn[] = u"1";
inline constexpr const WCHAR kSettingOff[] = u"0";

// kSettingOn or kSettingOff.
std::u16string OnOffText(bool on);

// How a reader takes a switch value's text; the programs differ.
enum class SwitchRule {
  kExact,           // on for "1", off for "0", anything else gives the default (the boot-time program)
  kNotZero,         // off for "0", on for any other text; empty gives the default (the window)
  kFirstNotZero,    // off when the text starts with '0', else on; empty gives the default (the service)
};

// Whether the switch text is on under the rule; whenUnclear where the rule
// leaves it open.
bool SwitchIsOn(std::u16string_view text, SwitchRule rule, bool whenUnclear);

// How a writer ends the drive list.
enum class DriveListEnd {
  kBlankAfterEach,  // "C: D: ", as the wizard writes it
  kNoTrailingBlank, // "C: D:", as the built-in boot-time record holds it
};

// The drives ("C:") as one Drives text.
std::u16string JoinScheduleDrives(const std::vector<std::u16string>& drives, DriveListEnd end);

// The drives of a Drives text, split at single blanks: every run of
// characters up to the next blank or the end is one drive, in order; two
// blanks in a row give an empty drive, one blank at the end none, an empty
// text no drive at all.
std::vector<std::u16string> SplitScheduleDrives(std::u16string_view text);
