// The naming rules of schedules: names are unique across both kinds, the two
// built-in names are kept for the Recommended button, and a name must be a
// single registry key name.
#pragma once

#include <string>

#include <windows.h>

// The longest name a registry key can have.
inline constexpr size_t kMaxScheduleNameChars = 255;

// The built-in schedules, written only by the Recommended button.
inline constexpr const WCHAR kRecommendedAutoName[] = u"Recommended-Schedule-1";
inline constexpr const WCHAR kRecommendedBootName[] = u"Recommended-Schedule-2";

// 1 when the name contains "Recommended-Schedule" (letters compared without
// case), or a key of that name exists under AutoDefrag or AutoBTDefrag; the
// empty name names the parent keys themselves and so is taken. Else 0.
INT32 ScheduleNameTaken(const std::u16string& name);

// True when the name can be one key's name: at most 255 characters and no
// backslash (which would make it a path of nested keys).
bool IsScheduleKeyName(const std::u16string& name);

// "Default-Name-%d" with the lowest number from 1 to 20 whose name exists
// under neither parent; empty when all 20 are taken.
std::u16string ProposedScheduleName();
