// The five front-end hooks through which the engine reports to its host (the
// engine's side, which prepares their arguments, is stage_progress.h). Every
// program that links
// the engine defines the five hooks itself under these names (a hook it has
// no use for has an empty body); they are bound when the program is linked,
// so the engine library defines none of them.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

// A status line: the open path of the file being moved, prefixed by its
// percentage once part of it has moved; the empty text when a move ended.
void OnStatusText(const WCHAR* text, DefragJob* job);
// A range of the file is about to be moved (the whole file, or one piece).
void OnFileStarted(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob* job);
// The range has been handled; after the analysis, once per record to show.
void OnFileFinished(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob* job,
                    INT32 result);
// Stage 0, 1, 2, 5, 6 or 7 has ended.
void OnStageFinished(INT32 stage, DefragJob* job);
// The running stage's percentage grew (100 right before OnStageFinished).
void OnProgress(INT32 stage, ULONGLONG percent, DefragJob* job);
