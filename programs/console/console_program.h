// QuarnDC, the console front end of the engine: its main sequence, its usage
// text, its command line and the printed reports of its hooks. Everything it
// prints is narrow text (wide paths through "%S").
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "pattern_list.h"

// The program: pre-run check, options, then each path in turn. Answers 0 on
// every path through it.
int ConsoleProgramMain();

// Prints the usage text.
void PrintUsage();

// The console's options over its own command line; "-?" prints the usage,
// waits for a key and ends the process with exit code 0.
INT32 ParseCommandLine(PatternList* pathList, DefragJob* job);

// The report printed when the analysis ends.
void PrintAnalysisReport(DefragJob* job);

// After the analysis report: one line on stderr with the number of MFT
// records the analysis passed over as damaged and the count of each reason;
// nothing when it passed over none.
void PrintPassedOverRecords(const DefragJob* job);

// The report printed when the defragment pass ends.
void PrintDefragmentReport(DefragJob* job);

// Prints why a path could not be opened (GetLastError of the failed open),
// then "Exiting...": a drive in use by another process is named as such,
// with the process that holds it when that can be told.
void PrintInaccessiblePath(const WCHAR* path, DWORD error);

// After "Installation corrupted": says on stderr which of the install
// values the settings key lacks, or that the key cannot be opened at all.
void PrintInstallationProblem();

// What made the volume fail a move, in words ("the disk is full").
const char* MoveFailureText(DWORD error);

// Says that the volume of path failed a write during a move (error, the
// move's last error): the moves were stopped, and the volume may hold a
// pending journal that QuarnDC must apply before any other tool opens it.
void PrintVolumeFailed(const WCHAR* path, DWORD error);

// After a pass: how many of its moves the volume could not carry out, when
// any failed since the last time this was printed for the path.
void PrintNewMoveFailures(DefragJob* job);

// Prints "\n\n<pass>... 0%" for the first pass still to run after the pass
// of stage; nothing when none follows.
void AnnounceNextPass(INT32 stage, DefragJob* job);
