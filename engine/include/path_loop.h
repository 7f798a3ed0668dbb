// The per-path loop that every host runs once its job is set up: for each
// path of its list the path check, the per-path reset, RunJob, the report
// section and the per-path teardown, with the host's own steps around them.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "pattern_list.h"

// What a host does around each path. Every function may be null (nothing is
// done); each gets the job and the host's context.
struct PathLoopHost {
  // The path failed its check (IsPathAccessible); job->path names it. 1: the
  // loop goes on with the next path; 0 (or no function): the loop ends.
  INT32 (*pathRejected)(DefragJob* job, void* context);
  // After the per-path reset, with job->path set, right before RunJob.
  void (*beforeRun)(DefragJob* job, void* context);
  // Right after RunJob (job->runOutcome tells what it made of the path).
  void (*afterRun)(DefragJob* job, void* context);
  // Right before the path's report section is written.
  void (*beforeReport)(DefragJob* job, void* context);
  // Once the report section is written (or skipped), before the teardown.
  void (*afterPath)(DefragJob* job, void* context);
  INT32 reportLevel;          // 0: no report; 1 to 3: the section's detail
  // 1: a path whose volume could not be opened or measured gets its section
  // of zero figures all the same (the boot-time program accounts for every
  // target it was given); 0: it gets none.
  INT32 reportUnavailable;
  const WCHAR* reportCaption; // the host's text in each section's date line
  void* context;
};

// Answers of RunPathLoop.
inline constexpr INT32 kLoopEnded = 0;      // a rejected path or a stop ended the loop early
inline constexpr INT32 kLoopCompleted = 1;  // every path of the list was run

// Runs every node of list that has a text, in order, each as one path of the
// job (fully initialised, options set). A path that fails its check is
// handed to host.pathRejected, which decides whether the loop goes on. A
// path that passes is reset (InitJob mode 0), run (RunJob) and, when the job
// was not stopped, the volume was analysed (runOutcome kRunCompleted, or any
// outcome with reportUnavailable) and the host asks for a report, gets its
// section in the report (the first section written starts the file anew); then its data is
// released (ReleaseJobData mode 0; for the path the loop ends with,
// ReleaseLastPathData, which leaves the tree's blocks to the job heap). Once
// the job is stopped, the loop ends after the path it was running. The job's
// final teardown (ReleaseJobData mode 1, which frees what the last path left)
// is the host's, and follows the loop.
// kLoopEnded for a null job.
INT32 RunPathLoop(PatternList* list, DefragJob* job, const PathLoopHost& host);
