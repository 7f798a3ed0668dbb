// The texts the file window shows: its status panes, its title, its button
// captions and its message boxes. Toolkit-free, so that tests read them
// without a display.
#pragma once

#include <string>

#include <windows.h>

// The captions of button 1001: Cancel while paths run, Report once they are done.
inline constexpr const WCHAR kCancelCaption[] = u"Cancel";
inline constexpr const WCHAR kReportCaption[] = u"Report";

// The window's title once every path is done (or before it closes).
inline constexpr const WCHAR kProductTitle[] = u"Quarn Defrag";

// Each report section's caption in its date line.
inline constexpr const WCHAR kFileReportCaption[] = u" - File Defrag Report";

// The words of the file window's message boxes, as the console prints them
// without their line breaks.
inline constexpr const WCHAR kBatteryLowMessage[] = u"Battery is low. Cannot proceed.";
inline constexpr const WCHAR kAlreadyRunningMessage[] = u"Defrag is already running.";
inline constexpr const WCHAR kInstallationCorruptMessage[] =
    u"Installation corrupted. Please re-install Quarn Defrag.";
inline constexpr const WCHAR kInvalidArgumentsMessage[] = u"Invalid Arguments";
inline constexpr const WCHAR kSpaceNotAllowedMessage[] = u"Space is not allowed when s1 or s2 is chosen.";
inline constexpr const WCHAR kInstallationProblemMessage[] =
    u"There is some problem with Quarn Defrag installation. Please Re-Install";
inline constexpr const WCHAR kPathErrorMessage[] =
    u"Either invalid syntax or file not found or inaccessible. Please refer help.";

// Pane 0 before the first path runs.
std::u16string FileWindowReadyText();
// Pane 0 once every path is done.
std::u16string FileWindowDoneText();

// Pane 0 and the title while a path is analysed.
std::u16string AnalysingPathText(const std::u16string& path);
std::u16string AnalysingPathTitle(const std::u16string& path);

// Pane 0 during a pass named label: two blanks, then "(C:\docs) Defragmenting... 5%".
std::u16string PassPaneText(const WCHAR* label, const std::u16string& path, ULONGLONG percent);
// The title during that pass: "5% Defragmenting (C:\docs)...".
std::u16string PassTitle(const WCHAR* label, const std::u16string& path, ULONGLONG percent);

// The usage shown by "-?": the console's pieces with this program's name and
// the "-exf" piece after the "-xf" one.
std::u16string FileWindowUsageText();
