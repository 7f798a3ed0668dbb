// The volume layer's calls on a built NTFS image: opening targets, run lists
// through the retrieval query (against the checker's layout), and the
// low-priority wait, which ends when the disk falls idle or the job stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "job_heap.h"
#include "built_drive.h"
#include "test_machine.h"
#include "volume_fixture.h"
#include "disk_busy.h"
#include "extent_list.h"
#include "file_open.h"
#include "file_predicates.h"
#include "retrieval_pointers.h"

namespace {

namespace ni = quarn::ntfs_image;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// "/Fragmented/frag00.dat" on drive C:.
std::u16string OnC(const std::string& path) {
  std::u16string out = u"C:";
  for (char c : path) out.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
  return out;
}

class VolumeCalls : public quarn_test::BuiltDriveSuite<21> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(drive_->image.empty());
    std::memset(static_cast<void*>(&job_), 0, sizeof(job_));
  }
  void TearDown() override {
    if (job_.volume != nullptr) CloseHandle(job_.volume);
    DestroyJobHeap();
  }
  void OpenVolume() {
    job_.volume = CreateFileW(u"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(job_.volume, INVALID_HANDLE_VALUE) << GetLastError();
  }

  DefragJob job_;
};

TEST_F(VolumeCalls, OpensFilesAndFolders) {
  EXPECT_EQ(IsPathAccessible(u"C:\\Fragmented"), 1);
  EXPECT_EQ(IsPathAccessible(u"C:\\"), 1);
  EXPECT_EQ(IsPathAccessible(u"C:\\no such file"), 0);
  EXPECT_EQ(IsPathAccessible(u"Q:\\"), 1);
  EXPECT_EQ(IsPathAccessible(nullptr), 0);

  WCHAR folder[] = u"C:\\Fragmented";
  FileRecord record{};
  record.openPath = folder;
  record.isDirectory = 1;
  HANDLE h = OpenRecordForMove(&record, &job_);
  ASSERT_NE(h, nullptr);
  CloseHandle(h);
  record.isDirectory = 0;  // a folder does not open as a file
  EXPECT_EQ(OpenRecordForMove(&record, &job_), nullptr);
  EXPECT_EQ(OpenFileForQuery(u"C:\\no such file", &job_), nullptr);
}

// The (lcn, next VCN) pairs of a record's run list, in order.
std::vector<std::pair<ULONGLONG, ULONGLONG>> RunPairs(const FileRecord& record) {
  std::vector<std::pair<ULONGLONG, ULONGLONG>> pairs;
  for (const Extent* e = record.extents; e != nullptr; e = e->next) pairs.emplace_back(e->lcn, e->nextVcn);
  return pairs;
}

// Every stream's runs read into a fresh record match the layout; read
// again into one record that still holds the previous stream's runs (more
// of them, fewer or none) they come out the same, and that record's list
// keeps no node of the runs it held before.
TEST_F(VolumeCalls, RunListsMatchTheLayout) {
  size_t checked = 0;
  bool sawHoles = false;
  bool sawManyRuns = false;
  FileRecord reread{};
  size_t grew = 0, shrank = 0;
  for (const ni::StreamLayout& s : drive_->layout) {
    if (s.type != "$DATA" || s.resident || s.path.empty() || s.mftRecord < 16) continue;
    bool ascii = true;
    for (char c : s.path + s.stream) ascii &= static_cast<unsigned char>(c) < 0x80;
    if (!ascii) continue;
    std::u16string path = OnC(s.path);
    if (!s.stream.empty()) path += u":" + Wide(s.stream);
    SCOPED_TRACE(s.path + ":" + s.stream);
    HANDLE h = OpenFileForQuery(path.c_str(), &job_);
    ASSERT_NE(h, nullptr);
    FileRecord record{};
    ASSERT_EQ(GetExtents(&record, h, &job_), 1);
    EXPECT_EQ(record.clusters, s.clusters);
    EXPECT_EQ(record.firstLcn, s.firstLcn < 0 ? 0u : static_cast<ULONGLONG>(s.firstLcn));
    EXPECT_EQ(CountFragments(&record), s.runs);
    EXPECT_EQ(IsRangeFragmented(&record, 0, record.clusters), s.runs > 1 ? 1 : 0);
    ULONGLONG first = 0, runs = 0;
    EXPECT_EQ(GetFileClusters(h, &first, &runs, &job_), s.clusters);
    EXPECT_EQ(first, record.firstLcn);
    if (s.clusters == 0) {
      EXPECT_EQ(record.extents, nullptr);
    } else {
      EXPECT_NE(runs, 0u);
    }
    for (Extent* e = record.extents; e != nullptr; e = e->next) sawHoles |= e->lcn == kVirtualLcn;
    sawManyRuns |= s.runs > 1000;
    const size_t heldBefore = RunPairs(reread).size();
    const SIZE_T heapBefore = JobHeapBytesInUse();
    ASSERT_EQ(GetExtents(&reread, h, &job_), 1);
    EXPECT_EQ(RunPairs(reread), RunPairs(record));
    EXPECT_EQ(reread.clusters, record.clusters);
    EXPECT_EQ(reread.firstLcn, record.firstLcn);
    EXPECT_EQ(reread.extentCount, record.extentCount);
    const size_t heldAfter = RunPairs(reread).size();
    grew += heldAfter > heldBefore;
    shrank += heldAfter < heldBefore;
    // The heap holds as many run nodes more (or fewer) as the list grew.
    EXPECT_EQ(static_cast<long long>(JobHeapBytesInUse() - heapBefore),
              (static_cast<long long>(heldAfter) - static_cast<long long>(heldBefore)) *
                  static_cast<long long>(sizeof(Extent)));
    FreeExtentList(&record);
    CloseHandle(h);
    ++checked;
  }
  EXPECT_GT(checked, 40u);
  EXPECT_GT(grew, 0u);
  EXPECT_GT(shrank, 0u);
  FreeExtentList(&reread);
  EXPECT_TRUE(sawHoles);
  EXPECT_TRUE(sawManyRuns);  // several queries of 1000 runs each
  EXPECT_EQ(GetFileClusters(nullptr, nullptr, nullptr, &job_), kClustersUnknown);
  FileRecord untouched{};
  untouched.clusters = 7;
  EXPECT_EQ(GetExtents(&untouched, nullptr, &job_), 0);
  EXPECT_EQ(untouched.clusters, 7u);
}

TEST_F(VolumeCalls, LowPriorityWaitEndsWhenIdleOrStopped) {
  OpenVolume();
  EXPECT_EQ(IsDiskBusy(&job_), 0);
  job_.lowPriority = 1;
  WaitWhileDiskBusy(&job_);  // an idle disk: at once

  drive_->machine.WriteIni("[drives]\nC: = images/c.img\nQ: = install/\n[disk queue]\nC: = 4\n");
  EXPECT_EQ(IsDiskBusy(&job_), 1);
  job_.lowPriority = 0;
  WaitWhileDiskBusy(&job_);  // not in low-priority mode: no wait
  job_.lowPriority = 1;
  std::atomic<bool> waited{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    waited = true;
    job_.stop = 1;
  });
  HANDLE h = OpenFileForQuery(u"C:\\Fragmented", &job_);  // waits until the stop
  const bool returnedAfterStop = waited;
  stopper.join();
  EXPECT_TRUE(returnedAfterStop);
  EXPECT_EQ(h, nullptr);  // a folder, not a file: but the open was made
  WaitWhileDiskBusy(&job_);  // stopped: at once
  drive_->machine.WriteIni("[drives]\nC: = images/c.img\nQ: = install/\n");
  EXPECT_EQ(IsDiskBusy(&job_), 0);

  DefragJob noVolume;
  std::memset(static_cast<void*>(&noVolume), 0, sizeof(noVolume));
  EXPECT_EQ(IsDiskBusy(&noVolume), 0);  // queries that fail count as idle
}

}  // namespace
