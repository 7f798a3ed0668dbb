#include "record_path.h"

#include <cstring>
#include <string>

#include "engine_strings.h"
#include "job_heap.h"

namespace {

// The one colon test of a path's pieces: from the first backslash on (the
// drive's colon before it is no stream part).
struct StreamPartScan {
  bool afterBackslash = false;
  // True once a colon stands after a backslash in text.
  bool Finds(const WCHAR* text) {
    for (; *text != 0; ++text) {
      if (*text == u'\\') {
        afterBackslash = true;
      } else if (*text == u':' && afterBackslash) {
        return true;
      }
    }
    return false;
  }
};

}  // namespace

WCHAR* JoinFolderPath(const WCHAR* folder, const WCHAR* name) {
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

INT32 HasOpenPath(const FileRecord* record) {
  if (record == nullptr) return 0;
  return record->openPath != nullptr || (record->folderPath != nullptr && record->name != nullptr) ? 1 : 0;
}

const WCHAR* RecordPathText(const FileRecord* record) {
  if (record == nullptr) return nullptr;
  if (record->openPath != nullptr || record->folderPath == nullptr || record->name == nullptr) {
    return record->openPath;
  }
  // One buffer per thread, reused: the path is read and let go at once.
  thread_local std::u16string text;
  text.assign(record->folderPath);
  text.push_back(u'\\');
  text.append(record->name);
  return text.c_str();
}

HeldRecordPath::~HeldRecordPath() { JobHeapFree(joined_); }

const WCHAR* HeldRecordPath::Text() {
  if (record_ == nullptr) return nullptr;
  if (record_->openPath != nullptr || record_->folderPath == nullptr || record_->name == nullptr) {
    return record_->openPath;
  }
  if (!asked_) {
    asked_ = true;
    joined_ = JoinFolderPath(record_->folderPath, record_->name);
  }
  return joined_;
}

INT32 PathHasStreamPart(const FileRecord* record) {
  if (record == nullptr) return 0;
  StreamPartScan scan;
  if (record->openPath != nullptr) return scan.Finds(record->openPath) ? 1 : 0;
  if (record->folderPath == nullptr || record->name == nullptr) return 0;
  if (scan.Finds(record->folderPath)) return 1;
  scan.afterBackslash = true;  // the backslash that joins the two
  return scan.Finds(record->name) ? 1 : 0;
}

void FreeFolderPaths(DefragJob* job) {
  if (job == nullptr || job->folderPaths == nullptr) return;
  FolderPaths* paths = job->folderPaths;
  for (ULONGLONG i = 0; i < paths->count; ++i) JobHeapFree(paths->texts[i]);
  JobHeapFree(paths->texts);
  JobHeapFree(paths->root);
  JobHeapFree(paths);
  job->folderPaths = nullptr;
}
