// The special-file figures that the printed and the HTML report show: the
// fragments of the MFT, of the paging file and of the registry hives taken
// together. One walk serves both reports, so they never disagree.
#pragma once

#include <windows.h>

#include "defrag_job.h"

enum SpecialFigure : INT32 {
  kMftFragments,
  kPagefileFragments,
  kRegistryFragments,
};

using SpecialFigureSink = void (*)(SpecialFigure figure, ULONGLONG fragments, void* context);

// Walks job->specialFiles from the node after its head (nodes without a
// record or path are skipped) and calls show once per figure to report, in
// list order: a record whose path holds "$Mft" gives its fragment count, else
// one holding "pagefile.sys" gives its own, else a hive (a path holding
// "sam", "security", "system" or "software") adds to the registry figure.
// The registry figure starts at 1, grows by every fragment beyond a hive's
// first (a hive without runs adds nothing) and is shown when the fourth hive
// is met, all four hives counted; with fewer hives it is not shown. Nothing is shown when the job has no special-file list.
void ReportSpecialFigures(const DefragJob* job, SpecialFigureSink show, void* context);

// Keeps the figures ReportSpecialFigures shows now in job->analysedFigures
// (the first kMostKeptFigures of them), for a report of files that the
// passes may move afterwards.
void KeepSpecialFigures(DefragJob* job);

// Calls show once per kept figure, in the order they were kept.
void ReportKeptSpecialFigures(const DefragJob* job, SpecialFigureSink show, void* context);
