#include "console_program.h"
#include "pass_table.h"
#include "report_figures.h"
#include "system_file_figures.h"

namespace {

// Failed moves of the current path already printed; the analysis report
// starts each path at 0.
ULONGLONG reportedMoveFailures = 0;

// The moves that failed since the last print, with what made them fail,
// on one report line; nothing when none did.
void PrintMoveFailureLine(DefragJob* job, const char* lead) {
  if (job->failedMoveCount <= reportedMoveFailures) return;
  printf_s("%s Failed Moves - %I64u (%s): the files they were for stay as they were\n", lead,
           job->failedMoveCount - reportedMoveFailures, MoveFailureText(job->lastMoveError));
  reportedMoveFailures = job->failedMoveCount;
}

// The shares by size and by count; a path without clusters or items shows 0.
void PrintShares(const FragmentationFigures& figures) {
  printf_s("\n Fragmentation Percentage By Size - %I64u%%", figures.percentBySize);
  printf_s("\n Fragmentation Percentage By Count - %I64u%%\n", figures.percentByCount);
}

// A damaged volume: the analysis found runs on clusters the bitmap marks
// free, or clusters used by two runs. Moving anything there could overwrite
// a file, so the run ends with the analysis.
void PrintVolumeDamaged(const DefragJob* job) {
  printf_s(
      "\n\nThe volume of %S is damaged: its files' run lists and its bitmap disagree (clusters in "
      "use are marked free, or used twice). It was analysed only: check the volume for errors "
      "first, then defragment it.\n",
      job->path);
}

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
  const FragmentationFigures found = FiguresBeforeDefragmentation(job);
  printf_s("\n\nAnalysis Report For %S\n\n", job->path);
  if (job->isDriveRoot == 1) {
    printf_s(" Volume Size - %I64u MB\n", WholeMegabytes(job->volumeBytes));
    printf_s(" Free Space - %I64u MB\n", WholeMegabytes(job->freeBytes));
  }
  printf_s("\n Total Files - %I64u", job->fileCount);
  printf_s("\n Total Directories - %I64u", job->directoryCount);
  printf_s("\n Total Excluded - %I64u\n", job->excludedCount);
  printf_s("\n Total Fragmented Files - %I64u", found.files);
  printf_s("\n Total Fragmented Directories - %I64u", found.directories);
  printf_s("\n Total Fragmented Bytes - %I64u MB\n", found.megabytes);
  if (job->specialFiles != nullptr) {
    printf_s("\n");
    ReportSpecialFigures(job, PrintSpecialFigure, nullptr);
  }
  PrintShares(found);
  if (job->runOutcome == kRunVolumeDamaged) PrintVolumeDamaged(job);
}

void PrintDefragmentReport(DefragJob* job) {
  const FragmentationFigures left = FiguresAfterDefragmentation(job);
  printf_s("\rAnalysis Report For %S After Defragmentation\n", job->path);
  // Figures left as they were by moves that failed are no result of the pass.
  PrintMoveFailureLine(job, "\n");
  printf_s("\n Total Fragmented Files - %I64u", left.files);
  printf_s("\n Total Fragmented Directories - %I64u", left.directories);
  printf_s("\n Total Fragmented Bytes - %I64u MB\n", left.megabytes);
  PrintShares(left);
}

void PrintNewMoveFailures(DefragJob* job) { PrintMoveFailureLine(job, "\n\n"); }

void AnnounceNextPass(INT32 stage, DefragJob* job) {
  const PassEntry* next = NextPassToRun(stage, job);
  if (next != nullptr && next->label != nullptr) printf_s("\n\n%S... 0%%", next->label);
}
