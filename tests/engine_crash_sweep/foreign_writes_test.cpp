// A stopped run meets another driver: QuarnDC C:\ -fg -os is stopped after
// one device write after another, and before anything applies the journal
// it left, libntfs-3g mounts the raw image read-write, as a user's ntfs-3g
// would, and fills the volume's free space with new files. QuarnDC then runs
// on the volume again; it applies its journal or refuses it, as it finds the
// volume. Whatever it does, every file that was there before must hold its
// content, the foreign files theirs, and the volume must be sound (leaked
// clusters allowed): between any two writes of a change the volume never
// marks a cluster in use free, nor points a record at data not yet written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "built_drive_fixture.h"
#include "console_run.h"
#include "foreign_driver.h"
#include "device/fault_injection.h"
#include "device/journal.h"
#include "ntfs_image.h"
#include "settings.h"
#include "test_machine.h"
#include "volume_fixture.h"

namespace {

namespace ni = quarn::ntfs_image;

constexpr char kRefused[] = "was changed since its journal";

// What one stop point showed, for the report of a failure.
struct PointOutcome {
  uint64_t stop = 0;
  bool pending = false;  // the stop left a journal still to be applied
  quarn_test::ForeignFill fill;
  int rerunExit = -1;
  bool refused = false;  // the run after the foreign writes refused the journal
  uint64_t leaked = 0;   // clusters in use in no run list, after that run

  std::string Describe() const {
    std::ostringstream text;
    text << "stop after write " << stop << ": "
         << (pending ? "journal pending" : "no journal pending") << "; foreign driver ";
    if (fill.mounted) {
      text << "wrote " << fill.files << " files, " << (fill.bytes >> 10) << " KiB"
           << (fill.full ? ", volume full" : "");
    } else {
      text << "refused the volume";
    }
    text << (fill.note.empty() ? "" : " (" + fill.note + ")") << "; QuarnDC then exit "
         << rerunExit << (refused ? ", journal refused" : "") << "; " << leaked
         << " clusters leaked";
    return text.str();
  }
};

class ForeignWritesTest : public BuiltDriveTest {
 protected:
  // Whether the journal beside the image holds a change still to be applied.
  bool JournalPending() const {
    std::ifstream file(image_ + ".qjournal", std::ios::binary);
    if (!file) return false;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    std::string why;
    return quarn::ntfs::DecodeJournal(bytes, &why).state == quarn::ntfs::JournalState::pending;
  }

  // The device writes of a whole run.
  uint64_t WholeRunWrites() {
    const std::string countFile = (machine_.dir() / "writes.count").string();
    FreshImage();
    const auto whole = quarn_test::RunQuarnDc(kWords, "export QUARN_FAULT_COUNT_FILE=" + countFile);
    EXPECT_EQ(whole.exitCode, 0) << whole.output << whole.errors;
    uint64_t writes = 0;
    std::ifstream(countFile) >> writes;
    return writes;
  }

  // Stops the run after write `stop` on a fresh volume; answers whether it
  // left a journal still to be applied.
  bool StopAt(uint64_t stop) {
    FreshImage();
    const auto stopped = quarn_test::RunQuarnDc(
        kWords, "export QUARN_FAULT_STOP_AFTER_WRITES=" + std::to_string(stop));
    EXPECT_EQ(stopped.exitCode, quarn::ntfs::kFaultExitCode)
        << "not stopped after write " << stop << "\n" << stopped.output << stopped.errors;
    return JournalPending();
  }

  // The recipe at one stop point: the run stopped after write `stop`, the
  // foreign driver's files, QuarnDC again, and the checks.
  PointOutcome RunPoint(uint64_t stop) {
    PointOutcome point;
    point.stop = stop;
    point.pending = StopAt(stop);

    point.fill = quarn_test::FillFreeSpace(image_, stop);
    // What the foreign driver left, read as it reads the volume: the files
    // that were there before are intact even before QuarnDC runs again.
    ni::Manifest foreign;
    std::string error;
    const bool readable = point.fill.mounted && ni::TakeManifest(image_, &foreign, &error);
    if (readable) ExpectOriginalsKept(foreign, point);
    if (point.fill.mounted && !readable) {
      ADD_FAILURE() << "the volume the foreign driver wrote cannot be read back: " << error << "\n"
                    << point.Describe();
    }

    const auto rerun = quarn_test::RunQuarnDc(kWords);
    point.rerunExit = rerun.exitCode;
    point.refused = rerun.errors.find(kRefused) != std::string::npos;
    // A refused journal leaves the volume alone, with the layer's message;
    // only a pending journal can be refused; anything else is a whole run.
    EXPECT_TRUE(point.refused ? rerun.exitCode >= 0 : rerun.exitCode == 0)
        << point.Describe() << "\n" << rerun.output << rerun.errors;
    EXPECT_TRUE(point.pending || !point.refused) << point.Describe() << "\n" << rerun.errors;

    // A refused journal leaves the clusters of its group's both states in
    // use, some of them in no run list: leaked, which the outside judge
    // counts as a mismatch. No cluster may be in two run lists, or in one
    // and free.
    ni::VolumeCheck check;
    if (!ni::CheckVolume(image_, ni::CheckOptions{}, &check, &error)) {
      ADD_FAILURE() << point.Describe() << "\n" << error;
      return point;
    }
    point.leaked = check.leaked;
    EXPECT_TRUE(check.clean()) << point.Describe() << "\n" << ni::FormatCheck(check);
    if (!point.refused) {
      EXPECT_TRUE(quarn_test::VolumeIsSound(image_)) << point.Describe();
    }
    const ni::Manifest last = quarn_test::ManifestOf(image_);
    ExpectOriginalsKept(last, point);
    if (readable) {
      EXPECT_TRUE(quarn_test::SameContent(foreign, last))
          << "QuarnDC changed a file\n" << point.Describe();
    }
    return point;
  }

  // The writes [first, last] after which a stop leaves a journal pending,
  // one group's: the one of most probes among stops every kProbeStride
  // writes, widened write by write to its ends. {0, 0} when no probe found
  // one. Groups become durable when they are full or old, so where they lie
  // is found on this machine, not fixed.
  std::pair<uint64_t, uint64_t> LargestPendingGroup(uint64_t writes) {
    constexpr uint64_t kProbeStride = 6;
    std::pair<uint64_t, uint64_t> best{0, 0}, current{0, 0};
    uint64_t bestHits = 0, hits = 0;
    for (uint64_t stop = kProbeStride / 2; stop < writes; stop += kProbeStride) {
      if (StopAt(stop)) {
        current = hits == 0 ? std::make_pair(stop, stop) : std::make_pair(current.first, stop);
        ++hits;
      } else {
        hits = 0;
      }
      if (hits > bestHits) best = current, bestHits = hits;
    }
    if (bestHits == 0) return best;
    while (best.first > 1 && StopAt(best.first - 1)) --best.first;
    while (best.second + 1 < writes && StopAt(best.second + 1)) ++best.second;
    return best;
  }

  // Runs the recipe at each stop; answers the report of what each showed
  // and counts the stops that left a journal pending and had the foreign
  // driver fill the volume.
  std::string RunPoints(const std::vector<uint64_t>& stops, uint64_t* filledPending) {
    std::string seen;
    for (uint64_t stop : stops) {
      const PointOutcome point = RunPoint(stop);
      seen += point.Describe() + "\n";
      *filledPending += point.pending && point.fill.mounted && point.fill.full;
      if (HasFailure()) break;
    }
    std::printf("%s", seen.c_str());
    return seen;
  }

  // Every stream of the built volume is in `manifest` as it was, and only
  // the foreign driver's files were added.
  void ExpectOriginalsKept(const ni::Manifest& manifest, const PointOutcome& point) {
    ni::ManifestDiff diff = ni::CompareManifests(pristineManifest_, manifest);
    std::erase_if(diff.added, [](const std::string& path) {
      return path.rfind(quarn_test::kForeignPrefix, 0) == 0;
    });
    EXPECT_TRUE(diff.empty()) << point.Describe() << "\n" << ni::FormatDiff(diff);
  }

  static inline const std::vector<std::string> kWords = {"C:\\", "-fg", "-os"};
};

// Every write of one write group, from the stop before its journal is
// complete to the one after it is retired: stops while the allocation
// bitmaps hold both states, while the records are rewritten, and while the
// sources are given back.
TEST_F(ForeignWritesTest, StoppedInsideAWriteGroupAnotherDriverLosesNoFile) {
  const uint64_t writes = WholeRunWrites();
  ASSERT_GT(writes, 60u) << "the run hardly moved anything";
  const auto [first, last] = LargestPendingGroup(writes);
  ASSERT_GT(first, 0u) << "no stop of " << writes << " writes left a journal pending";
  EXPECT_GE(last - first, 4u) << "the largest group is hardly a group";
  std::vector<uint64_t> stops;
  for (uint64_t stop = first > 1 ? first - 1 : 1; stop <= last + 1 && stop < writes; ++stop) {
    stops.push_back(stop);
  }
  uint64_t filledPending = 0;
  const std::string seen = RunPoints(stops, &filledPending);
  EXPECT_GT(filledPending, 0u) << "no stop with a journal pending had its volume filled\n" << seen;
}

// Stops spread over the whole run, whatever each meets: a journal being
// written, pending or retired, moved data not yet in a journal.
TEST_F(ForeignWritesTest, StoppedAnywhereInTheRunAnotherDriverLosesNoFile) {
  const uint64_t writes = WholeRunWrites();
  ASSERT_GT(writes, 60u) << "the run hardly moved anything";
  constexpr uint64_t kPoints = 8;
  std::vector<uint64_t> stops;
  for (uint64_t k = 0; k < kPoints; ++k) stops.push_back(1 + k * (writes - 2) / (kPoints - 1));
  uint64_t filledPending = 0;
  RunPoints(stops, &filledPending);
}

}  // namespace
