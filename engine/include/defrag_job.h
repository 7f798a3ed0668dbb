// DefragJob: the record every engine operation works on. A host allocates it,
// calls InitJob(job, 1) once, sets its options and lists, and for each path
// calls InitJob(job, 0), sets path, runs it and calls ReleaseJobData(job, 0);
// at the end ReleaseJobData(job, 1) and frees the record. Everything the
// record points to, except path, lives on the job heap.
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>

#include "file_model.h"
#include "mft_record_fault.h"
#include "pattern_list.h"
#include "size_text.h"  // kNoUpperSizeBound, kBytesPerMegabyte

// Capacity, in characters, of the job's volumeName and windowsDirectory buffers.
inline constexpr DWORD kJobTextChars = 32767;

// The special system files of one volume. The head node holds the names to
// look for (record nullptr); the nodes behind it point to records of the tree.
struct FreeSpaceMap;  // the bitmap the free-space search keeps (free_space.h)
struct FolderPaths;   // the folder paths the MFT records share (record_path.h)

struct SpecialFileList {
  FileRecord* record;
  PatternList* names;  // only in the head node
  SpecialFileList* next;
};

// The rules in which a host's run differs from a run while Windows runs.
// Hosts start from one of the records below and change single fields.
struct RunPolicy {
  INT32 flushBeforeClose;     // 1: a file's buffers are flushed before the engine closes it
  INT32 holdAllSpecialFiles;  // 1: the MFT, the paging file and the hives stay in place; 0: only the MFT
  INT32 gapFileLimit;         // the most files placed (or tried) in one gap of the fill-gaps pass
  INT32 sizeFromClusters;     // 1: every run-list read sets the record's size to its clusters' bytes
  ULONGLONG walkMftNumber;    // the mftNumber of the records the directory walk makes
  INT32 zoneFragmentedDirectoriesOnly;  // 1: only fragmented directories of the walk grow the directory zone
  INT32 layoutHivesAnySize;   // 1: a layout-list file under system32\config is placed whatever its size
  INT32 shortAttributeReads;  // 1: attribute data (lists) of 32,767 bytes or more is not read
  INT32 defragmentMft;        // 1: the defragment pass ends by making the MFT contiguous
  INT32 reportSystemFilesAfter;  // 1: the report's special files as analysed, and again after the passes
  // 1: the report as the boot-time program writes it: thirty blanks between
  // the two parts of the head's style, and the top lists' sizes cut to the
  // hundredths of its text rule (whole megabytes, then the kilobytes beyond
  // them divided by 10, at most 99) where they are otherwise rounded, and
  // the top lists ordered by exchanges that can turn equal counts round.
  INT32 bootTimeReportForm;
  // 1: the system pass leaves the listed files that already begin in the
  // system zone where they are, neither clearing them out nor placing them
  // again (the service, whose runs come back often and unattended).
  INT32 keepZoneLayoutFiles;
};

// The most files placed in one gap while Windows runs and at boot time.
inline constexpr INT32 kWindowsGapFileLimit = 2001;
inline constexpr INT32 kBootTimeGapFileLimit = 2000;
// The limit of attribute data read from the volume with shortAttributeReads.
inline constexpr ULONGLONG kShortAttributeDataBytes = 32767;

// The run while Windows runs: the default of every job.
inline constexpr RunPolicy kWindowsRunPolicy = {
    .flushBeforeClose = 1,
    .holdAllSpecialFiles = 1,
    .gapFileLimit = kWindowsGapFileLimit,
    .sizeFromClusters = 0,
    .walkMftNumber = kWalkMftNumber,
    .zoneFragmentedDirectoriesOnly = 0,
    .layoutHivesAnySize = 0,
    .shortAttributeReads = 0,
    .defragmentMft = 0,
    .reportSystemFilesAfter = 0,
    .bootTimeReportForm = 0,
    .keepZoneLayoutFiles = 0,
};
// The run before Windows starts: nothing holds the paging file, the
// hibernation file and the hives, the MFT itself can move, and files are
// closed after a move without a flush.
inline constexpr RunPolicy kBootTimeRunPolicy = {
    .flushBeforeClose = 0,
    .holdAllSpecialFiles = 0,
    .gapFileLimit = kBootTimeGapFileLimit,
    .sizeFromClusters = 1,
    .walkMftNumber = 0,
    .zoneFragmentedDirectoriesOnly = 1,
    .layoutHivesAnySize = 1,
    .shortAttributeReads = 1,
    .defragmentMft = 1,
    .reportSystemFilesAfter = 1,
    .bootTimeReportForm = 1,
    .keepZoneLayoutFiles = 0,
};

// The service's runs: Windows runs, and the system pass keeps what it
// placed before.
inline constexpr RunPolicy kServiceRunPolicy = [] {
  RunPolicy policy = kWindowsRunPolicy;
  policy.keepZoneLayoutFiles = 1;
  return policy;
}();

// The special-file figures of the report as the analysis found them, in the
// order they were shown (SpecialFigure values of system_file_figures.h).
inline constexpr INT32 kMostKeptFigures = 8;
struct KeptSpecialFigures {
  INT32 count;
  INT32 figure[kMostKeptFigures];
  ULONGLONG fragments[kMostKeptFigures];
};

// What RunJob made of the path it was given, for the hosts to tell the user.
inline constexpr INT32 kRunCompleted = 0;           // every pass asked for ran
inline constexpr INT32 kRunVolumeUnavailable = 1;   // the volume could not be opened or measured: nothing ran
inline constexpr INT32 kRunVolumeDamaged = 2;       // the run lists and the bitmap disagree: analysed only
// The volume failed a write during a move (an I/O error, a full disk): the
// moves and passes were stopped (the stop flag set), and the volume may hold
// a pending journal that only the layer's next open applies.
inline constexpr INT32 kRunVolumeFailed = 3;

struct DefragJob {
  // Cancel flag: 0 run on, 1 stop requested, -1 the window is closing.
  // Written by hosts and watcher threads while the engine reads it.
  std::atomic<int32_t> stop;
  const WCHAR* path;  // the drive root, folder or file being processed; the host's
  WCHAR* volumePath;  // mount point of path without its trailing backslash
  HANDLE volume;      // the volume opened for reading while RunJob runs
  INT32 isNtfs;
  INT32 lowPriority;
  INT32 optimizeDir;
  INT32 optimizeSystem;
  INT32 freeSpace;
  INT32 fillGaps;
  INT32 analyzeOnly;
  INT32 reportLevel;  // 0 none, 1 to 3
  INT32 bootMode;     // 0 none, 1 plain, 2 with disk check, 3 with full disk check
  ULONGLONG totalClusters;
  ULONGLONG volumeBytes;
  ULONGLONG freeBytes;
  ULONGLONG layoutClusters;
  ULONGLONG layoutFiles;
  ULONGLONG bytesPerCluster;
  ULONGLONG fastAreaClusters;
  ULONGLONG directoryZoneClusters;
  ULONGLONG directoryCount;
  ULONGLONG fileCount;
  ULONGLONG fragmentedDirectoryCount;
  ULONGLONG fragmentedFileCount;
  ULONGLONG fileBytes;
  ULONGLONG fragmentedBytes;
  ULONGLONG fileClusters;
  ULONGLONG fragmentedClusters;
  ULONGLONG itemCount;
  ULONGLONG unmovableCount;
  ULONGLONG excludedCount;
  ULONGLONG deletedCount;
  ULONGLONG deletedBytes;
  ULONGLONG defragmentedDirectoryCount;
  ULONGLONG defragmentedFileCount;
  ULONGLONG defragmentedBytes;
  ULONGLONG defragmentedClusters;
  ULONGLONG analysisTotal;
  ULONGLONG gapCount;
  ULONGLONG progressCounter;
  ULONGLONG lastPercent;
  ULONGLONG excludeSizeLow;   // size window in bytes: excluded when low < size < high
  ULONGLONG excludeSizeHigh;  // kNoUpperSizeBound: no upper bound; both 0: no window
  FileRecord* fileTree;
  PatternList* excludeList;
  PatternList* deleteList;
  SpecialFileList* specialFiles;
  KeptSpecialFigures analysedFigures;  // set at the end of the analysis
  WCHAR* volumeName;        // kJobTextChars characters
  WCHAR* windowsDirectory;  // kJobTextChars characters, ends with a backslash
  INT32 isDriveRoot;  // 1 when path is the root of its volume (set by RunJob)
  INT32 runOutcome;   // kRunCompleted, kRunVolumeUnavailable, kRunVolumeDamaged or kRunVolumeFailed
  RunPolicy policy;   // kWindowsRunPolicy from the full initialisation on; the host may change it
  // Moves the volume could not carry out (an I/O error, a full disk under
  // the journal), as against moves it refused; the last such error.
  ULONGLONG failedMoveCount;
  DWORD lastMoveError;
  FreeSpaceMap* freeSpaceMap;  // the bitmap pages FindFreeRun read for `volume`, or nullptr
  // The records of the MFT scan that gave no file or only part of one, by
  // MftRecordFault (kNone is not counted).
  ULONGLONG mftRecordFaults[kMftRecordFaultCount];
  // The folder paths the MFT reader's records point to; lives as long as
  // the tree (nullptr when the tree was not made by the MFT reader).
  FolderPaths* folderPaths;
};

static_assert(std::atomic<int32_t>::is_always_lock_free, "the stop flag must be lock-free");

// True when the path's run stopped after the analysis: asked so (-ao), or the
// volume was found damaged. The reports then show the analysis alone.
inline bool RanAnalysisOnly(const DefragJob* job) {
  return job->analyzeOnly == 1 || job->runOutcome == kRunVolumeDamaged;
}

// full 1: the full initialisation (defaults, new buffers, job heap created).
// Any other value: the per-path reset, which keeps the options, the lists,
// the size window and the buffers. Both clear the path, the volume facts,
// every statistic and progress counter, the tree and the special files.
void InitJob(DefragJob* job, INT32 full);

// mode 0: frees the tree and the special-file list of the path just run.
// mode 1: frees the lists and buffers and destroys the job heap. Other modes
// and a null job do nothing.
void ReleaseJobData(DefragJob* job, INT32 mode);

// The per-path release of the path after which the host destroys the job
// heap (ReleaseJobData mode 1): the record is left as mode 0 leaves it (no
// tree, no special files), but the tree's blocks are not freed one by one:
// they go with the heap. Nothing for a null record.
void ReleaseLastPathData(DefragJob* job);

// Frees the nodes of a special-file list; the records belong to the tree.
void FreeSpecialFileList(SpecialFileList* node);
