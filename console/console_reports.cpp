/*
 * Prints the console's analysis report, its report after defragmentation and the 0% line of each
 * pass that follows. reportedMoveFailures carries, across the calls for one path, how many failed
 * moves are already printed, so each failure line counts only new ones. PrintAnalysisReport resets
 * that count and must run first for each path.
 */
#include "console_program.h"
#include "analysis.h"
#include "engine_strings.h"
#include "system_file_figures.h"
#include "volume_layer.h"

namespace {

constexpr ULONGLONG kMegabyte = 1048576;

// Failed moves of the current path already printed; the analysis report
// starts each path at 0.
ULONGLONG reportedMoveFailures = 0;

// The moves that failed since the last print, with what made them fail,
// on one report line; nothing when none did.
void PrintMoveFailureLine(DefragJob* job, const char* lead) {
  // Nothing is printed unless the count has grown. For example, 7 failed with 4 already printed
  // reports 3 and stores 7.
  if (job->failedMoveCount <= reportedMoveFailures) return;
  printf_s("%s Failed Moves - %I64u (%s): the files they were for stay as they were\n", lead,
           job->failedMoveCount - reportedMoveFailures, MoveFailureText(job->lastMoveError));
  reportedMoveFailures = job->failedMoveCount;
}

void PrintBySize(ULONGLONG fragmentedClusters, const DefragJob* job) {
  // Zero clusters would divide by zero, so the figure reads 0%. Otherwise it truncates: 3 of 8
  // clusters gives 37%.
  if (job->fileClusters == 0) {
    printf_s("\n Fragmentation Percentage By Size - 0%%");
  } else {
    printf_s("\n Fragmentation Percentage By Size - %I64u%%",
             fragmentedClusters * 100 / job->fileClusters);
  }
}

void PrintByCount(ULONGLONG fragmentedItems, const DefragJob* job) {
  // Fragmented files and directories together are measured against itemCount, which AnalyzeVolume
  // sets to their sum.
  if (job->itemCount == 0) {
    printf_s("\n Fragmentation Percentage By Count - 0%%\n");
  } else {
    printf_s("\n Fragmentation Percentage By Count - %I64u%%\n", fragmentedItems * 100 / job->itemCount);
  }
}

// ReportSpecialFigures calls this back for each figure it reports; the context is unused.
void PrintSpecialFigure(SpecialFigure figure, ULONGLONG fragments, void*) {
  switch (figure) {
    case kMftFragments: printf_s(" MFT Fragments - %I64u\n", fragments); break;
    case kPagefileFragments: printf_s(" Pagefile Fragments - %I64u\n", fragments); break;
    case kRegistryFragments: printf_s(" Registry Fragments - %I64u\n", fragments); break;
  }
}

}  // namespace

void PrintAnalysisReport(DefragJob* job) {
  reportedMoveFailures = 0;
  printf_s("\n\nAnalysis Report For %S\n\n", job->path);
  // Volume size and free space are printed only for a drive root.
  if (job->isDriveRoot == 1) {
    printf_s(" Volume Size - %I64u MB\n", job->volumeBytes / kMegabyte);
    printf_s(" Free Space - %I64u MB\n", job->freeBytes / kMegabyte);
  }
  printf_s("\n Total Files - %I64u", job->fileCount);
  printf_s("\n Total Directories - %I64u", job->directoryCount);
  printf_s("\n Total Excluded - %I64u\n", job->excludedCount);
  printf_s("\n Total Fragmented Files - %I64u", job->fragmentedFileCount);
  printf_s("\n Total Fragmented Directories - %I64u", job->fragmentedDirectoryCount);
  // Clusters times cluster size, truncated to whole megabytes.
  printf_s("\n Total Fragmented Bytes - %I64u MB\n",
           job->fragmentedClusters * job->bytesPerCluster / kMegabyte);
  if (job->specialFiles != nullptr) {
    printf_s("\n");
    ReportSpecialFigures(job, PrintSpecialFigure, nullptr);
  }
  PrintBySize(job->fragmentedClusters, job);
  PrintByCount(job->fragmentedFileCount + job->fragmentedDirectoryCount, job);
  // An analysis-only run ends here. Otherwise the defragment pass's first progress line starts,
  // and OnProgress overwrites it.
  if (job->analyzeOnly == 1) return;
  printf_s("\n\nDefragmenting... 0%%");
}

void PrintDefragmentReport(DefragJob* job) {
  // What is left fragmented is the analysed figure less what the pass defragmented.
  const ULONGLONG files = FigureLess(job->fragmentedFileCount, job->defragmentedFileCount);
  const ULONGLONG directories =
      FigureLess(job->fragmentedDirectoryCount, job->defragmentedDirectoryCount);
  const ULONGLONG clusters = FigureLess(job->fragmentedClusters, job->defragmentedClusters);
  // The leading carriage return overwrites the last progress line.
  printf_s("\rAnalysis Report For %S After Defragmentation\n", job->path);
  // Figures left as they were by moves that failed are no result of the pass.
  PrintMoveFailureLine(job, "\n");
  printf_s("\n Total Fragmented Files - %I64u", files);
  printf_s("\n Total Fragmented Directories - %I64u", directories);
  printf_s("\n Total Fragmented Bytes - %I64u MB\n", clusters * job->bytesPerCluster / kMegabyte);
  PrintBySize(clusters, job);
  PrintByCount(files + directories, job);
}

void PrintNewMoveFailures(DefragJob* job) { PrintMoveFailureLine(job, "\n\n"); }

void AnnounceNextPass(INT32 stage, DefragJob* job) {
  struct Pass {
    INT32 stage;
    INT32 enabled;
    const char* text;
  };
  // The passes in the order they run.
  const Pass kPasses[] = {
      {StageOptimizeDirectories, job->optimizeDir, "\n\nOptimizing Directories... 0%"},
      {StageOptimizeSystem, job->optimizeSystem, "\n\nOptimizing System... 0%"},
      {StageFreeFastArea, job->freeSpace, "\n\nFreeing Space... 0%"},
      {StageFillGaps, job->fillGaps, "\n\nFilling Gaps... 0%"},
  };
  // This is the index of the first pass that may follow the stage. For example, after
  // StageOptimizeSystem the search starts at StageFreeFastArea, so with freeSpace off and fillGaps
  // on it prints the Filling Gaps line.
  size_t first = 0;
  switch (stage) {
    case StageDefragment: first = 0; break;
    case StageOptimizeDirectories: first = 1; break;
    case StageOptimizeSystem: first = 2; break;
    case StageFreeFastArea: first = 3; break;
    default: return;
  }
  for (size_t i = first; i < sizeof(kPasses) / sizeof(kPasses[0]); ++i) {
    // Only the first enabled pass is announced; if none is enabled, nothing is printed.
    if (kPasses[i].enabled == 1) {
      printf_s("%s", kPasses[i].text);
      return;
    }
  }
}
