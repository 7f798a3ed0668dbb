#include "mft_paths.h"

#include <cstring>

#include "engine_strings.h"
#include "job_heap.h"
#include "mft_reader.h"
#include "record_path.h"

namespace {

constexpr ULONGLONG kRootDirectory = 5;

enum PathState : INT32 { kUnresolved = 0, kResolved = 1, kNoPath = 2, kOnChain = 3 };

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
    folder->folderPath = top == nullptr ? nullptr : JoinFolderPath(top, folder->folderName);
    folder->pathState = folder->folderPath != nullptr ? kResolved : kNoPath;
    top = folder->folderPath;
  }
  return top;
}

// The folder path of the root's children: the volume path, copied once per
// table so that it outlives the job's own.
const WCHAR* RootFolder(MftRecordTable* table, DefragJob* job) {
  if (table->rootPath == nullptr) {
    table->rootPath = JobHeapDupString(job->volumePath != nullptr ? job->volumePath : u"");
  }
  return table->rootPath;
}

}  // namespace

void ResolvePath(FileRecord* record, MftRecordTable* table, DefragJob* job) {
  if (record == nullptr || table == nullptr || job == nullptr || record->folderPath != nullptr) return;
  if (record->name == nullptr) return;
  const WCHAR* root = RootFolder(table, job);
  if (root == nullptr) return;
  if (record->mftNumber == kRootDirectory) {
    record->folderPath = root;
  } else if (record->parentMftNumber != record->mftNumber) {
    record->folderPath = FolderPath(table, record->parentMftNumber, root);
  }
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
  if (record == nullptr || table == nullptr || job == nullptr || record->folderPath != nullptr) return;
  if (record->name == nullptr) return;
  const WCHAR* root = RootFolder(table, job);
  if (root == nullptr) return;
  if (record->mftNumber == kRootDirectory) {
    record->folderPath = root;
  } else if (record->parentMftNumber != record->mftNumber) {
    record->folderPath = KnownFolderPath(table, record->parentMftNumber, root);
  }
}

void ResolveFolderDuringScan(MftRecordTable* table, ULONGLONG number, DefragJob* job) {
  if (table == nullptr || job == nullptr || number == kRootDirectory) return;
  MftFolder* folder = FolderOf(table, number);
  if (folder == nullptr || folder->pathState != kUnresolved || folder->parent == number) return;
  const WCHAR* root = RootFolder(table, job);
  const WCHAR* top = root != nullptr ? KnownFolderPath(table, folder->parent, root) : nullptr;
  if (top == nullptr) return;
  folder->folderPath = JoinFolderPath(top, folder->folderName);
  if (folder->folderPath != nullptr) folder->pathState = kResolved;
}

MftRecordTable* NewMftRecordTable(ULONGLONG count) {
  auto* table = static_cast<MftRecordTable*>(JobHeapAlloc(sizeof(MftRecordTable)));
  if (table == nullptr) return nullptr;
  std::memset(static_cast<void*>(table), 0, sizeof *table);
  // A folder's place, 1 + its index, must fit the entry of its number.
  if (count > 0xFFFFFFFFULL) {
    JobHeapFree(table);
    return nullptr;
  }
  const SIZE_T bytes = count * sizeof(DWORD);
  table->folderOf = static_cast<DWORD*>(JobHeapAlloc(bytes));
  if (table->folderOf == nullptr) {
    JobHeapFree(table);
    return nullptr;
  }
  std::memset(table->folderOf, 0, bytes);
  table->count = count;
  return table;
}

MftFolder* FolderOf(MftRecordTable* table, ULONGLONG number) {
  if (table == nullptr || number >= table->count) return nullptr;
  const ULONGLONG folder = table->folderOf[number];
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
  table->folderOf[number] = static_cast<DWORD>(++table->folderCount);
  return true;
}

void KeepFolderPaths(MftRecordTable* table, DefragJob* job) {
  if (table == nullptr || job == nullptr) return;
  FreeFolderPaths(job);
  auto* kept = static_cast<FolderPaths*>(JobHeapAlloc(sizeof(FolderPaths)));
  WCHAR** texts = table->folderCount == 0 ? nullptr
                      : static_cast<WCHAR**>(JobHeapAlloc(table->folderCount * sizeof(WCHAR*)));
  if (kept != nullptr && (texts != nullptr || table->folderCount == 0)) {
    *kept = FolderPaths{table->rootPath, texts, 0};
    for (ULONGLONG i = 0; i < table->folderCount; ++i) {
      if (table->folders[i].folderPath != nullptr) texts[kept->count++] = table->folders[i].folderPath;
    }
    job->folderPaths = kept;
  } else {
    // No room for the list: the paths stay on the heap until it goes.
    JobHeapFree(kept);
    JobHeapFree(texts);
  }
  table->rootPath = nullptr;
  for (ULONGLONG i = 0; i < table->folderCount; ++i) table->folders[i].folderPath = nullptr;
}

void FreeMftRecordTable(MftRecordTable* table) {
  if (table == nullptr) return;
  JobHeapFree(table->rootPath);
  for (ULONGLONG i = 0; i < table->folderCount; ++i) {
    JobHeapFree(table->folders[i].folderName);
    JobHeapFree(table->folders[i].folderPath);
  }
  JobHeapFree(table->folders);
  JobHeapFree(table->folderOf);
  JobHeapFree(table);
}
