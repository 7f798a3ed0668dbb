// The list files exclude.txt and delete.txt of the install folder (settings
// value Path): UTF-16LE text with a byte-order mark, one entry per line, line
// ends stored as CR LF. Every line yields an entry (an empty line an empty
// entry, which matches nothing); a file ending with a line end yields a final
// empty entry. At most kListLineChars characters of a line are kept; a
// line that holds a NUL character is damaged and yields an empty entry.
#pragma once

#include <cstdio>

#include <windows.h>

#include "defrag_job.h"

inline constexpr DWORD kListLineChars = 32766;

// Reads exclude.txt entry by entry into the list whose last node is last
// (in practice a new, empty list). A file that cannot be opened leaves the
// list unchanged; reading ends early when the job's stop flag is set.
void ReadExcludeList(PatternList* last, DefragJob* job);

// The same for delete.txt.
void ReadDeleteList(PatternList* last, DefragJob* job);

// The same for any list file; used by the two above.
void ReadListFile(const WCHAR* fileName, PatternList* last, DefragJob* job);

// Reads the next line of a list file opened in its text mode into line,
// which has room for kListLineChars units and the closing NUL; a damaged
// line comes back empty. *atEnd is set when the file ends with this line
// (which is read all the same: the entry after the last line end).
void ReadListLine(FILE* file, WCHAR* line, bool* atEnd);
