#include "prefetch_layout.h"

#include <cstdio>

#include "engine_strings.h"
#include "job_heap.h"
#include "system_pass.h"
#include "file_open.h"
#include "retrieval_pointers.h"
#include "engine_io.h"

namespace {

constexpr const WCHAR* kLayoutFileName = u"prefetch\\layout.ini";

// The job's Windows folder (which ends with its backslash) followed by
// prefetch\layout.ini, in buffer (kJobTextChars characters). 0 when the
// folder is unknown or the path does not fit.
INT32 LayoutFilePath(WCHAR* buffer, const DefragJob* job) {
  const WCHAR* windows = job->windowsDirectory;
  if (windows == nullptr || windows[0] == 0) return 0;
  return JoinText(buffer, kJobTextChars, windows, kLayoutFileName);
}

// Reads one line of the list into line (kLayoutLineChars + 1 characters):
// two-byte units up to and including a CR, every unit but CR and LF kept
// while fewer than kLayoutLineChars are. Answers false once the end of the
// file (or a failed read) came before a CR.
bool ReadLayoutLine(FILE* file, WCHAR* line) {
  DWORD kept = 0;
  bool more = true;
  for (;;) {
    const wint_t unit = _fgetwc_nolock(file);
    if (unit == WEOF) {
      more = false;
      break;
    }
    if (unit == u'\r') break;
    if (unit != u'\n' && kept < kLayoutLineChars) line[kept++] = static_cast<WCHAR>(unit);
  }
  line[kept] = 0;
  return more;
}

// When line names a file that the pass may place, its clusters and first
// cluster; 0 otherwise. The tests on the text come first, so that paths of
// other volumes and of the metadata files are never opened.
INT32 QualifyLayoutLine(const WCHAR* line, DefragJob* job, ULONGLONG* clusters, ULONGLONG* firstLcn) {
  if (line[0] == 0) return 0;
  if (FindSubstringNoCase(line, job->path) == nullptr) return 0;
  if (FindSubstringNoCase(line, u"$") != nullptr) return 0;
  // A missing file reports all bits, the folder bit among them.
  if ((Io().attributes(line) & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  HANDLE handle = OpenFileForQuery(line, job);
  if (handle == nullptr) return 0;
  *firstLcn = 0;
  *clusters = GetFileClusters(handle, firstLcn, nullptr, job);
  CloseRecordHandle(handle, job);
  if (*clusters >= 1 && *clusters <= kLayoutFileMaxClusters) return 1;
  // Where the hives can move, the list places them whatever their size; a
  // file whose runs could not be read is left out all the same.
  return job->policy.layoutHivesAnySize == 1 && *clusters != kClustersUnknown &&
                 FindSubstringNoCase(line, u"system32\\config") != nullptr
             ? 1
             : 0;
}

}  // namespace

INT32 ReadPrefetchLayout(LayoutQueue* queue, DefragJob* job) {
  if (queue == nullptr || job == nullptr) return 0;
  WCHAR* path = static_cast<WCHAR*>(JobHeapAlloc(kJobTextChars * sizeof(WCHAR)));
  if (path == nullptr) return 0;
  FILE* file = LayoutFilePath(path, job) == 1 ? Io().openStream(path, u"rb") : nullptr;
  JobHeapFree(path);
  if (file == nullptr) return 0;
  WCHAR* line = static_cast<WCHAR*>(JobHeapAlloc((kLayoutLineChars + 1) * sizeof(WCHAR)));
  if (line == nullptr) {
    fclose(file);
    return 0;
  }
  bool more = true;
  while (more && job->stop.load() == 0) {
    more = ReadLayoutLine(file, line);
    ULONGLONG clusters = 0;
    ULONGLONG firstLcn = 0;
    if (QualifyLayoutLine(line, job, &clusters, &firstLcn) == 1) {
      job->layoutClusters += clusters;
      job->layoutFiles += 1;
      QueueLayoutFile(queue, firstLcn, job);
    }
  }
  JobHeapFree(line);
  fclose(file);
  return 1;
}
