// The boot screen's progress lines and stage reports, and the engine's hooks
// that lead to them: the engine's stage rules (percent, 100 at the end of a
// stage) call OnProgress and OnStageFinished, which print here. Nothing is
// printed per file.

#include "boot_program.h"
#include "engine_hooks.h"
#include "engine_strings.h"
#include "file_predicates.h"
#include "record_path.h"

namespace boottime {

namespace {

constexpr const WCHAR kEscHint[] = u"\n\nYou can press ESC key any time to exit...  ";
constexpr int kMegabyteShift = 20;

// The registry row: the hive records seen and the fragments summed so far.
// The row shows the sum of the three hives before the fourth (the fourth is
// added afterwards), as the console's report computes it. Each block of rows
// counts its own hives, so that a later target's report has its row too.
struct HiveSum {
  ULONGLONG seen = 0;
  ULONGLONG sum = 1;
};

bool Contains(const WCHAR* text, const WCHAR* part) {
  return text != nullptr && FindSubstringNoCase(text, part) != nullptr;
}

// The special-file rows with the records' fragment counts now. The HTML
// report's rows come from the figures the analysis kept on the job.
void PrintSpecialRows(DefragJob* job) {
  if (job->specialFiles == nullptr) return;
  HiveSum hives;
  PrintFormat(u"\r\n");
  for (SpecialFileList* node = job->specialFiles->next; node != nullptr; node = node->next) {
    if (node->record == nullptr) continue;
    const WCHAR* path = RecordOpenPath(node->record);
    const ULONGLONG fragments = CountFragments(node->record);
    if (Contains(path, u"$Mft")) {
      PrintFormat(u" MFT Fragments - %I64u\r\n", fragments);
    } else if (Contains(path, u"pagefile.sys")) {
      PrintFormat(u" Pagefile Fragments - %I64u\r\n", fragments);
    } else if (Contains(path, u"hiberfil.sys")) {
      PrintFormat(u" Hibernation File Fragments - %I64u\r\n", fragments);
    } else if (Contains(path, u"sam") || Contains(path, u"security") ||
               Contains(path, u"system") || Contains(path, u"software")) {
      if (++hives.seen == 4) PrintFormat(u" Registry Fragments - %I64u\r\n", hives.sum);
      hives.sum += fragments - 1;
    }
  }
}

ULONGLONG PercentOf(ULONGLONG part, ULONGLONG total) { return part * 100 / total; }

void PrintPercentages(ULONGLONG fragmentedClusters, ULONGLONG fragmentedItems, DefragJob* job) {
  if (job->fileClusters == 0) PrintFormat(u"\r\n Fragmentation Percentage By Size - 0%%");
  else
    PrintFormat(u"\r\n Fragmentation Percentage By Size - %I64u%%",
                PercentOf(fragmentedClusters, job->fileClusters));
  if (job->itemCount == 0) PrintFormat(u"\r\n Fragmentation Percentage By Count - 0%%\r\n");
  else
    PrintFormat(u"\r\n Fragmentation Percentage By Count - %I64u%%\r\n",
                PercentOf(fragmentedItems, job->itemCount));
}

void PrintAnalysisReport(DefragJob* job) {
  PrintFormat(u"\r\n\r\nAnalysis Report For %s\r\n\r\n", job->path);
  if (TextLength(job->path) <= 3) {
    PrintFormat(u" Volume Size - %I64u MB\r\n", job->volumeBytes >> kMegabyteShift);
    PrintFormat(u" Free Space - %I64u MB\r\n", job->freeBytes >> kMegabyteShift);
  } else {
    PrintFormat(u" Total Size - %I64u MB\r\n",
                (job->fileClusters * job->bytesPerCluster) >> kMegabyteShift);
  }
  PrintFormat(u"\r\n Total Files - %I64u", job->fileCount);
  PrintFormat(u"\r\n Total Directories - %I64u", job->directoryCount);
  PrintFormat(u"\r\n Total Excluded - %I64u\r\n", job->excludedCount);
  PrintFormat(u"\r\n Total Fragmented Files - %I64u", job->fragmentedFileCount);
  PrintFormat(u"\r\n Total Fragmented Directories - %I64u", job->fragmentedDirectoryCount);
  PrintFormat(u"\r\n Total Fragmented Bytes - %I64u MB\r\n",
              (job->fragmentedClusters * job->bytesPerCluster) >> kMegabyteShift);
  PrintSpecialRows(job);
  PrintPercentages(job->fragmentedClusters, job->fragmentedFileCount + job->fragmentedDirectoryCount,
                   job);
  if (job->analyzeOnly != 1) {
    PrintFormat(kEscHint);
    PrintFormat(u"\r\n\r\nDefragmenting... 0%%");
  }
}

// The figures left fragmented after the defragment pass (never below 0).
ULONGLONG Left(ULONGLONG before, ULONGLONG done) { return before > done ? before - done : 0; }

void PrintDefragmentReport(DefragJob* job) {
  const ULONGLONG files = Left(job->fragmentedFileCount, job->defragmentedFileCount);
  const ULONGLONG folders = Left(job->fragmentedDirectoryCount, job->defragmentedDirectoryCount);
  const ULONGLONG clusters = Left(job->fragmentedClusters, job->defragmentedClusters);
  PrintFormat(u"\rAnalysis Report For %s After Defragmentation\r\n", job->path);
  PrintFormat(u"\r\n Total Fragmented Files - %I64u", files);
  PrintFormat(u"\r\n Total Fragmented Directories - %I64u", folders);
  PrintFormat(u"\r\n Total Fragmented Bytes - %I64u MB\r\n",
              (clusters * job->bytesPerCluster) >> kMegabyteShift);
  PrintSpecialRows(job);
  PrintPercentages(clusters, files + folders, job);
  const WCHAR* next = nullptr;
  if (job->optimizeDir) next = u"\r\n\r\nOptimizing Directories... 0%%";
  else if (job->optimizeSystem) next = u"\r\n\r\nOptimizing System... 0%%";
  else if (job->freeSpace) next = u"\r\n\r\nFreeing Space... 0%%";
  else if (job->fillGaps) next = u"\r\n\r\nFilling Gaps... 0%%";
  if (next == nullptr) return;
  PrintFormat(kEscHint);
  PrintFormat(next);
}

// The header of the first enabled pass after the directory, system or
// fast-area pass.
void PrintNextHeader(INT32 stage, DefragJob* job) {
  if (stage == 2 && job->optimizeSystem) PrintFormat(u"\r\n\r\nOptimizing System... 0%%");
  else if ((stage == 2 || stage == 5) && job->freeSpace)
    PrintFormat(u"\r\n\r\nFreeing Space... 0%%");
  else if ((stage == 2 || stage == 5 || stage == 7) && job->fillGaps)
    PrintFormat(u"\r\n\r\nFilling Gaps... 0%%");
}

}  // namespace

void PrintStageProgress(INT32 stage, ULONGLONG percent, DefragJob* job) {
  if (job->stop != 0) return;
  switch (stage) {
    case 1: PrintFormat(u"\rDefragmenting... %I64u%%", percent); break;
    case 2: PrintFormat(u"\rOptimizing Directories... %I64u%%", percent); break;
    case 5: PrintFormat(u"\rOptimizing System... %I64u%%", percent); break;
    case 6: PrintFormat(u"\rFilling Gaps... %I64u%%", percent); break;
    case 7: PrintFormat(u"\rFreeing Space... %I64u%%", percent); break;
    default: break;
  }
}

void PrintStageReport(INT32 stage, DefragJob* job) {
  if (job->stop != 0) return;
  if (stage == 0) PrintAnalysisReport(job);
  else if (stage == 1) PrintDefragmentReport(job);
  else PrintNextHeader(stage, job);
}

}  // namespace boottime

// The engine's hooks: progress and stage ends print; per-file news does not.
void OnStatusText(const WCHAR*, DefragJob*) {}
void OnFileStarted(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*) {}
void OnFileFinished(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*, INT32) {}
void OnStageFinished(INT32 stage, DefragJob* job) { boottime::PrintStageReport(stage, job); }
void OnProgress(INT32 stage, ULONGLONG percent, DefragJob* job) {
  boottime::PrintStageProgress(stage, percent, job);
}
