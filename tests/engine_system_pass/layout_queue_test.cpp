// The system pass's lookup of layout files by first cluster: a deleted
// record still carries the first cluster it had, and must never stand in
// for the live file that holds that cluster now.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "file_tree.h"
#include "job_heap.h"
#include "layout_queue.h"
#include "file_predicates.h"

namespace {

// A deleted record keeps its old first cluster, which a live file may hold
// now. Whichever was inserted first, and whether or not a rebuild of the
// tree (every 1000 insertions) has moved them, the lookup finds the live one
// and the layout queue takes it without lowering the totals.
TEST(FilePredicates, DeletedRecordsAreNeverFoundByCluster) {
  WCHAR path[] = u"C:\\Windows\\notepad.exe";
  Extent run{500, 8, nullptr};
  for (bool deletedFirst : {true, false}) {
    for (size_t others : {size_t{0}, size_t{1200}}) {
      SCOPED_TRACE(testing::Message() << "deleted first " << deletedFirst << ", " << others << " others");
      DefragJob job;
      std::memset(static_cast<void*>(&job), 0, sizeof(job));
      std::vector<FileRecord> records(others + 3);
      FileRecord& live = records[deletedFirst ? 1 : 0];
      FileRecord& deleted = records[deletedFirst ? 0 : 1];
      FileRecord& deletedAlone = records[2];
      live = FileRecord{};
      live.firstLcn = 500;
      live.clusters = 8;
      live.extents = &run;
      live.extentCount = 1;
      live.openPath = path;
      deleted = FileRecord{};
      deleted.firstLcn = 500;  // clusters, size and runs count 0 once deleted
      deleted.deleted = 1;
      deleted.openPath = path;
      deletedAlone = deleted;
      deletedAlone.firstLcn = 900;
      for (size_t i = 0; i < 3; ++i) InsertFileRecord(&records[i], &job);
      for (size_t i = 3; i < records.size(); ++i) {
        records[i] = FileRecord{};
        records[i].firstLcn = (i * 7919) % 2000 * 2 + 1;  // odd keys: none is 500 or 900
        InsertFileRecord(&records[i], &job);
      }
      EXPECT_EQ(FindRecordByLcn(500, &job), &live);
      EXPECT_EQ(FindRecordByLcn(900, &job), nullptr);

      job.layoutClusters = 8;
      job.layoutFiles = 1;
      LayoutQueue* queue = NewLayoutQueue();
      ASSERT_NE(queue, nullptr);
      QueueLayoutFile(queue, 500, &job);
      ASSERT_NE(queue->next, nullptr);
      EXPECT_EQ(queue->next->record, &live);
      EXPECT_EQ(job.layoutClusters, 8u);
      EXPECT_EQ(job.layoutFiles, 1u);
      FreeLayoutQueue(queue);
      DestroyJobHeap();
    }
  }
}

}  // namespace
