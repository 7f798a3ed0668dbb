#include "mft_paths.h"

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
    MftFolder* folder = FolderOf(table, current);
    if (folder != nullptr && folder->pathState == kResolved) {
      top = folder->folderPath;
      break;
    }
    // kOnChain here is a loop; kNoPath a chain already found broken.
    if (folder == nullptr || folder->pathState != kUnresolved || !chain.Push(current)) break;
    folder->pathState = kOnChain;
    current = folder->parent;
  }
  while (!chain.Empty()) {
    MftFolder* folder = FolderOf(table, chain.Pop());
    folder->folderPath = top == nullptr ? nullptr : JoinPath(top, folder->folderName);
    folder->pathState = folder->folderPath != nullptr ? kResolved : kNoPath;
    top = folder->folderPath;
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
const WCHAR* KnownFolderPath(MftRecordTable* table, ULONGLONG number, const WCHAR* volumePath) {
  if (number == kRootDirectory) return volumePath;
  const MftFolder* folder = FolderOf(table, number);
  return folder != nullptr && folder->pathState == kResolved ? folder->folderPath : nullptr;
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
  if (table == nullptr || job == nullptr || number == kRootDirectory) return;
  MftFolder* folder = FolderOf(table, number);
  if (folder == nullptr || folder->pathState != kUnresolved || folder->parent == number) return;
  const WCHAR* volumePath = job->volumePath != nullptr ? job->volumePath : u"";
  const WCHAR* top = KnownFolderPath(table, folder->parent, volumePath);
  if (top == nullptr) return;
  folder->folderPath = JoinPath(top, folder->folderName);
  if (folder->folderPath != nullptr) folder->pathState = kResolved;
}

MftRecordTable* NewMftRecordTable(ULONGLONG count) {
  auto* table = static_cast<MftRecordTable*>(JobHeapAlloc(sizeof(MftRecordTable)));
  if (table == nullptr) return nullptr;
  std::memset(static_cast<void*>(table), 0, sizeof *table);
  const SIZE_T bytes = count * sizeof(MftTableEntry);
  table->entries = static_cast<MftTableEntry*>(JobHeapAlloc(bytes));
  if (table->entries == nullptr) {
    JobHeapFree(table);
    return nullptr;
  }
  std::memset(static_cast<void*>(table->entries), 0, bytes);
  table->count = count;
  return table;
}

MftFolder* FolderOf(MftRecordTable* table, ULONGLONG number) {
  if (table == nullptr || number >= table->count) return nullptr;
  const ULONGLONG folder = table->entries[number].folder;
  return folder == 0 ? nullptr : &table->folders[folder - 1];
}

bool AddFolder(MftRecordTable* table, ULONGLONG number, const WCHAR* name, ULONGLONG parent) {
  if (table == nullptr || number >= table->count) return true;
  if (table->folderCount == table->folderCapacity) {
    const ULONGLONG capacity = table->folderCapacity == 0 ? 64 : table->folderCapacity * 2;
    auto* grown = static_cast<MftFolder*>(JobHeapAlloc(capacity * sizeof(MftFolder)));
    if (grown == nullptr) return false;
    if (table->folderCount != 0) {
      std::memcpy(static_cast<void*>(grown), table->folders, table->folderCount * sizeof(MftFolder));
    }
    JobHeapFree(table->folders);
    table->folders = grown;
    table->folderCapacity = capacity;
  }
  WCHAR* copy = JobHeapDupString(name);
  if (copy == nullptr) return false;
  table->folders[table->folderCount] = MftFolder{copy, nullptr, parent, kUnresolved};
  table->entries[number].folder = ++table->folderCount;
  return true;
}

void FreeMftRecordTable(MftRecordTable* table) {
  if (table == nullptr) return;
  for (ULONGLONG i = 0; i < table->folderCount; ++i) {
    JobHeapFree(table->folders[i].folderName);
    JobHeapFree(table->folders[i].folderPath);
  }
  JobHeapFree(table->folders);
  JobHeapFree(table->entries);
  JobHeapFree(table);
}
