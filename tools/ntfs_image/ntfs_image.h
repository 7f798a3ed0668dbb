// The test-volume builder and the volume checker. Both work straight over
// libntfs-3g (never through the platform layer), so that they can judge what
// the layer did to a volume.
//
//   BuildVolume   makes a deterministic NTFS image from a shape and a seed;
//   CheckVolume   compares the cluster bitmap with the union of every run list;
//   TakeManifest  digests every stream, so that a run can be shown to have
//                 changed no file's content;
//   RunOutsideJudge asks ntfsresize for its opinion of the volume.
//
// What a built volume holds (each part present when its count is not 0):
//   /Data/dirNNNN/fileNNNNNNN.bin   ordinary files; /Data/emptyN.txt
//   /Fragmented/fragNNNNN.dat       fragmented files; manyrunsNN.dat: > 1000 runs
//   /MftFill/mN.txt                 the small files that grew $MFT in pieces
//   /Resident/resN.txt              data inside the MFT record
//   /Streams/streamsN.txt           named streams "Zone.Identifier" and "payload"
//   /Sparse/sparseN.dat             8 MiB with two written parts
//   /Compressed/compressedN.{txt,bin}  in a compressed folder
//   /Links/linkedN.dat = /Linked/aliasN.dat   hard links
//   /Deep/level01_.../deepest.txt   a path beyond 260 characters
//   /Long/longN_...                 names of 200 to 250 characters
//   /Unicode/...                    names outside ASCII (one outside the BMP)
//   /Windows/system32/config/{SAM,SECURITY,SOFTWARE,SYSTEM,DEFAULT},
//   /Windows/system32/*.dll|*.exe, /Windows/explorer.exe,
//   /Windows/prefetch/layout.ini, /pagefile.sys, /hiberfil.sys
// The same shape and seed give the same content and the same placement of
// every stream; only the time stamps the library writes differ.
//
// Every function mounts the image itself and unmounts it before it returns;
// none of them may be called while the same process holds the image mounted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::ntfs_image {

// What a built volume holds. The named shapes (NamedShape) fill it; options
// of `qmachine mkvol` override single fields (SetShapeField).
struct ImageShape {
  std::string name;
  uint64_t sizeBytes = 64ull << 20;
  uint32_t clusterSize = 4096;
  std::string label = "QUARN";

  // Ordinary files under \Data, spread over `folders` folders of at most
  // `filesPerFolder` entries; sizes are log-uniform in [minFileBytes, maxFileBytes].
  uint32_t files = 0;
  uint32_t folders = 0;
  uint32_t filesPerFolder = 1000;
  uint64_t minFileBytes = 1;
  uint64_t maxFileBytes = 64 << 10;
  // Mixed in among the ordinary files as on a used volume (0: none): every
  // Nth file also has named streams, every Nth a name of 100 to 200
  // characters.
  uint32_t streamEvery = 0;
  uint32_t longNameEvery = 0;
  uint32_t emptyFiles = 0;
  uint32_t residentFiles = 0;  // under \Resident, at most 600 bytes each

  // Fragmented files under \Fragmented, written in pieces with a few free
  // clusters between them.
  uint32_t fragmentedFiles = 0;
  uint32_t minFragments = 4;
  uint32_t maxFragments = 16;
  uint64_t fragmentedFileBytes = 256 << 10;
  // Files of more than 1000 runs (their run list needs an attribute list).
  uint32_t manyRunFiles = 0;
  uint32_t manyRunCount = 1100;
  // Extra fragments of $MFT, made while records are added (0: contiguous).
  uint32_t mftFragments = 0;

  uint32_t namedStreamFiles = 0;  // \Streams, each with two named streams
  uint32_t sparseFiles = 0;       // \Sparse
  uint32_t compressedFiles = 0;   // \Compressed (a compressed folder; 4096-byte clusters at most)
  uint32_t hardLinks = 0;         // \Links: files with a second name in \Linked
  uint32_t deepPathDepth = 0;     // \Deep\...: nested folders, path beyond 260 characters
  uint32_t longNames = 0;         // \Long: names of 200 to 255 characters
  uint32_t unicodeNames = 0;      // \Unicode: names outside ASCII

  // \Windows with system32\config\{SAM,SECURITY,SOFTWARE,SYSTEM},
  // prefetch\layout.ini (UTF-16LE) and the files it lists; \pagefile.sys and
  // \hiberfil.sys in the root.
  bool windowsFolder = false;
  uint32_t layoutFiles = 8;       // files under \Windows listed in layout.ini
  uint64_t pagefileBytes = 4 << 20;
  uint64_t hiberfileBytes = 2 << 20;
  uint32_t systemFragments = 1;   // fragments of the paging file and the hives
  bool layoutLimitFiles = false;  // also list files of 7,680 and 7,681 clusters
  char driveLetter = 'C';

  // The builder never lets the volume's used part pass this fraction.
  double fillLimit = 0.90;
};

// The named shapes: "empty", "small", "fragmented", "windows", "bench",
// "used" (the bench's files at a used volume's fan-out: tens of files a
// folder, named streams, hard links and long names among them).
// Answers false for an unknown name.
bool NamedShape(const std::string& name, ImageShape* shape);
std::vector<std::string> ShapeNames();

// Sets one field by its option name ("files", "size", "cluster-size", ...;
// sizes take K/M/G suffixes). Answers false with a message for an unknown
// name or a bad value.
bool SetShapeField(ImageShape* shape, const std::string& field, const std::string& value,
                   std::string* error);
std::vector<std::string> ShapeFieldNames();

// Parses "256M", "4K", "1G", "12345".
bool ParseByteSize(const std::string& text, uint64_t* bytes);

struct BuildSummary {
  uint64_t totalClusters = 0;
  uint64_t freeClusters = 0;
  uint32_t clusterSize = 0;
  uint64_t files = 0;           // files created (each hard link counted once)
  uint64_t folders = 0;
  uint64_t bytesWritten = 0;
  uint64_t namedStreams = 0;
  uint64_t fragmentedFiles = 0;
  uint64_t maxRuns = 0;         // most runs of one stream
  uint64_t mftRuns = 0;
  uint64_t skippedForSpace = 0; // files left out to stay clear of a full volume
  uint32_t serialLow = 0;       // low 32 bits of the volume serial number
  double seconds = 0;
};

// Creates `image` (replacing it) as a sparse file of shape.sizeBytes, formats
// it with mkntfs and fills it. Answers false with a message naming the step
// that failed; the image is then unusable.
bool BuildVolume(const std::string& image, const ImageShape& shape, uint64_t seed,
                 BuildSummary* summary, std::string* error);

// One line per figure of the summary.
std::string FormatSummary(const BuildSummary& summary);

// The layout of one stream with clusters or a run list.
struct StreamLayout {
  uint64_t mftRecord = 0;
  std::string path;         // "/Data/dir0000/file00001.bin", "" for unnamed records
  std::string type;         // "$DATA", "$INDEX_ALLOCATION", "$BITMAP", ...
  std::string stream;       // attribute name, "" when unnamed
  bool resident = false;
  bool sparse = false;
  bool compressed = false;
  bool inAttributeList = false;  // the owner has an $ATTRIBUTE_LIST
  uint32_t extentRecords = 0;    // attribute records holding pieces of the run list
  uint64_t runs = 0;             // runs with clusters, adjacent runs merged
  uint64_t clusters = 0;         // clusters allocated (holes excluded)
  int64_t firstLcn = -1;
  uint64_t dataSize = 0;
};

struct CheckOptions {
  bool layout = false;  // fill VolumeCheck::layout
};

struct VolumeCheck {
  uint64_t totalClusters = 0;
  uint32_t clusterSize = 0;
  uint64_t records = 0;         // in-use MFT records, extension records included
  uint64_t bitmapClusters = 0;  // clusters set in $Bitmap
  uint64_t runClusters = 0;     // clusters in some run
  uint64_t crossLinked = 0;     // clusters in more than one run
  uint64_t lost = 0;            // clusters in a run but free in $Bitmap
  uint64_t leaked = 0;          // clusters set in $Bitmap but in no run
  std::vector<std::string> errors;
  std::vector<std::string> notes;
  std::vector<StreamLayout> layout;
  bool clean() const { return errors.empty(); }
};

// Mounts the image read-only and checks it. Answers false (with a message)
// only when the volume cannot be examined at all; damage found goes into
// `check->errors`.
bool CheckVolume(const std::string& image, const CheckOptions& options, VolumeCheck* check,
                 std::string* error);

std::string FormatCheck(const VolumeCheck& check);

// CheckVolume on the image as a stopped run left it, before anything applies
// a journal beside it. A stop between the writes of one of the MFT's first
// records and of its copy in $MFTMirr leaves the two apart, and every driver
// refuses such a volume (which is safe); it is then checked as a repair
// would leave it, with the mirror made equal to the MFT, and
// *mirrorApart is set. False (with a message) when it cannot be examined.
bool CheckVolumeAsLeft(const std::string& image, VolumeCheck* check, bool* mirrorApart,
                       std::string* error);

// One stream's content.
struct ManifestEntry {
  std::string path;    // "/Data/a.txt"; folders end in "/"
  std::string stream;  // "" for the unnamed data stream
  uint64_t size = 0;
  std::string digest;  // SHA-256 of the content, hex; "" for folders
  bool operator==(const ManifestEntry&) const = default;
};

struct Manifest {
  std::vector<ManifestEntry> entries;  // in path, then stream order
};

// Digests every stream of every file reachable from the root (metadata and
// \$Extend left out; each name of a hard-linked file listed).
bool TakeManifest(const std::string& image, Manifest* manifest, std::string* error);

bool WriteManifest(const std::string& file, const Manifest& manifest, std::string* error);
bool ReadManifest(const std::string& file, Manifest* manifest, std::string* error);

struct ManifestDiff {
  std::vector<std::string> changed, missing, added;  // "path" or "path:stream"
  bool empty() const { return changed.empty() && missing.empty() && added.empty(); }
};
ManifestDiff CompareManifests(const Manifest& before, const Manifest& after);
std::string FormatDiff(const ManifestDiff& diff);

// The content of one stream of the file at `path` ("/Windows/prefetch/layout.ini",
// ASCII names), for tests that look inside a built or moved file.
bool ReadStream(const std::string& image, const std::string& path, const std::string& stream,
                std::string* bytes, std::string* error);

// ntfsresize --info --force --no-action on the image.
struct JudgeVerdict {
  bool ran = false;     // the program could be started
  bool clean = false;   // it found nothing wrong
  std::string output;   // what it printed
};
JudgeVerdict RunOutsideJudge(const std::string& image);

}  // namespace quarn::ntfs_image
