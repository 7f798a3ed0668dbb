// The MFT reader on a built NTFS image, against two other views of the same
// volume: the builder's checker (libntfs-3g's run lists) and the layer's own
// retrieval-pointer answers for every stream the reader found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "file_tree.h"
#include "job_heap.h"
#include "mft_reader.h"
#include "quarn/utf16_convert.h"
#include "built_drive.h"
#include "test_machine.h"
#include "volume_fixture.h"
#include "extent_list.h"
#include "file_open.h"
#include "file_predicates.h"
#include "retrieval_pointers.h"
#include "record_path.h"
#include "read_ahead_recording.h"

namespace {

namespace ni = quarn::ntfs_image;

// UTF-8 of a path, as the checker spells its paths.
std::string Narrow(const WCHAR* text) { return text == nullptr ? std::string() : quarn::Utf16ToUtf8(text); }

// A stream as the checker names it: record number, type name, stream name.
using StreamKey = std::tuple<uint64_t, std::string, std::string>;

// The stream a record of the reader stands for, told by its path: the part
// after the last "\" is "name" or "name:stream:$TYPE".
StreamKey KeyOf(const FileRecord* r) {
  const std::string path = Narrow(RecordPathText(r));
  const std::string last = path.substr(path.rfind('\\') + 1);
  const size_t colon = last.find(':');
  if (r->mftNumber == 0) return {0, "$DATA", ""};
  if (colon == std::string::npos) {
    return r->isDirectory == 1 ? StreamKey{r->mftNumber, "$INDEX_ALLOCATION", "$I30"}
                               : StreamKey{r->mftNumber, "$DATA", ""};
  }
  const size_t second = last.find(':', colon + 1);
  return {r->mftNumber, last.substr(second + 1), last.substr(colon + 1, second - colon - 1)};
}

// Runs with adjacent pieces merged (real runs that continue on disk, holes
// that follow holes), as (lcn, nextVcn) pairs.
std::vector<std::pair<ULONGLONG, ULONGLONG>> Normalised(const Extent* e) {
  std::vector<std::pair<ULONGLONG, ULONGLONG>> runs;
  ULONGLONG previous = 0;
  ULONGLONG endLcn = 0;
  for (; e != nullptr; e = e->next) {
    const bool virtualRun = e->lcn == kVirtualLcn;
    if (!runs.empty() && (virtualRun ? runs.back().first == kVirtualLcn : e->lcn == endLcn)) {
      runs.back().second = e->nextVcn;
    } else {
      runs.push_back({e->lcn, e->nextVcn});
    }
    if (!virtualRun) endLcn = e->lcn + (e->nextVcn - previous);
    previous = e->nextVcn;
  }
  return runs;
}

class MftImage : public quarn_test::BuiltDriveSuite<11> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(drive_->image.empty());
    std::memset(static_cast<void*>(&job_), 0, sizeof(job_));
    job_.volumePath = volumePath_;
    job_.volume = CreateFileW(u"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(job_.volume, INVALID_HANDLE_VALUE) << GetLastError();
  }
  void TearDown() override {
    if (job_.volume != INVALID_HANDLE_VALUE) CloseHandle(job_.volume);
    DestroyJobHeap();
  }

  std::map<StreamKey, FileRecord*> ReadRecords() {
    std::map<StreamKey, FileRecord*> records;
    EXPECT_EQ(ReadMft(&job_), 1);
    for (FileRecord* r = FirstFileRecord(job_.fileTree); r != nullptr; r = NextFileRecord(r)) {
      if (HasOpenPath(r) == 0) {
        unresolved_.push_back(r->mftNumber);
        continue;
      }
      // A record keeps its name and its folder's shared path, which make
      // its path; the $MFT's own record has its path alone.
      if (r->mftNumber != 0) {
        EXPECT_NE(r->name, nullptr);
        EXPECT_NE(r->folderPath, nullptr);
        if (r->name != nullptr && r->folderPath != nullptr) {
          EXPECT_EQ(std::u16string(RecordPathText(r)), std::u16string(r->folderPath) + u"\\" + r->name);
        }
      }
      records[KeyOf(r)] = r;
    }
    return records;
  }

  DefragJob job_;
  WCHAR volumePath_[3] = u"C:";
  std::vector<ULONGLONG> unresolved_;
};

TEST_F(MftImage, EveryStreamMatchesTheLibrarysRunLists) {
  auto records = ReadRecords();
  // Only the reserved metadata records without a name have no path.
  for (ULONGLONG number : unresolved_) EXPECT_LT(number, 16u);
  size_t compared = 0;
  size_t withAttributeList = 0;
  ULONGLONG mostRuns = 0;
  for (const ni::StreamLayout& s : drive_->layout) {
    // The reader makes no record of an attribute list: it reads it.
    if (s.resident || s.type == "$ATTRIBUTE_LIST" || (s.mftRecord == 0 && s.type != "$DATA")) {
      continue;
    }
    SCOPED_TRACE(s.path + ":" + s.stream + ":" + s.type + " record " + std::to_string(s.mftRecord));
    auto found = records.find(StreamKey{s.mftRecord, s.type, s.stream});
    ASSERT_NE(found, records.end());
    const FileRecord* r = found->second;
    EXPECT_EQ(r->clusters, s.clusters);
    EXPECT_EQ(r->firstLcn, s.firstLcn < 0 ? 0u : static_cast<ULONGLONG>(s.firstLcn));
    EXPECT_EQ(CountFragments(r), s.runs);
    if (s.mftRecord != 0) {
      EXPECT_EQ(r->size, s.dataSize);
    }
    if (!s.path.empty() && s.mftRecord >= 16) {
      std::string expected = "C:" + s.path;
      for (char& c : expected) c = c == '/' ? '\\' : c;
      // A hard-linked file is found under one of its names.
      const bool linked = s.path.find("/Linked/") != std::string::npos ||
                          s.path.find("/Links/") != std::string::npos;
      if (!linked) {
        EXPECT_EQ(Narrow(RecordPathText(r)).substr(0, expected.size()), expected);
      }
    }
    if (s.inAttributeList) ++withAttributeList;
    mostRuns = std::max<ULONGLONG>(mostRuns, CountFragments(r));
    ++compared;
  }
  EXPECT_GT(compared, 60u);
  EXPECT_GT(withAttributeList, 0u);
  EXPECT_GT(mostRuns, 1000u);  // the many-run file came through its extension records

  // The statistics count every record once; the $MFT is a file.
  ULONGLONG files = 0, directories = 0;
  for (FileRecord* r = FirstFileRecord(job_.fileTree); r != nullptr; r = NextFileRecord(r)) {
    (r->isDirectory == 1 ? directories : files) += 1;
  }
  EXPECT_EQ(job_.fileCount, files);
  EXPECT_EQ(job_.directoryCount, directories);
  const FileRecord* mft = records[StreamKey{0, "$DATA", ""}];
  ASSERT_NE(mft, nullptr);
  EXPECT_EQ(Narrow(RecordPathText(mft)), "C:\\$MFT");
  EXPECT_EQ(mft->unmovable, 1);
  EXPECT_NE(records.find(StreamKey{5, "$INDEX_ALLOCATION", "$I30"}), records.end());
}

TEST_F(MftImage, EveryStreamMatchesTheLayersRetrievalPointers) {
  auto records = ReadRecords();
  size_t compared = 0;
  std::vector<std::string> unopened;
  for (const auto& [key, r] : records) {
    if (r->mftNumber < 16) continue;
    SCOPED_TRACE(Narrow(RecordPathText(r)));
    HANDLE h = OpenRecordForMove(r, &job_);
    if (h == nullptr) {
      unopened.push_back(Narrow(RecordPathText(r)));
      continue;
    }
    FileRecord fresh{};
    EXPECT_EQ(GetExtents(&fresh, h, &job_), 1);
    CloseHandle(h);
    EXPECT_EQ(fresh.clusters, r->clusters);
    EXPECT_EQ(fresh.firstLcn, r->firstLcn);
    EXPECT_EQ(Normalised(fresh.extents), Normalised(r->extents));
    FreeExtentList(&fresh);
    ++compared;
  }
  EXPECT_GT(compared, 60u);
  // Only index bitmaps and the files under $Extend may be out of reach of a
  // file open.
  for (const std::string& path : unopened) {
    EXPECT_TRUE(path.find(":$BITMAP") != std::string::npos ||
                path.find("\\$Extend\\") != std::string::npos)
        << path;
  }
}

// The scan asks the volume to read the MFT ahead of its own reads, run by
// run: every byte of every record it reads was asked for before, and each
// request is a piece of the MFT or of a list's data, never more than a MiB.
TEST_F(MftImage, TheScanAsksForTheWholeMftAhead) {
  std::vector<QUARN_READ_AHEAD_RANGE> asked;
  const EngineIo recording = mft_test::ReadAheadRecordingIo(&asked);
  SetEngineIo(&recording);
  auto records = ReadRecords();
  SetEngineIo(nullptr);
  const FileRecord* mft = records[StreamKey{0, "$DATA", ""}];
  ASSERT_NE(mft, nullptr);
  ASSERT_GE(CountFragments(mft), 2u) << "the fixture's MFT should lie in several runs";
  const ULONGLONG cluster = 4096;
  const ULONGLONG recordBytes = 1024;
  std::vector<std::pair<ULONGLONG, ULONGLONG>> mftBytes;  // on the volume: [from, to)
  ULONGLONG vcn = 0;
  for (const Extent* e = mft->extents; e != nullptr; e = e->next) {
    if (e->lcn != kVirtualLcn) {
      const ULONGLONG skip = vcn == 0 ? recordBytes : 0;  // record 0 is read before the scan
      mftBytes.push_back({e->lcn * cluster + skip, e->lcn * cluster + (e->nextVcn - vcn) * cluster});
    }
    vcn = e->nextVcn;
  }
  auto askedFor = [&](ULONGLONG at) {
    return std::any_of(asked.begin(), asked.end(), [&](const QUARN_READ_AHEAD_RANGE& r) {
      return r.Offset <= at && at < r.Offset + r.Length;
    });
  };
  for (const auto& [from, to] : mftBytes) {
    for (ULONGLONG at = from; at < to; at += recordBytes) EXPECT_TRUE(askedFor(at)) << "MFT byte " << at;
  }
  for (const QUARN_READ_AHEAD_RANGE& r : asked) EXPECT_LE(r.Length, 1u << 20) << r.Offset;
}

TEST_F(MftImage, AStoppedScanKeepsWhatItRead) {
  job_.stop = 1;
  ASSERT_EQ(ReadMft(&job_), 1);
  ASSERT_NE(job_.fileTree, nullptr);
  const FileRecord* only = FirstFileRecord(job_.fileTree);
  EXPECT_EQ(NextFileRecord(const_cast<FileRecord*>(only)), nullptr);
  EXPECT_EQ(only->mftNumber, 0u);  // the $MFT itself, read before the scan
  EXPECT_EQ(job_.fileCount, 1u);
}

}  // namespace
