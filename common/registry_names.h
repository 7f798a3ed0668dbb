// Registry keys and value names that several programs of the suite share.
// Paths are relative to HKEY_LOCAL_MACHINE unless a comment says otherwise.
#pragma once

#include <windows.h>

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

// Values of AddOp.
inline constexpr const WCHAR kValueLowPriority[] = u"LowPriority";
inline constexpr const WCHAR kValueFillGaps[] = u"FillGaps";
inline constexpr const WCHAR kValueOptimizeDir[] = u"OptimizeDir";
inline constexpr const WCHAR kValueFreeSpace[] = u"FreeSpace";
inline constexpr const WCHAR kValueIFPT[] = u"IFPT";
inline constexpr const WCHAR kValueExcludeFiles[] = u"ExcludeFiles";
inline constexpr const WCHAR kValueExcludeFilesSize[] = u"ExcludeFilesSize";
inline constexpr const WCHAR kValueDeleteFiles[] = u"DeleteFiles";
inline constexpr const WCHAR kValueExcludeSizeLow[] = u"ExcludeSizeLow";
inline constexpr const WCHAR kValueExcludeSizeHigh[] = u"ExcludeSizeHigh";

// On/off texts of every switch value.
inline constexpr const WCHAR kSettingOn[] = u"1";
inline constexpr const WCHAR kSettingOff[] = u"0";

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
