// Registry data as `qmachine reg` reads and shows it: type names, the /d text
// of `reg add`, the data column of `reg query` and the value lines of a .reg
// file.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace qmachine::reg {

// The type of a /t word (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD,
// REG_QWORD, REG_BINARY, REG_NONE; any case); false for another word.
bool ParseType(const std::string& word, DWORD* type);

// The name reg query shows for a type ("REG_SZ" ...); "0x<hex>" for a type
// without a name.
std::string TypeName(DWORD type);

// The bytes stored for the /d text of a type: text with its terminator;
// multi-strings split at separator (reg's two-character "\0" when separator
// is empty), each entry with its terminator and one more at the end; numbers in
// decimal or 0x hex; binary as pairs of hex digits. Answers false with *error
// for text the type cannot take (a number out of range, odd or non-hex digits,
// an empty entry inside a multi-string).
bool EncodeData(DWORD type, const std::u16string& text, const std::u16string& separator, std::vector<BYTE>* bytes,
                std::string* error);

// The data column of reg query, in UTF-8: texts up to their first NUL,
// multi-strings joined with "\0", numbers as 0x hex, anything else as hex digits.
std::string DisplayData(DWORD type, const std::vector<BYTE>& bytes);

// One value of a .reg file ("name"=data, @ for the default value), with
// long hex data folded onto continuation lines; lines end in CR LF. Text that
// would not come back byte for byte as a string is written as hex(n):.
std::u16string ExportValue(const std::u16string& name, DWORD type, const std::vector<BYTE>& bytes);

// UTF-8 of a UTF-16 text; a unit that is not valid UTF-16 becomes U+FFFD.
std::string ToUtf8(const std::u16string& text);

// UTF-16 of a UTF-8 text; false when it is not valid UTF-8.
bool FromUtf8(const std::string& text, std::u16string* wide);

}  // namespace qmachine::reg
