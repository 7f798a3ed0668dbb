// Where a schedule lies: its kind is the parent key under the settings key
// (AutoDefrag for the service's schedules, AutoBTDefrag for the boot-time
// program's), its name is the subkey's name.
#pragma once

#include <string>

#include <windows.h>

enum class ScheduleKind { Automatic, BootTime };

// "AutoDefrag" or "AutoBTDefrag".
const WCHAR* ScheduleParentKey(ScheduleKind kind);

// The record's key relative to the settings key: the parent, "\", the name.
std::u16string ScheduleKey(ScheduleKind kind, const std::u16string& name);

// The kind of a key relative to the settings key: automatic when its first
// component is AutoDefrag (letters compared without case), else boot-time.
ScheduleKind KindOfScheduleKey(const std::u16string& key);

// The name in a key: the text after its first backslash; empty when none.
std::u16string NameOfScheduleKey(const std::u16string& key);
