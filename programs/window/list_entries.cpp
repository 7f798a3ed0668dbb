/*
 * Reads, filters, rewrites and appends the UTF-16 list files in the install folder named by the
 * settings. Entries are separated by line breaks: writing puts a break only between entries, and
 * appending puts one before the new entry.
 */
#include "list_entries.h"

#include <windows.h>

#include "list_files.h"
#include "registry_names.h"
#include "settings.h"

namespace {

// The install folder (without its trailing backslash) followed by fileName.
std::u16string InstallFile(const char16_t* fileName) {
  std::vector<WCHAR> folder(32767);
  ReadSetting(kSubkeyNone, kValueInstallPath, folder.data(), 32767, u"");
  std::u16string path = folder.data();
  // The trailing backslash is dropped because fileName brings its own leading one.
  if (!path.empty() && path.back() == u'\\') path.pop_back();
  return path + fileName;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

std::vector<std::u16string> ReadListEntries(const char16_t* fileName) {
  std::vector<std::u16string> entries;
  FILE* file = _wfopen(InstallFile(fileName).c_str(), u"r, ccs=UTF-16LE");
  if (file == nullptr) return entries;
  std::vector<WCHAR> line(kListLineChars + 1);
  bool atEnd = false;
  // Every line read becomes an entry, blank ones included; ShownEntries filters them out for
  // display.
  while (!atEnd) {
    ReadListLine(file, line.data(), &atEnd);
    entries.emplace_back(line.data());
  }
  fclose(file);
  return entries;
}

std::vector<std::u16string> ShownEntries(const std::vector<std::u16string>& entries) {
  std::vector<std::u16string> shown;
  for (const std::u16string& entry : entries) {
    size_t first = 0;
    while (first < entry.size() && IsBlank(entry[first])) ++first;
    if (first < entry.size()) shown.push_back(entry);
  }
  return shown;
}

bool WriteListEntries(const char16_t* fileName, const std::vector<std::u16string>& entries) {
  FILE* file = _wfopen(InstallFile(fileName).c_str(), u"w, ccs=UTF-16LE");
  if (file == nullptr) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) fputws(u"\n", file);
    fputws(entries[i].c_str(), file);
  }
  fflush(file);
  fclose(file);
  return true;
}

bool AppendListEntry(const char16_t* fileName, const std::u16string& entry) {
  FILE* file = _wfopen(InstallFile(fileName).c_str(), u"a,ccs=UTF-16LE");
  if (file == nullptr) return false;
  // The leading break separates the new entry from the file's last line. On an empty or new file
  // it leaves a blank first line, which ShownEntries hides.
  fputws(u"\n", file);
  fputws(entry.c_str(), file);
  fflush(file);
  fclose(file);
  return true;
}
