// A second process for the volume tests.
//   volume_test_child acquire IMAGE
//       mounts the volume, prints the error code (0 when mounted) and exits.
//   volume_test_child hold IMAGE SECONDS
//       mounts the volume, prints "held", keeps it that long.
//   volume_test_child shuffle IMAGE MFT ROUNDS [PROGRESS]
//       moves the stream's clusters about, one run at a time, ROUNDS times
//       (for the crash tests: it is stopped in the middle). With PROGRESS,
//       that file holds two 64-bit counts, the moves begun and the moves
//       ended, rewritten around every move: a process killed at any instant
//       leaves in it whether the kill landed inside a move.
//   volume_test_child regroup IMAGE MFT
//       moves the stream whole into one run, then every 50th cluster out on
//       its own, then gathers it again run by run; the moves of each step
//       are made durable before the next step begins.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ntfs/move.h"
#include "ntfs/volume.h"
#include "ntfs_test_volume.h"
#include "win/errors.h"

using quarn::ntfs::Volume;

namespace {

// The moves begun and ended, in the PROGRESS file; each count is stored with
// one pwrite, so a kill never leaves half a count.
class MoveProgress {
 public:
  explicit MoveProgress(const char* path)
      : fd_(path == nullptr ? -1 : ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
  ~MoveProgress() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok(const char* path) const { return path == nullptr || fd_ >= 0; }
  bool Begin() { return Store(0, ++begun_); }
  bool End() { return Store(8, ++ended_); }

 private:
  bool Store(off_t at, uint64_t count) {
    return fd_ < 0 || ::pwrite(fd_, &count, sizeof count, at) == static_cast<ssize_t>(sizeof count);
  }
  int fd_;
  uint64_t begun_ = 0, ended_ = 0;
};

// One move, counted in the progress file around it; answers its error code.
DWORD CountedMove(MoveProgress* progress, Volume& volume, quarn::ntfs::Inode& inode,
                  quarn::ntfs::Attribute& attribute, int64_t vcn, int64_t lcn, uint64_t count) {
  if (!progress->Begin()) return ERROR_WRITE_FAULT;
  const DWORD error = quarn::ntfs::MoveClusters(volume, inode, attribute, vcn, lcn, count, 'C');
  if (error == 0 && !progress->End()) return ERROR_WRITE_FAULT;
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string command = argv[1];
  DWORD error = 0;
  std::shared_ptr<Volume> volume = Volume::Acquire(argv[2], &error);
  if (command == "acquire") {
    std::printf("%u\n", volume ? 0u : error);
    return 0;
  }
  if (!volume) {
    std::printf("error %u\n", error);
    return 1;
  }
  if (command == "hold" && argc == 4) {
    std::printf("held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[3])));
    return 0;
  }
  if (command == "shuffle" && (argc == 5 || argc == 6)) {
    uint64_t mft = std::strtoull(argv[3], nullptr, 10);
    int rounds = std::atoi(argv[4]);
    const char* progress_path = argc == 6 ? argv[5] : nullptr;
    MoveProgress progress(progress_path);
    if (!progress.ok(progress_path)) return 5;
    auto inode = volume->OpenInode(mft, &error);
    if (!inode) return 1;
    auto attribute = inode->OpenAttribute(AT_DATA, u"", &error);
    if (!attribute) return 1;
    for (int round = 0; round < rounds; ++round) {
      auto runs = quarn_test::RunsOf(*volume, mft);
      // Gather the file into one piece at a free place, then scatter its
      // first half again: moves that shrink and grow the run list.
      int64_t clusters = 0;
      for (const auto& r : runs) clusters += r.length;
      int64_t target = quarn_test::FindFree(*volume, clusters, 1000 + (round % 7) * 97);
      if (target < 0) return 3;
      int64_t vcn = 0;
      for (const auto& r : runs) {
        if (CountedMove(&progress, *volume, *inode, *attribute, vcn, target + vcn, r.length) != 0) {
          return 4;
        }
        vcn += r.length;
      }
      for (int64_t v = 0; v < clusters / 2; v += 2) {
        int64_t spot = quarn_test::FindFree(*volume, 1, target + clusters + 3 * v);
        if (spot < 0) return 3;
        if (CountedMove(&progress, *volume, *inode, *attribute, v, spot, 1) != 0) return 4;
      }
    }
    std::printf("done\n");
    return 0;
  }
  if (command == "regroup" && argc == 4) {
    uint64_t mft = std::strtoull(argv[3], nullptr, 10);
    auto inode = volume->OpenInode(mft, &error);
    if (!inode) return 1;
    auto attribute = inode->OpenAttribute(AT_DATA, u"", &error);
    if (!attribute) return 1;
    auto move = [&](int64_t vcn, int64_t lcn, int64_t count) {
      return quarn::ntfs::MoveClusters(*volume, *inode, *attribute, vcn, lcn, static_cast<uint64_t>(count),
                                       'C') == 0;
    };
    auto runs = quarn_test::RunsOf(*volume, mft);
    const int64_t clusters = runs.back().vcn + runs.back().length;
    const int64_t whole = quarn_test::FindFree(*volume, clusters);
    if (whole < 0) return 3;
    if (!move(0, whole, clusters) || quarn::ntfs::CommitPendingMoves(*volume) != 0) return 4;
    int64_t spot = whole + clusters;
    for (int64_t vcn = 25; vcn < clusters; vcn += 50) {
      spot = quarn_test::FindFree(*volume, 1, spot + 2);
      if (spot < 0) return 3;
      if (!move(vcn, spot, 1)) return 4;
    }
    if (quarn::ntfs::CommitPendingMoves(*volume) != 0) return 4;
    const int64_t gathered = quarn_test::FindFree(*volume, clusters, spot + 2);
    if (gathered < 0) return 3;
    for (const auto& r : quarn_test::RunsOf(*volume, mft)) {
      if (!move(r.vcn, gathered + r.vcn, r.length)) return 4;
    }
    if (quarn::ntfs::CommitPendingMoves(*volume) != 0) return 4;
    std::printf("done\n");
    return 0;
  }
  return 2;
}
