/*
 * Keeps two process-wide atomic tallies, clusters moved and committed moves. CountMovedClusters
 * adds to them, and ReportMovedClusters writes them as two decimal numbers into the file
 * QUARN_MOVE_COUNT_FILE names, replacing its content.
 */
#include "ntfs/move_count.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace quarn::ntfs {
namespace {

std::atomic<uint64_t> g_clusters{0};
std::atomic<uint64_t> g_moves{0};

}  // namespace

void CountMovedClusters(uint64_t clusters) {
  g_clusters += clusters;
  ++g_moves;
}

void ReportMovedClusters() {
  const char* path = std::getenv("QUARN_MOVE_COUNT_FILE");
  if (path == nullptr || *path == '\0') return;
  std::FILE* file = std::fopen(path, "w");
  bool written = file != nullptr &&
                 std::fprintf(file, "%llu %llu\n", static_cast<unsigned long long>(g_clusters.load()),
                              static_cast<unsigned long long>(g_moves.load())) > 0;
  // A failed close can lose buffered output, so it also counts as a failed write.
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "quarn: cannot write the moved-cluster count to %s\n", path);
}

}  // namespace quarn::ntfs
