// Win32 path names: what a path names, after the rules of the Win32 calls.
//
//   "C:\dir\file", "C:/dir/file"     a file on drive C
//   "C:dir", "dir", "\dir"           relative to the current directory "C:\"
//   "\\?\C:\dir\file"                the same, the prefix taken off
//   "\\.\C:", "\\?\C:"               the volume of drive C
//   "\\?\Volume{GUID}"               the volume with that GUID
//   "\\?\Volume{GUID}\dir"           a file on it (the root with nothing after '\')
//   "\\.\PhysicalDrive0"             the disk under the first NTFS drive
//   "file:stream", "file:stream:$DATA", "dir:$I30:$INDEX_ALLOCATION",
//   "file::$REPARSE_POINT"           a stream, in the last component only
//
// "." and ".." components are resolved by name, never beyond the drive's
// root, so that no path reaches above it; trailing dots and blanks of a
// component go, as Windows drops them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace quarn {

enum class PathKind { file, volume, physical_drive };

struct Win32Path {
  PathKind kind = PathKind::file;
  char letter = 0;              // upper case; 0 when the volume is named by GUID
  std::u16string volume_guid;   // "{...}" in lower case when named so
  uint32_t disk = 0;            // physical_drive: N
  std::vector<std::u16string> components;  // file: the names below the root
  bool has_stream = false;      // the last component named a stream
  std::u16string stream;        // its name (may be empty: "file::$DATA")
  std::u16string stream_type;   // "$DATA", "$BITMAP", ... in upper case; empty when left out
  bool trailing_separator = false;  // the path ended in '\' after a name

  bool is_root() const { return kind == PathKind::file && components.empty(); }
};

// Parses a path. With allow_wildcards the last component may hold '*' and
// '?' (a search pattern). FALSE with *error: ERROR_INVALID_NAME for a bad
// character, a colon outside the last component or a bad stream part;
// ERROR_PATH_NOT_FOUND for forms that name no drive (UNC paths, devices);
// ERROR_FILENAME_EXCED_RANGE for a component over 255 or a path over 32,767
// characters; ERROR_INVALID_PARAMETER for an empty path.
bool ParseWin32Path(std::u16string_view path, bool allow_wildcards, Win32Path* parsed,
                    DWORD* error);

// The full Win32 path of a parsed file path: "C:\dir\file:stream:$TYPE"
// (the drive root "C:\"; a trailing separator kept). Paths named by volume
// GUID keep that form.
std::u16string FormatWin32Path(const Win32Path& parsed);

// Case-insensitive equality of names (simple upper-casing per UTF-16 unit).
bool NamesEqualNoCase(std::u16string_view a, std::u16string_view b);

// A name in upper case, unit by unit.
std::u16string UpperName(std::u16string_view name);

// Windows wildcard match of a name: '*' any run, '?' one character (or none
// at the end), "*.*" matching every name; case-insensitive.
bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name);

}  // namespace quarn
