#include <cstring>

#include "engine_strings.h"
#include "job_heap.h"
#include "mft_reader.h"

namespace {

constexpr ULONGLONG kRootDirectory = 5;
constexpr SIZE_T kMaxDepth = 1024;

enum PathState : INT32 { kUnresolved = 0, kResolved = 1, kNoPath = 2, kOnChain = 3 };

// folder + "\" + name on the job heap; nullptr when there is no memory.
WCHAR* JoinPath(const WCHAR* folder, const WCHAR* name) {
  const SIZE_T folderLength = TextLength(folder);
  const SIZE_T nameLength = TextLength(name);
  WCHAR* text = static_cast<WCHAR*>(JobHeapAlloc((folderLength + nameLength + 2) * sizeof(WCHAR)));
  if (text == nullptr) return nullptr;
  std::memcpy(text, folder, folderLength * sizeof(WCHAR));
  text[folderLength] = u'\\';
  std::memcpy(text + folderLength + 1, name, nameLength * sizeof(WCHAR));
  text[folderLength + nameLength + 1] = 0;
  return text;
}

// The path under which the children of directory number hang: the volume
// path for the root, else the folder path of its parent and its plain name.
// The chain is climbed without recursion, each folder path is built once,
// and a chain that loops, passes kMaxDepth levels or meets a number that is
// no directory of the scan gives no path to any folder on it.
const WCHAR* FolderPath(MftRecordTable* table, ULONGLONG number, const WCHAR* volumePath) {
  ULONGLONG chain[kMaxDepth];
  SIZE_T depth = 0;
  const WCHAR* top = nullptr;
  for (ULONGLONG current = number;;) {
    if (current == kRootDirectory) {
      top = volumePath;
      break;
    }
    MftTableEntry* entry = current < table->count ? &table->entries[current] : nullptr;
    if (entry != nullptr && entry->pathState == kResolved) {
      top = entry->folderPath;
      break;
    }
    if (entry == nullptr || entry->pathState != kUnresolved || entry->record == nullptr ||
        entry->isDirectory != 1 || entry->folderName == nullptr || depth == kMaxDepth) {
      break;
    }
    entry->pathState = kOnChain;
    chain[depth++] = current;
    current = entry->parent;
  }
  while (depth != 0) {
    MftTableEntry* entry = &table->entries[chain[--depth]];
    entry->folderPath = top == nullptr ? nullptr : JoinPath(top, entry->folderName);
    entry->pathState = entry->folderPath != nullptr ? kResolved : kNoPath;
    top = entry->folderPath;
  }
  return top;
}

}  // namespace

void ResolvePath(FileRecord* record, MftRecordTable* table, DefragJob* job) {
  if (record == nullptr || table == nullptr || job == nullptr || record->path != nullptr) return;
  const WCHAR* name = record->name != nullptr ? record->name : record->altName;
  if (name == nullptr) return;
  const WCHAR* volumePath = job->volumePath != nullptr ? job->volumePath : u"";
  const WCHAR* folder = nullptr;
  if (record->mftNumber == kRootDirectory) {
    folder = volumePath;
  } else if (record->parentMftNumber != record->mftNumber) {
    folder = FolderPath(table, record->parentMftNumber, volumePath);
  }
  if (folder == nullptr) return;
  record->path = JoinPath(folder, name);
  record->altPath = record->path;
}

void FreeMftRecordTable(MftRecordTable* table) {
  if (table == nullptr) return;
  for (ULONGLONG i = 0; i < table->count && table->entries != nullptr; ++i) {
    JobHeapFree(table->entries[i].folderName);
    JobHeapFree(table->entries[i].folderPath);
  }
  JobHeapFree(table->entries);
  JobHeapFree(table);
}
