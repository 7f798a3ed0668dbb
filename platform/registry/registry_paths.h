// Key and value names of the registry: the case folding that makes lookups
// case-insensitive, and the splitting of key paths into levels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace quarn::registry {

// The upper-case form of one UTF-16 unit under the registry's folding: ASCII,
// Latin-1, Latin Extended-A, Greek, Cyrillic and the full-width Latin letters.
// The folded names are kept in registry.sqlite, so this table must never
// change without a new fold version of the file.
char16_t FoldUnit(char16_t unit);

// The folded form of a whole name (unit by unit).
std::u16string FoldName(std::u16string_view name);

// A NUL-terminated name as a string; NULL is the empty name.
std::u16string NameOf(LPCWSTR name);

// The longest name a key may have, in UTF-16 units (Windows' limit).
inline constexpr size_t kMaxKeyNameChars = 255;

// Splits a key path at its backslashes into *levels. An empty or NULL path has
// no levels; one trailing backslash is dropped. Answers false for a path with an
// empty level ("\\a", "a\\\\b", "\\").
bool SplitKeyPath(LPCWSTR path, std::vector<std::u16string>* levels);

}  // namespace quarn::registry
