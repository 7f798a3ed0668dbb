/*
 * Builds the report tests' jobs with the engine's own job setup, heap and tree calls instead of a
 * volume scan. AddRecord is the building block: it puts a zeroed record with a chain of extents
 * into the job's tree. NewReportJob prepares an empty job, and NewDefragmentedDriveJob adds fixed
 * totals, five ordinary records and six special files on top of it. Records, extents and their
 * strings come from the job heap, not from new.
 */
#include "report_job.h"

#include <cstring>

#include "engine_strings.h"
#include "file_tree.h"
#include "job_heap.h"
#include "system_file_list.h"

namespace report_test {

FileRecord* AddRecord(DefragJob* job, const WCHAR* openPath, ULONGLONG size, const std::vector<Run>& runs) {
  auto* record = static_cast<FileRecord*>(JobHeapAlloc(sizeof(FileRecord)));
  // Zeroing first leaves every flag, firstLcn, clusters and extentCount at 0 before the loop adds
  // to them.
  std::memset(static_cast<void*>(record), 0, sizeof(FileRecord));
  record->openPath = JobHeapDupString(openPath);
  record->size = size;
  record->mftNumber = 40;
  record->parentMftNumber = 5;
  record->gapCandidate = 1;
  // tail always points at the link to fill next, so the extents keep the order of runs.
  Extent** tail = &record->extents;
  ULONGLONG vcn = 0;
  for (const Run& run : runs) {
    auto* extent = static_cast<Extent*>(JobHeapAlloc(sizeof(Extent)));
    // nextVcn is the running end of the file: runs of 100, 200 and 84 clusters give 100, 300 and
    // 384.
    vcn += run.second;
    extent->lcn = run.first;
    extent->nextVcn = vcn;
    extent->next = nullptr;
    *tail = extent;
    tail = &extent->next;
    if (record->firstLcn == 0) record->firstLcn = run.first;
    record->clusters += run.second;
    ++record->extentCount;
  }
  InsertFileRecord(record, job);
  return record;
}

DefragJob* NewReportJob(const WCHAR* path) {
  auto* job = new DefragJob();
  // InitJob runs with 1, then 0, the same order RunWith uses in the run tests; FreeReportJob
  // releases in the opposite order.
  InitJob(job, 1);
  InitJob(job, 0);
  CopyTextBounded(job->windowsDirectory, kJobTextChars, u"C:\\Windows\\");
  job->path = path;
  job->volumePath = JobHeapDupString(u"C:");
  job->bytesPerCluster = 4096;
  return job;
}

DefragJob* NewDefragmentedDriveJob() {
  DefragJob* job = NewReportJob(u"C:\\");
  job->fileCount = 9;
  job->directoryCount = 2;
  job->excludedCount = 1;
  job->deletedCount = 1;
  job->deletedBytes = 3 * 1048576 + 5;
  job->fragmentedFileCount = 4;
  job->fragmentedDirectoryCount = 1;
  job->fragmentedClusters = 1024;
  job->fileClusters = 4096;
  job->itemCount = 11;
  job->defragmentedFileCount = 1;
  job->defragmentedClusters = 256;

  FileRecord* moved = AddRecord(job, u"C:\\Tom & Jerry.avi", 1048576, {{5000, 256}});
  moved->defragmented = 1;
  FileRecord* still = AddRecord(job, u"C:\\<dir>\\big.bin", 3 * 1048576 / 2, {{900, 100}, {2000, 200}, {3000, 84}});
  still->fragmented = 1;
  FileRecord* excluded = AddRecord(job, u"C:\\it's \"q\".log", 8192, {{4000, 1}, {4100, 1}});
  excluded->fragmented = 1;
  excluded->excluded = 1;
  // With no runs, extents stays null and clusters stays 0.
  FileRecord* inMft = AddRecord(job, u"C:\\small.txt", 700, {});
  inMft->fragmented = 1;
  FileRecord* locked = AddRecord(job, u"C:\\locked.db", 40960, {{6000, 5}, {6100, 5}});
  locked->fragmented = 1;
  locked->unmovable = 1;

  const std::pair<const WCHAR*, std::vector<Run>> specials[] = {
      {u"C:\\$Mft", {{16, 40}, {800, 24}}},
      {u"C:\\pagefile.sys", {{7000, 64}}},
      {u"C:\\Windows\\system32\\config\\sam", {{7100, 2}, {7200, 2}}},
      {u"C:\\Windows\\system32\\config\\security", {{7300, 4}}},
      {u"C:\\Windows\\system32\\config\\software", {{7400, 4}, {7500, 4}, {7600, 4}}},
      {u"C:\\Windows\\system32\\config\\system", {{7700, 2}, {7800, 2}}},
  };
  for (const auto& special : specials) {
    // The size is 4096 bytes per run, not per cluster: the software hive's three runs give 12288
    // bytes for its 12 clusters.
    FileRecord* record = AddRecord(job, special.first, special.second.size() * 4096, special.second);
    record->unmovable = 1;
    CheckSpecialFile(record, job);
  }
  return job;
}

void FreeReportJob(DefragJob* job) {
  ReleaseJobData(job, 0);
  ReleaseJobData(job, 1);
  delete job;
}

}  // namespace report_test
