// What the file window's two threads share: the job of the worker (for
// Cancel and Esc on the window thread) and the worker thread itself.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "defrag_job.h"

// The worker's job while it exists; nullptr before and after.
void SetCurrentJob(DefragJob* job);

// Writes value into the current job's stop flag. Under the same lock as
// SetCurrentJob, so that the worker never frees a job being written.
// Answers false when there is no job.
bool StopCurrentJob(int32_t value);

// Starts FileDefragWorker on the words on a thread of its own.
void StartFileDefragWorker(std::vector<std::u16string> words);

// Waits for the worker started last (nothing when none runs). Called once
// the window has ended: a stopped run gives up within one chunk of moves.
void JoinFileDefragWorker();

// True while the worker runs.
bool FileDefragWorkerRunning();
