/*
 * Keeps process-wide atomic counts of moved clusters, committed moves and syncs and, only when
 * QUARN_MOVE_PIECES_FILE is set, a mutex-guarded log of copied byte ranges. The log carries a
 * committed mark: NoteCopiedPiece appends, KeepCommittedPieces moves the mark to the end, and
 * DropUncommittedPieces cuts back to it. Only pieces behind the mark are reported. Each
 * ReportMovedClusters call rewrites both files from the start, so the figures of the last call
 * remain.
 */
#include "device/move_count.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace quarn::ntfs {
namespace {

std::atomic<uint64_t> g_clusters{0};
std::atomic<uint64_t> g_moves{0};
std::atomic<uint64_t> g_syncs{0};

// One copy noted by NoteCopiedPiece: source and destination byte offsets on the device, and its
// length.
struct CopiedPiece {
  uint64_t from;
  uint64_t to;
  uint64_t bytes;
};

// The pieces of committed moves, and the number of them that belong to
// committed moves (the rest are the current move's).
struct PieceLog {
  std::mutex mutex;
  std::vector<CopiedPiece> pieces;
  size_t committed = 0;
};

PieceLog& Pieces() {
  static PieceLog* log = new PieceLog;  // lives to the process's end, for the exit report
  return *log;
}

bool PiecesWanted() {
  // The environment is read once, on the first call; setting the variable later in the process
  // changes nothing.
  static const bool wanted = [] {
    const char* path = std::getenv("QUARN_MOVE_PIECES_FILE");
    return path != nullptr && *path != '\0';
  }();
  return wanted;
}

// Writes the text made by print into the file at path; false when it cannot.
template <class Print>
bool WriteFile(const char* path, Print print) {
  std::FILE* file = std::fopen(path, "w");
  // print runs only on an opened file, and a failing fclose also makes the write fail, since
  // buffered text is flushed there.
  bool written = file != nullptr && print(file);
  if (file != nullptr && std::fclose(file) != 0) written = false;
  return written;
}

}  // namespace

// The two counters are raised separately, so a report running at the same moment may see the
// clusters of a move before the move itself.
void CountMovedClusters(uint64_t clusters) {
  g_clusters += clusters;
  ++g_moves;
}

void CountDeviceSync() { ++g_syncs; }

void NoteCopiedPiece(uint64_t from, uint64_t to, uint64_t bytes) {
  if (!PiecesWanted()) return;
  PieceLog& log = Pieces();
  std::lock_guard lock(log.mutex);
  log.pieces.push_back(CopiedPiece{from, to, bytes});
}

void DropUncommittedPieces() {
  if (!PiecesWanted()) return;
  PieceLog& log = Pieces();
  std::lock_guard lock(log.mutex);
  // With five pieces noted and three committed, the two pieces of the abandoned move are cut,
  // leaving three.
  log.pieces.resize(log.committed);
}

void KeepCommittedPieces() {
  if (!PiecesWanted()) return;
  PieceLog& log = Pieces();
  std::lock_guard lock(log.mutex);
  // After this, a later DropUncommittedPieces can no longer remove these pieces.
  log.committed = log.pieces.size();
}

void ReportMovedClusters() {
  const char* path = std::getenv("QUARN_MOVE_COUNT_FILE");
  // The count file is written whether or not pieces are kept.
  if (path != nullptr && *path != '\0' && !WriteFile(path, [](std::FILE* file) {
        return std::fprintf(file, "%llu %llu %llu\n", static_cast<unsigned long long>(g_clusters.load()),
                            static_cast<unsigned long long>(g_moves.load()),
                            static_cast<unsigned long long>(g_syncs.load())) > 0;
      })) {
    std::fprintf(stderr, "quarn: cannot write the moved-cluster count to %s\n", path);
  }
  if (!PiecesWanted()) return;
  const char* pieces_path = std::getenv("QUARN_MOVE_PIECES_FILE");
  PieceLog& log = Pieces();
  std::lock_guard lock(log.mutex);
  if (!WriteFile(pieces_path, [&log](std::FILE* file) {
        // Only up to the mark: pieces of a move still in progress are left out.
        for (size_t i = 0; i < log.committed; ++i) {
          const CopiedPiece& piece = log.pieces[i];
          if (std::fprintf(file, "%llu %llu %llu\n", static_cast<unsigned long long>(piece.from),
                           static_cast<unsigned long long>(piece.to),
                           static_cast<unsigned long long>(piece.bytes)) < 0) {
            return false;
          }
        }
        return true;
      })) {
    std::fprintf(stderr, "quarn: cannot write the copied pieces to %s\n", pieces_path);
  }
}

}  // namespace quarn::ntfs
