// Registry keys and value names that several programs of the suite share.
// Paths are relative to HKEY_LOCAL_MACHINE unless a comment says otherwise.
#pragma once

#include <windows.h>

#include "schedule_record.h"

// The settings key; subkey paths are appended to it as they are.
inline constexpr const WCHAR kSettingsKey[] = u"Software\\Quarn Software\\Quarn Defrag\\";

// Values of the settings key itself.
inline constexpr const WCHAR kValueInstallPath[] = u"Path";
inline constexpr const WCHAR kValueWindowsDirectory[] = u"WindowsDirectory";
inline constexpr const WCHAR kValueFirstTime[] = u"FirstTime";
inline constexpr const WCHAR kValuePosition[] = u"Position";
inline constexpr const WCHAR kValueResizeInfo[] = u"ResizeInfo";

// Subkeys of the settings key.
inline constexpr const WCHAR kSubkeyNone[] = u"";
inline constexpr const WCHAR kSubkeyAddOp[] = u"AddOp";
inline constexpr const WCHAR kSubkeyAutoDefrag[] = u"AutoDefrag";
inline constexpr const WCHAR kSubkeyAutoBootDefrag[] = u"AutoBTDefrag";

// Values of AutoDefrag.
inline constexpr const WCHAR kValueNoBatteryRun[] = u"NoBatteryRun";

// Values of AddOp: the main window's passes, lists and size window under the
// schedule record's names (schedule_record.h), and these two of its own.
inline constexpr const WCHAR kValueLowPriority[] = u"LowPriority";
inline constexpr const WCHAR kValueIFPT[] = u"IFPT";

// The Session Manager key and its boot-time program list.
inline constexpr const WCHAR kSessionManagerKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
inline constexpr const WCHAR kValueBootExecute[] = u"BootExecute";
inline constexpr const WCHAR kValueBootExecuteBackup[] = u"BootExecuteBak";

// The Run key that starts the tray program at logon, and its value.
inline constexpr const WCHAR kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const WCHAR kValueTrayRun[] = u"QuarnADT";

// Names of the install folder's files.
inline constexpr const WCHAR kExcludeListFile[] = u"\\exclude.txt";
inline constexpr const WCHAR kDeleteListFile[] = u"\\delete.txt";

// The shell's context-menu extension, under HKEY_CLASSES_ROOT: its class id
// (the default value of the Clsid key, written by the extension's own
// registration) and the handler keys for files, drives and folders, whose
// default value names that class id while the file window is offered.
inline constexpr const WCHAR kShellExtensionClsidKey[] = u"QuarnDefrag.ShellExt\\Clsid";
inline constexpr const WCHAR kFileMenuHandlerKey[] = u"*\\shellex\\contextmenuhandlers\\QuarnDefrag";
inline constexpr const WCHAR kDriveMenuHandlerKey[] = u"Drive\\shellex\\contextmenuhandlers\\QuarnDefrag";
inline constexpr const WCHAR kFolderMenuHandlerKey[] = u"Folder\\shellex\\contextmenuhandlers\\QuarnDefrag";
