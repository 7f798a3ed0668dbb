#include "boot_request.h"

#include <string>
#include <vector>

#include "boot_execute_list.h"
#include "registry_names.h"
#include "engine_io.h"

namespace {

// The boot-time program's entry with the words of this process's command
// line after the program name. False when the line cannot be split or the
// entry does not fit in kBootEntryChars (terminator included).
bool BuildBootTimeEntry(std::u16string& entry) {
  int wordCount = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &wordCount);
  if (words == nullptr) return false;
  entry = kBootTimeEntry;
  for (int i = 1; i < wordCount; ++i) {
    entry.push_back(u' ');
    entry += words[i];
  }
  LocalFree(words);
  return entry.size() < kBootEntryChars;
}

// True for a drive root as a path of the list: a letter and a colon, with or
// without the backslash. Only those get a disk check.
bool IsDriveRoot(const WCHAR* text) {
  if (text == nullptr) return false;
  const bool letter = (text[0] >= u'a' && text[0] <= u'z') || (text[0] >= u'A' && text[0] <= u'Z');
  if (!letter || text[1] != u':') return false;
  return text[2] == 0 || (text[2] == u'\\' && text[3] == 0);
}

// The disk-check entries of the mode (1 "/p", 2 "/r") for the drive roots of
// the list, in list order.
void AddDiskCheckEntries(const PatternList* pathList, INT32 checkMode,
                         std::vector<std::u16string>& entries) {
  if (checkMode != 1 && checkMode != 2) return;
  for (const PatternList* node = pathList; node != nullptr; node = node->next) {
    if (IsDriveRoot(node->text)) entries.push_back(DiskCheckEntry(checkMode, node->text));
  }
}

// Saves the list before the request in BootExecuteBak. A list that already
// holds a one-shot request of ours is not saved over an existing backup,
// which holds the list from before that request; without a backup, it is
// saved without our one-shot entries, so that putting it back never starts
// an old request again. A missing list is saved as the empty list. False,
// with nothing written, when BootExecute cannot be read or is too long, or
// when the backup cannot be stored.
bool BackUpBootExecute(HKEY key) {
  std::vector<BYTE> list(kBootListReadBytes);
  DWORD size = kBootListReadBytes;
  const LSTATUS read = Io().queryValue(key, kValueBootExecute, nullptr, list.data(), &size);
  if (read == ERROR_FILE_NOT_FOUND) {
    list = JoinMultiString({});
  } else if (read == ERROR_SUCCESS && size <= kBootListReadBytes) {
    list.resize(size);
  } else {
    return false;
  }
  std::vector<std::u16string> strings = SplitMultiString(list);
  bool holdsRequest = false;
  for (const std::u16string& entry : strings) holdsRequest = holdsRequest || IsOneShotBootEntry(entry);
  if (holdsRequest) {
    DWORD backupSize = 0;
    const LSTATUS backup =
        Io().queryValue(key, kValueBootExecuteBackup, nullptr, nullptr, &backupSize);
    if (backup == ERROR_SUCCESS || backup == ERROR_MORE_DATA) return true;
    std::vector<std::u16string> kept;
    for (const std::u16string& entry : strings) {
      if (!IsOneShotBootEntry(entry)) kept.push_back(entry);
    }
    list = JoinMultiString(kept);
  }
  return Io().setValue(key, kValueBootExecuteBackup, REG_MULTI_SZ, list.data(),
                       static_cast<DWORD>(list.size())) == ERROR_SUCCESS;
}

}  // namespace

std::u16string DiskCheckEntry(INT32 checkMode, const std::u16string& driveRoot) {
  std::u16string entry = checkMode == 1 ? u"autocheck autochk /p \\??\\" : u"autocheck autochk /r \\??\\";
  entry += driveRoot;
  if (entry.back() == u'\\') entry.pop_back();
  return entry;
}

INT32 StoreBootTimeRequest(const std::vector<std::u16string>& entries) {
  const std::vector<BYTE> request = JoinMultiString(entries);
  if (request.size() / sizeof(WCHAR) > kBootListChars) return 0;

  HKEY key = nullptr;
  if (Io().openKey(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, &key) != ERROR_SUCCESS) {
    return 0;
  }
  INT32 stored = 0;
  if (BackUpBootExecute(key) &&
      Io().setValue(key, kValueBootExecute, REG_MULTI_SZ, request.data(),
                    static_cast<DWORD>(request.size())) == ERROR_SUCCESS) {
    stored = 1;
  }
  Io().closeKey(key);
  return stored;
}

INT32 ScheduleBootTimeRun(DefragJob* job, PatternList* pathList, INT32 checkMode) {
  (void)job;
  std::u16string bootEntry;
  if (!BuildBootTimeEntry(bootEntry)) return 0;
  std::vector<std::u16string> entries;
  AddDiskCheckEntries(pathList, checkMode, entries);
  entries.push_back(bootEntry);
  return StoreBootTimeRequest(entries);
}
