#include <cstring>

#include "engine_strings.h"
#include "job_heap.h"
#include "mft_reader.h"

namespace {

constexpr ULONGLONG kRootDirectory = 5;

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

// The numbers of one climb up a parent chain: on the stack while short,
// on the job heap when deeper.
class Chain {
 public:
  ~Chain() {
    if (numbers_ != local_) JobHeapFree(numbers_);
  }
  bool Push(ULONGLONG number) {
    if (size_ == capacity_) {
      const SIZE_T capacity = capacity_ * 2;
      auto* grown = static_cast<ULONGLONG*>(JobHeapAlloc(capacity * sizeof(ULONGLONG)));
      if (grown == nullptr) return false;
      std::memcpy(grown, numbers_, size_ * sizeof(ULONGLONG));
      if (numbers_ != local_) JobHeapFree(numbers_);
      numbers_ = grown;
      capacity_ = capacity;
    }
    numbers_[size_++] = number;
    return true;
  }
  bool Empty() const { return size_ == 0; }
  ULONGLONG Pop() { return numbers_[--size_]; }

 private:
  ULONGLONG local_[256];
  ULONGLONG* numbers_ = local_;
  SIZE_T size_ = 0;
  SIZE_T capacity_ = 256;
};

// The path under which the children of directory number hang: the volume
// path for the root, else the folder path of its parent and its plain name.
// The chain is climbed without recursion, each folder path is built once
// whatever the order of the requests, and a chain that loops or meets a
// number that is no directory of the scan gives no path to any folder on it.
const WCHAR* FolderPath(MftRecordTable* table, ULONGLONG number, const WCHAR* volumePath) {
  Chain chain;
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
    // kOnChain here is a loop; kNoPath a chain already found broken.
    if (entry == nullptr || entry->pathState != kUnresolved || entry->record == nullptr ||
        entry->isDirectory != 1 || entry->folderName == nullptr || !chain.Push(current)) {
      break;
    }
    entry->pathState = kOnChain;
    current = entry->parent;
  }
  while (!chain.Empty()) {
    MftTableEntry* entry = &table->entries[chain.Pop()];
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

namespace {

// The folder path the children of directory number hang under, when it is
// known without climbing: the volume path for the root, a resolved folder's
// path; nullptr otherwise.
const WCHAR* KnownFolderPath(const MftRecordTable* table, ULONGLONG number, const WCHAR* volumePath) {
  if (number == kRootDirectory) return volumePath;
  if (number >= table->count) return nullptr;
  const MftTableEntry& entry = table->entries[number];
  return entry.pathState == kResolved ? entry.folderPath : nullptr;
}

}  // namespace

void ResolvePathDuringScan(FileRecord* record, MftRecordTable* table, DefragJob* job) {
  if (record == nullptr || table == nullptr || job == nullptr || record->path != nullptr) return;
  if (record->name == nullptr || record->name != record->altName) return;
  const WCHAR* volumePath = job->volumePath != nullptr ? job->volumePath : u"";
  const WCHAR* folder = nullptr;
  if (record->mftNumber == kRootDirectory) {
    folder = volumePath;
  } else if (record->parentMftNumber != record->mftNumber) {
    folder = KnownFolderPath(table, record->parentMftNumber, volumePath);
  }
  if (folder == nullptr) return;
  WCHAR* path = JoinPath(folder, record->name);
  if (path == nullptr) return;  // ResolvePath tries again
  record->path = path;
  record->altPath = path;
  JobHeapFree(record->name);
  record->name = nullptr;
  record->altName = nullptr;
}

void ResolveFolderDuringScan(MftRecordTable* table, ULONGLONG number, DefragJob* job) {
  if (table == nullptr || job == nullptr || number >= table->count || number == kRootDirectory) return;
  MftTableEntry* entry = &table->entries[number];
  if (entry->pathState != kUnresolved || entry->record == nullptr || entry->isDirectory != 1 ||
      entry->folderName == nullptr || entry->parent == number) {
    return;
  }
  const WCHAR* volumePath = job->volumePath != nullptr ? job->volumePath : u"";
  const WCHAR* top = KnownFolderPath(table, entry->parent, volumePath);
  if (top == nullptr) return;
  entry->folderPath = JoinPath(top, entry->folderName);
  if (entry->folderPath != nullptr) entry->pathState = kResolved;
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
