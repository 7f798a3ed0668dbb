#include "system_file_list.h"

#include "engine_strings.h"
#include "job_heap.h"
#include "pattern_list.h"

namespace {

// The six special paths: under the volume the MFT and the paging file,
// under the Windows folder the four registry hives.
PatternList* BuildSpecialNames(const DefragJob* job) {
  static const WCHAR* const kVolumeNames[] = {u"\\$Mft", u"\\pagefile.sys"};
  static const WCHAR* const kHiveNames[] = {u"system32\\config\\sam", u"system32\\config\\security",
                                            u"system32\\config\\software",
                                            u"system32\\config\\system"};
  const WCHAR* volume = job->volumePath != nullptr ? job->volumePath : u"";
  const WCHAR* windows = job->windowsDirectory != nullptr ? job->windowsDirectory : u"";
  PatternList* head = NewPatternList();
  if (head == nullptr) return nullptr;
  PatternList* last = head;
  WCHAR buffer[kJobTextChars];
  auto add = [&](const WCHAR* first, const WCHAR* second) {
    if (last == nullptr) return;
    if (JoinText(buffer, kJobTextChars, first, second) == 0) {
      last = nullptr;
      return;
    }
    last = AddPatternEntry(last, buffer);
  };
  for (const WCHAR* name : kVolumeNames) add(volume, name);
  for (const WCHAR* name : kHiveNames) add(windows, name);
  if (last == nullptr) {
    FreePatternList(head);
    return nullptr;
  }
  return head;
}

}  // namespace

INT32 CheckSpecialFile(FileRecord* record, DefragJob* job) {
  if (record == nullptr || job == nullptr || record->openPath == nullptr) return 0;
  if (job->specialFiles == nullptr) {
    SpecialFileList* head = static_cast<SpecialFileList*>(JobHeapAlloc(sizeof(SpecialFileList)));
    if (head == nullptr) return 0;
    head->record = nullptr;
    head->next = nullptr;
    head->names = BuildSpecialNames(job);
    if (head->names == nullptr) {
      JobHeapFree(head);
      return 0;
    }
    job->specialFiles = head;
  }
  bool special = false;
  for (const PatternList* name = job->specialFiles->names; name != nullptr; name = name->next) {
    if (EqualsNoCase(record->openPath, name->text) == 1) {
      special = true;
      break;
    }
  }
  if (!special) return 0;
  SpecialFileList* node = static_cast<SpecialFileList*>(JobHeapAlloc(sizeof(SpecialFileList)));
  if (node != nullptr) {
    node->record = record;
    node->names = nullptr;
    node->next = nullptr;
    SpecialFileList* last = job->specialFiles;
    while (last->next != nullptr) last = last->next;
    last->next = node;
  }
  return 1;
}
