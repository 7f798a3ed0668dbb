// The window's own view of the list files exclude.txt and delete.txt: their
// entries as texts of the window's own memory (the job heap belongs to the
// worker, which destroys it at the end of every request), and the writers
// that keep a file in step with its list box.
#pragma once

#include <string>
#include <vector>

// Every line of the install folder's file (name with its leading backslash,
// "\exclude.txt"), as the engine's reader splits them: an empty line gives an
// empty entry, a line holding a NUL character is damaged and gives an empty
// entry, lines are cut at 32,766 characters. A file that does not open gives
// no entries.
std::vector<std::u16string> ReadListEntries(const char16_t* fileName);

// The entries a list box shows: those that are not blank once white space
// is removed at both ends; each kept as read. Unlike a reader that stops at
// the first empty entry, later entries after a blank line are all shown.
std::vector<std::u16string> ShownEntries(const std::vector<std::u16string>& entries);

// Rewrites the file from the entries: UTF-16LE with a byte-order mark, CR LF
// between entries and none after the last. False when it does not open.
bool WriteListEntries(const char16_t* fileName, const std::vector<std::u16string>& entries);

// Appends one entry on a new line (the file is made, with its byte-order
// mark, when missing). False when it does not open.
bool AppendListEntry(const char16_t* fileName, const std::u16string& entry);
