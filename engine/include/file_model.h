// The file model that the analysis builds and the passes walk: one FileRecord
// per file stream, its runs as Extent lists, the attributes of an MFT record
// while it is parsed, and the stage numbers shared with every host.
#pragma once

#include <windows.h>

// The lcn of a virtual run (a sparse or compressed part without clusters).
inline constexpr ULONGLONG kVirtualLcn = ~0ULL;

// The MFT number of every record made by the directory walk.
inline constexpr ULONGLONG kWalkMftNumber = 77;

// One run of a file, singly linked in file order on the job heap. The run's
// length is its nextVcn minus the previous run's nextVcn (0 before the first).
struct Extent {
  ULONGLONG lcn;      // first cluster; kVirtualLcn for a virtual run
  ULONGLONG nextVcn;  // the virtual cluster number that follows the run
  Extent* next;
};

// One file stream found on the volume, kept in the FileTree by firstLcn.
struct FileRecord {
  // MFT records: the long (else short) name with its stream part, kept with
  // folderPath once the folder is known; the path is the two joined.
  WCHAR* name;
  // MFT records: the path of the folder the record lies in, shared by all the
  // records of that folder (owned by the job's FolderPaths); nullptr until
  // known and for records whose parents do not lead to the root.
  const WCHAR* folderPath;
  // The path of a walk record and of $MFT, used to open, match, report and
  // print them; nullptr for the other MFT records, whose path is built from
  // folderPath and name whenever it is needed and never kept (record_path.h).
  WCHAR* openPath;
  ULONGLONG size;    // bytes; 0 once deleted
  ULONGLONG clusters;  // clusters of the real runs; 0 once deleted
  ULONGLONG firstLcn;  // first cluster of the first real run; 0 = none; the tree key
  Extent* extents;
  ULONGLONG extentCount;  // runs at the last reading; only "is it 0" matters
  ULONGLONG parentMftNumber;
  // 0 for $MFT, kWalkMftNumber for walk records, below 16 metadata; a scan
  // reads at most 2^32 records, so every number fits.
  DWORD mftNumber;
  // Flags, each 0 or 1: one byte each, as a volume holds a million records.
  BOOLEAN isDirectory;
  BOOLEAN unmovable;
  BOOLEAN excluded;
  BOOLEAN deleted;
  BOOLEAN fragmented;
  BOOLEAN defragmented;
  BOOLEAN gapCandidate;
  BOOLEAN compressedOrSparse;
  BOOLEAN visited;
  FileRecord* parent;  // FileTree links, written only by the tree
  FileRecord* left;
  FileRecord* right;
};
static_assert(sizeof(FileRecord) <= 112, "a record fills one 112-byte block of the job heap");

// One attribute of an MFT record while the record is parsed.
struct StreamNode {
  StreamNode* next;
  WCHAR* streamName;  // nullptr for the unnamed stream
  DWORD attributeType;
  Extent* extents;
  ULONGLONG clusters;  // clusters of the real runs
  ULONGLONG dataSize;  // data size from the attribute header
};

// Stage numbers of the engine. The two steps of the system pass (3 and 4)
// are reported to the hosts as StageOptimizeSystem.
enum StageId : INT32 {
  StageAnalysis = 0,
  StageDefragment = 1,
  StageOptimizeDirectories = 2,
  StageSystemClearZone = 3,
  StageSystemPlaceLayout = 4,
  StageOptimizeSystem = 5,
  StageFillGaps = 6,
  StageFreeFastArea = 7,
};

