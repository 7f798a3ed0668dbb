// The texts the main window shows that are computed from figures: the drive
// list's size columns and drive names, and the status bar's pass texts.
#pragma once

#include <string>

#include <windows.h>

// The size text of a byte count: whole kilobytes or megabytes ("700 MB"),
// gigabytes with two decimals ("1.50 GB"), or the bytes with an empty unit ("0 ").
std::u16string SizeText(ULONGLONG bytes);

// Column 0 of a drive row: the label, " (", the drive (root without its
// trailing backslash) and ")".
std::u16string DriveRowText(const std::u16string& label, const std::u16string& root);

// The drive of a row's column 0: the text between its last "(" and the next
// ")" (or the end); empty when there is no "(".
std::u16string DriveOfRowText(const std::u16string& rowText);

// Status pane 0 while nothing runs.
std::u16string ReadyText();
// Status pane 0 while a drive is analysed: "    (C:)  Analyzing...".
std::u16string AnalysingText(const std::u16string& drive);
// Status pane 0 during a pass, named as the engine's pass table names it:
// "    (C:) Defragmenting... 5%".
std::u16string PassText(const char16_t* passName, const std::u16string& drive, ULONGLONG percent);
// Status pane 1 for the engine's status text: the file being moved, or the
// processing word when the text is empty.
std::u16string MovingText(const std::u16string& text);
