// The boot screen's progress lines and stage reports, and the engine's hooks
// that lead to them: the engine's stage rules (percent, 100 at the end of a
// stage) call OnProgress and OnStageFinished, which print here. Nothing is
// printed per file.

#include "boot_program.h"
#include "engine_hooks.h"
#include "job_run.h"
#include "report_figures.h"
#include "system_file_figures.h"

namespace boottime {

namespace {

constexpr const WCHAR kEscHint[] = u"\n\nYou can press ESC key any time to exit...  ";

void PrintSpecialFigure(SpecialFigure figure, ULONGLONG fragments, void*) {
  switch (figure) {
    case kMftFragments: PrintFormat(u" MFT Fragments - %I64u\r\n", fragments); break;
    case kPagefileFragments: PrintFormat(u" Pagefile Fragments - %I64u\r\n", fragments); break;
    case kRegistryFragments: PrintFormat(u" Registry Fragments - %I64u\r\n", fragments); break;
  }
}

// The special-file rows with the records' fragment counts now: the figures
// of the engine's reports, so that the screen and the HTML report agree.
void PrintSpecialRows(DefragJob* job) {
  if (job->specialFiles == nullptr) return;
  PrintFormat(u"\r\n");
  ReportSpecialFigures(job, PrintSpecialFigure, nullptr);
}

void PrintPercentages(const FragmentationFigures& figures) {
  if (figures.hasSizeShare == 0) PrintFormat(u"\r\n Fragmentation Percentage By Size - 0%%");
  else PrintFormat(u"\r\n Fragmentation Percentage By Size - %I64u%%", figures.percentBySize);
  if (figures.hasCountShare == 0) PrintFormat(u"\r\n Fragmentation Percentage By Count - 0%%\r\n");
  else PrintFormat(u"\r\n Fragmentation Percentage By Count - %I64u%%\r\n", figures.percentByCount);
}

void PrintFragmentation(const FragmentationFigures& figures) {
  PrintFormat(u"\r\n Total Fragmented Files - %I64u", figures.files);
  PrintFormat(u"\r\n Total Fragmented Directories - %I64u", figures.directories);
  PrintFormat(u"\r\n Total Fragmented Bytes - %I64u MB\r\n", figures.megabytes);
}

void PrintAnalysisReport(DefragJob* job) {
  const FragmentationFigures found = FiguresBeforeDefragmentation(job);
  PrintFormat(u"\r\n\r\nAnalysis Report For %s\r\n\r\n", job->path);
  if (IsDriveRootPath(job->path) == 1) {
    PrintFormat(u" Volume Size - %I64u MB\r\n", WholeMegabytes(job->volumeBytes));
    PrintFormat(u" Free Space - %I64u MB\r\n", WholeMegabytes(job->freeBytes));
  } else {
    PrintFormat(u" Total Size - %I64u MB\r\n", WholeMegabytes(job->fileClusters * job->bytesPerCluster));
  }
  PrintFormat(u"\r\n Total Files - %I64u", job->fileCount);
  PrintFormat(u"\r\n Total Directories - %I64u", job->directoryCount);
  PrintFormat(u"\r\n Total Excluded - %I64u\r\n", job->excludedCount);
  PrintFragmentation(found);
  PrintSpecialRows(job);
  PrintPercentages(found);
  if (job->analyzeOnly != 1) {
    PrintFormat(kEscHint);
    PrintFormat(u"\r\n\r\nDefragmenting... 0%%");
  }
}

// After the defragment pass the boot screen shows the special files again,
// as the pass left them: at boot time it moves them.
void PrintDefragmentReport(DefragJob* job) {
  const FragmentationFigures left = FiguresAfterDefragmentation(job);
  PrintFormat(u"\rAnalysis Report For %s After Defragmentation\r\n", job->path);
  PrintFragmentation(left);
  PrintSpecialRows(job);
  PrintPercentages(left);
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
