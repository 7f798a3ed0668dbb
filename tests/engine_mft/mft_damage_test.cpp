// The MFT reader on an image whose records were damaged on disk: a torn
// record, a bad attribute offset, an attribute running past its record and
// two folders that are each other's parent. The damaged files are left out,
// counted by the reason each was refused for, the folders in the loop and
// everything under them get no path, and the rest of the volume reads as
// before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_tree.h"
#include "job_heap.h"
#include "mft_reader.h"
#include "mft_record_fault.h"
#include "ntfs_record.h"
#include "test_machine.h"
#include "volume_fixture.h"
#include "ntfs_fixups.h"
#include "record_path.h"
#include "file_tree_bulk.h"
#include "mft_record.h"
#include "ntfs_geometry.h"
#include "volume_read.h"
#include "attribute_data.h"
#include "read_ahead_recording.h"

namespace {

namespace ni = quarn::ntfs_image;

constexpr size_t kRecordSize = 1024;

// Raw access to the records of an image whose MFT is one run.
class RawMft {
 public:
  RawMft(const std::string& image, uint64_t mftLcn, uint64_t clusterSize)
      : file_(image, std::ios::in | std::ios::out | std::ios::binary),
        start_(mftLcn * clusterSize) {}

  std::vector<BYTE> Read(uint64_t number) {
    std::vector<BYTE> r(kRecordSize);
    file_.seekg(static_cast<std::streamoff>(start_ + number * kRecordSize));
    file_.read(reinterpret_cast<char*>(r.data()), kRecordSize);
    return r;
  }
  void Write(uint64_t number, const std::vector<BYTE>& r) {
    file_.seekp(static_cast<std::streamoff>(start_ + number * kRecordSize));
    file_.write(reinterpret_cast<const char*>(r.data()), kRecordSize);
    file_.flush();
  }
  // Bytes anywhere in the image.
  std::vector<BYTE> ReadAt(uint64_t offset, size_t count) {
    std::vector<BYTE> bytes(count);
    file_.seekg(static_cast<std::streamoff>(offset));
    file_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    return bytes;
  }
  void WriteAt(uint64_t offset, const void* bytes, size_t count) {
    file_.seekp(static_cast<std::streamoff>(offset));
    file_.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    file_.flush();
  }
  uint64_t RecordOffset(uint64_t number) const { return start_ + number * kRecordSize; }
  // The offsets of the parent references of the record's $FILE_NAMEs.
  std::vector<size_t> ParentFields(uint64_t number) {
    std::vector<BYTE> r = Read(number);
    std::vector<size_t> fields;
    if (ApplyFixups(r.data(), r.size(), nullptr) != 1) return fields;
    WORD offset = 0;
    std::memcpy(&offset, &r[20], 2);
    for (size_t at = offset; at + 8 <= r.size();) {
      DWORD type = 0, length = 0;
      std::memcpy(&type, &r[at], 4);
      std::memcpy(&length, &r[at + 4], 4);
      if (type == 0xFFFFFFFFu || length == 0) break;
      if (type == 0x30 && r[at + 8] == 0) {
        WORD value = 0;
        std::memcpy(&value, &r[at + 20], 2);
        fields.push_back(at + value);
      }
      at += length;
    }
    return fields;
  }
  uint64_t Parent(uint64_t number) {
    std::vector<BYTE> r = Read(number);
    std::vector<size_t> fields = ParentFields(number);
    if (fields.empty()) return 0;
    uint64_t parent = 0;
    std::memcpy(&parent, &r[fields[0]], 6);
    return parent;
  }

 private:
  std::fstream file_;
  uint64_t start_;
};

// The scan's counts of records that gave no file or part of one, by reason,
// leaving out the slots that hold no file (never written, not in use).
std::map<std::string, ULONGLONG> FaultCounts(const DefragJob& job) {
  std::map<std::string, ULONGLONG> counts;
  for (SIZE_T i = 0; i < kMftRecordFaultCount; ++i) {
    const MftRecordFault reason = static_cast<MftRecordFault>(i);
    if (reason == MftRecordFault::kNeverWritten || reason == MftRecordFault::kNotInUse) continue;
    if (job.mftRecordFaults[i] != 0) counts[MftRecordFaultText(reason)] = job.mftRecordFaults[i];
  }
  return counts;
}

// Scans the MFT of C: into a fresh job, whose heap the caller destroys.
void ScanDriveC(DefragJob* job) {
  std::memset(static_cast<void*>(job), 0, sizeof(*job));
  static WCHAR volumePath[] = u"C:";
  job->volumePath = volumePath;
  job->volume = CreateFileW(u"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(job->volume, INVALID_HANDLE_VALUE) << GetLastError();
  ASSERT_EQ(ReadMft(job), 1);
  CloseHandle(job->volume);
}

TEST(MftDamage, DamagedRecordsAndParentLoopsAreSkipped) {
  quarn_test::TestMachine machine("[drives]\nC: = images/c.img\nQ: = install/\n");
  const std::string image = quarn_test::BuildTestVolume(machine.dir() / "images", "small", 5,
                                                        {{"mft-fragments", "0"}}, "c.img");
  ASSERT_FALSE(image.empty());
  const std::vector<ni::StreamLayout> layout = quarn_test::LayoutOf(image);
  const ni::StreamLayout* mftData = nullptr;
  std::vector<const ni::StreamLayout*> fragmented, data;
  for (const ni::StreamLayout& s : layout) {
    if (s.mftRecord == 0 && s.type == "$DATA") mftData = &s;
    if (s.type != "$DATA" || !s.stream.empty() || s.resident) continue;
    if (s.path.rfind("/Fragmented/frag", 0) == 0) fragmented.push_back(&s);
    if (s.path.rfind("/Data/", 0) == 0) data.push_back(&s);
  }
  ASSERT_NE(mftData, nullptr);
  ASSERT_EQ(mftData->runs, 1u);
  ASSERT_GE(fragmented.size(), 3u);
  ASSERT_FALSE(data.empty());
  {
    // The sound volume: nothing is left out, and the records past those in
    // use are told apart from damage.
    DefragJob job;
    ASSERT_NO_FATAL_FAILURE(ScanDriveC(&job));
    EXPECT_EQ(FaultCounts(job), (std::map<std::string, ULONGLONG>{}));
    EXPECT_GT(job.mftRecordFaults[static_cast<SIZE_T>(MftRecordFault::kNeverWritten)] +
                  job.mftRecordFaults[static_cast<SIZE_T>(MftRecordFault::kNotInUse)],
              0u);
    DestroyJobHeap();
  }

  const uint64_t torn = fragmented[0]->mftRecord;
  const uint64_t badOffset = fragmented[1]->mftRecord;
  const uint64_t longAttribute = fragmented[2]->mftRecord;
  uint64_t dataFolder = 0, subFolder = 0;
  {
    RawMft raw(image, static_cast<uint64_t>(mftData->firstLcn), 4096);
    subFolder = raw.Parent(data[0]->mftRecord);   // \Data\dir....
    dataFolder = raw.Parent(subFolder);           // \Data
    ASSERT_NE(subFolder, 0u);
    ASSERT_NE(dataFolder, 5u);

    std::vector<BYTE> r = raw.Read(torn);
    r[510] ^= 0x55;  // the first stride was written, the second not
    raw.Write(torn, r);

    r = raw.Read(badOffset);
    r[20] = 0xF0;  // first attribute far behind the bytes in use
    r[21] = 0x03;
    raw.Write(badOffset, r);

    r = raw.Read(longAttribute);
    WORD first = 0;
    std::memcpy(&first, &r[20], 2);
    r[first + 4] = 0x00;  // the first attribute claims 0x7F00 bytes
    r[first + 5] = 0x7F;
    raw.Write(longAttribute, r);

    // \Data becomes a folder inside its own subfolder.
    r = raw.Read(dataFolder);
    for (size_t field : raw.ParentFields(dataFolder)) {
      ASSERT_NE(field % 512, 510u);
      std::memcpy(&r[field], &subFolder, 6);
    }
    raw.Write(dataFolder, r);
  }

  DefragJob job;
  ASSERT_NO_FATAL_FAILURE(ScanDriveC(&job));
  // A parent loop is no damage of a record.
  EXPECT_EQ(FaultCounts(job), (std::map<std::string, ULONGLONG>{{"torn stride", 1},
                                                                 {"attribute area outside the record", 1},
                                                                 {"bad attribute length", 1}}));

  std::set<uint64_t> present, withPath;
  for (FileRecord* r = FirstFileRecord(job.fileTree); r != nullptr; r = NextFileRecord(r)) {
    present.insert(r->mftNumber);
    if (HasOpenPath(r) == 1) withPath.insert(r->mftNumber);
  }
  for (uint64_t damaged : {torn, badOffset, longAttribute}) {
    EXPECT_EQ(present.count(damaged), 0u) << damaged;
  }
  for (size_t i = 3; i < fragmented.size(); ++i) {
    EXPECT_EQ(withPath.count(fragmented[i]->mftRecord), 1u) << fragmented[i]->path;
  }
  for (uint64_t looped : {dataFolder, subFolder, data[0]->mftRecord}) {
    EXPECT_EQ(present.count(looped), 1u) << looped;
    EXPECT_EQ(withPath.count(looped), 0u) << looped;
  }
  DestroyJobHeap();
}

// One entry of an attribute list: the record it names and where in the
// image that record number is stored.
struct ListedRecord {
  uint64_t number;
  uint64_t fieldOffset;
};

// The entries of the attribute list of record `number`, resident or in one
// run of 4096-byte clusters.
std::vector<ListedRecord> ListedRecords(RawMft& raw, uint64_t number) {
  std::vector<ListedRecord> listed;
  std::vector<BYTE> r = raw.Read(number);
  if (ApplyFixups(r.data(), r.size(), nullptr) != 1) return listed;
  WORD offset = 0;
  std::memcpy(&offset, &r[20], 2);
  std::vector<BYTE> list;
  uint64_t listOffset = 0;  // of the list's first byte in the image
  for (size_t at = offset; at + 24 <= r.size();) {
    DWORD type = 0, length = 0;
    std::memcpy(&type, &r[at], 4);
    std::memcpy(&length, &r[at + 4], 4);
    if (type == 0xFFFFFFFFu || length == 0) break;
    if (type == 0x20 && r[at + 8] == 0) {
      DWORD valueLength = 0;
      WORD value = 0;
      std::memcpy(&valueLength, &r[at + 16], 4);
      std::memcpy(&value, &r[at + 20], 2);
      list.assign(r.begin() + static_cast<long>(at + value), r.begin() + static_cast<long>(at + value + valueLength));
      listOffset = raw.RecordOffset(number) + at + value;
    } else if (type == 0x20) {
      WORD runs = 0;
      uint64_t dataSize = 0;
      std::memcpy(&runs, &r[at + 32], 2);
      std::memcpy(&dataSize, &r[at + 48], 8);
      const BYTE header = r[at + runs];
      const int lengthBytes = header & 0x0F, offsetBytes = header >> 4;
      uint64_t lcn = 0;
      std::memcpy(&lcn, &r[at + runs + 1 + lengthBytes], static_cast<size_t>(offsetBytes));
      listOffset = lcn * 4096;
      list = raw.ReadAt(listOffset, static_cast<size_t>(dataSize));
    }
    at += length;
  }
  for (size_t entry = 0; entry + 24 <= list.size();) {
    WORD entryLength = 0;
    std::memcpy(&entryLength, &list[entry + 4], 2);
    if (entryLength == 0) break;
    uint64_t named = 0;
    std::memcpy(&named, &list[entry + 16], 6);
    listed.push_back(ListedRecord{named, listOffset + entry + 16});
    entry += entryLength;
  }
  return listed;
}

// A file whose run list fills several extension records. When one of them
// is torn, names another file as its base or cannot be read at all, the
// pieces it holds are lost to the model, but the file is not: it keeps its
// path, its records and the pieces read before the damage.
TEST(MftDamage, DamagedExtensionRecordsLeaveTheRestOfTheFile) {
  quarn_test::TestMachine machine("[drives]\nC: = images/c.img\nQ: = install/\n");
  const std::string image = quarn_test::BuildTestVolume(machine.dir() / "images", "small", 5,
                                                        {{"mft-fragments", "0"}}, "c.img");
  ASSERT_FALSE(image.empty());
  const std::vector<ni::StreamLayout> layout = quarn_test::LayoutOf(image);
  const ni::StreamLayout* mftData = nullptr;
  const ni::StreamLayout* many = nullptr;
  for (const ni::StreamLayout& s : layout) {
    if (s.mftRecord == 0 && s.type == "$DATA") mftData = &s;
    if (s.mftRecord != 0 && s.type == "$DATA" && s.stream.empty() && s.extentRecords >= 3 &&
        (many == nullptr || s.extentRecords > many->extentRecords)) {
      many = &s;
    }
  }
  ASSERT_NE(mftData, nullptr);
  ASSERT_NE(many, nullptr) << "the shape holds a file of many runs";
  std::string pristine(std::filesystem::file_size(image), '\0');
  {
    std::ifstream in(image, std::ios::binary);
    in.read(pristine.data(), static_cast<std::streamsize>(pristine.size()));
    ASSERT_TRUE(in) << image;
  }

  struct Case {
    const char* what;
    std::function<void(RawMft&, const ListedRecord& last)> damage;
    std::map<std::string, ULONGLONG> faults;  // counted by the scan
  };
  const std::vector<Case> cases = {
      {"torn",
       [](RawMft& raw, const ListedRecord& last) {
         std::vector<BYTE> r = raw.Read(last.number);
         r[1022] ^= 0x55;  // the second stride was written, the first not
         raw.Write(last.number, r);
       },
       {{"torn stride", 1}, {"extension record damaged", 1}}},
      {"belongs to another file",
       [](RawMft& raw, const ListedRecord& last) {
         std::vector<BYTE> r = raw.Read(last.number);
         const uint64_t root = 5;
         std::memcpy(&r[32], &root, 6);
         raw.Write(last.number, r);
       },
       {{"extension record of another file", 1}}},
      {"cannot be read",
       [](RawMft& raw, const ListedRecord& last) {
         const uint64_t beyond = 0x7FFFFFFF;  // far past the MFT's records
         raw.WriteAt(last.fieldOffset, &beyond, 6);
       },
       {{"extension record unreadable", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream out(image, std::ios::binary | std::ios::trunc);
      out << pristine;
    }
    {
      RawMft raw(image, static_cast<uint64_t>(mftData->firstLcn), 4096);
      const std::vector<ListedRecord> listed = ListedRecords(raw, many->mftRecord);
      ASSERT_FALSE(listed.empty());
      ListedRecord last = listed.back();
      ASSERT_NE(last.number, many->mftRecord);
      c.damage(raw, last);
    }

    DefragJob job;
    ASSERT_NO_FATAL_FAILURE(ScanDriveC(&job));
    EXPECT_EQ(FaultCounts(job), c.faults);

    const FileRecord* found = nullptr;
    for (FileRecord* r = FirstFileRecord(job.fileTree); r != nullptr; r = NextFileRecord(r)) {
      if (r->mftNumber == many->mftRecord && HasOpenPath(r) == 1 &&
          std::u16string(RecordPathText(r)).find(u':', 2) == std::u16string::npos) {
        found = r;
      }
    }
    ASSERT_NE(found, nullptr) << many->path << " left the model";
    EXPECT_GT(found->clusters, 0u) << "the pieces before the damage are kept";
    EXPECT_LT(found->clusters, many->clusters) << "the damaged record's pieces are not";
    DestroyJobHeap();
  }
}

// What a scan made of one record, in the tree's order: everything but the
// names and paths, which the path tests follow.
struct MadeRecord {
  ULONGLONG number;
  ULONGLONG size;
  ULONGLONG clusters;
  ULONGLONG firstLcn;
  ULONGLONG extentCount;
  INT32 isDirectory;
  std::vector<std::pair<ULONGLONG, ULONGLONG>> extents;  // lcn, next VCN
  bool operator==(const MadeRecord&) const = default;
};

// The records of job's tree but the $MFT's own, in tree order.
std::vector<MadeRecord> MadeRecords(const DefragJob& job) {
  std::vector<MadeRecord> made;
  for (FileRecord* r = FirstFileRecord(job.fileTree); r != nullptr; r = NextFileRecord(r)) {
    if (r->mftNumber == 0) continue;
    MadeRecord m{r->mftNumber, r->size, r->clusters, r->firstLcn, r->extentCount, r->isDirectory, {}};
    for (const Extent* e = r->extents; e != nullptr; e = e->next) m.extents.emplace_back(e->lcn, e->nextVcn);
    made.push_back(m);
  }
  return made;
}

// Right after ReadMft of scanned: every record of the MFT parsed where a
// scan in MFT order meets it, list and extension records read there, into
// *inPlace (whose heap is the caller's); its fault counts as the scan keeps
// them.
void ParseInMftOrder(const DefragJob& scanned, DefragJob* inPlace) {
  std::memset(static_cast<void*>(inPlace), 0, sizeof(*inPlace));
  inPlace->volume = scanned.volume;
  NtfsGeometry* geometry = ActiveNtfsGeometry();
  for (FileRecord* r = FirstFileRecord(scanned.fileTree); r != nullptr; r = NextFileRecord(r)) {
    if (r->mftNumber == 0) geometry->mftRuns = r->extents;
  }
  ASSERT_NE(geometry->mftRuns, nullptr);
  std::vector<BYTE> record(geometry->recordSize);
  BeginFileTreeBulk(inPlace);
  for (ULONGLONG i = 1; i < geometry->recordCount; ++i) {
    ASSERT_EQ(ReadMftBytes(inPlace, i * record.size(), record.data(), record.size()), 1);
    MftRecordFault fixups = MftRecordFault::kNone;
    if (ApplyFixups(record.data(), record.size(), &fixups) != 1) {
      inPlace->mftRecordFaults[static_cast<SIZE_T>(fixups)] += 1;
      continue;
    }
    MftRecordFaultSite why{};
    ParseMftRecord(record.data(), record.size(), i, nullptr, inPlace, &why);
    if (why.reason != MftRecordFault::kNone) inPlace->mftRecordFaults[static_cast<SIZE_T>(why.reason)] += 1;
  }
  EndFileTreeBulk(inPlace);
  geometry->mftRuns = nullptr;
}

// Files whose attribute list lies outside their record, with many extension
// records: the scan follows such lists after its pass over the MFT, in the
// order of their clusters, and must make the same records in the same tree
// order, with the same faults, as a parse of each record where it is met,
// also when a list is damaged (its file refused) or an extension record
// torn (its file kept with the pieces before it).
TEST(MftDamage, ListsFollowedAfterTheScanGiveWhatTheyGaveInPlace) {
  quarn_test::TestMachine machine("[drives]\nC: = images/c.img\nQ: = install/\n");
  const std::string image = quarn_test::BuildTestVolume(
      machine.dir() / "images", "small", 7,
      {{"mft-fragments", "0"}, {"size", "512M"}, {"many-run-files", "3"}, {"many-run-count", "6000"}},
      "c.img");
  ASSERT_FALSE(image.empty());
  const std::vector<ni::StreamLayout> layout = quarn_test::LayoutOf(image);
  const ni::StreamLayout* mftData = nullptr;
  std::vector<const ni::StreamLayout*> many;
  for (const ni::StreamLayout& s : layout) {
    if (s.mftRecord == 0 && s.type == "$DATA") mftData = &s;
    if (s.mftRecord != 0 && s.type == "$DATA" && s.stream.empty() && s.extentRecords >= 3) {
      many.push_back(&s);
    }
  }
  ASSERT_NE(mftData, nullptr);
  ASSERT_EQ(many.size(), 3u);
  RawMft raw(image, static_cast<uint64_t>(mftData->firstLcn), 4096);
  std::vector<ListDataStart> lists;
  {
    // The fixture holds what the case is about: lists outside their records.
    for (const ni::StreamLayout* file : many) {
      std::vector<BYTE> r = raw.Read(file->mftRecord);
      ASSERT_EQ(ApplyFixups(r.data(), r.size(), nullptr), 1);
      ListDataStart list{};
      ASSERT_TRUE(RecordFollowsAttributeList(r.data(), r.size(), 4096, &list)) << file->path;
      EXPECT_NE(list.firstLcn, 0u) << file->path << ": its list is resident";
      EXPECT_NE(list.firstRunBytes, 0u) << file->path;
      lists.push_back(list);
    }
  }
  {
    // The scan asks the volume to read each list ahead, from its first
    // cluster on, while it goes on through the MFT.
    std::vector<QUARN_READ_AHEAD_RANGE> asked;
    const EngineIo recording = mft_test::ReadAheadRecordingIo(&asked);
    SetEngineIo(&recording);
    DefragJob job;
    ScanDriveC(&job);
    SetEngineIo(nullptr);
    DestroyJobHeap();
    for (const ListDataStart& list : lists) {
      const auto found = std::find_if(asked.begin(), asked.end(), [&](const QUARN_READ_AHEAD_RANGE& r) {
        return r.Offset == list.firstLcn * 4096;
      });
      ASSERT_NE(found, asked.end()) << "no read-ahead of the list at cluster " << list.firstLcn;
      EXPECT_EQ(found->Length, std::min<ULONGLONG>(list.firstRunBytes, 0x40000)) << list.firstLcn;
    }
  }

  struct Case {
    const char* what;
    std::function<void(RawMft&, const std::vector<ListedRecord>& listed)> damage;
    std::map<std::string, ULONGLONG> faults;  // counted by the scan
  };
  const std::vector<Case> cases = {
      {"sound", [](RawMft&, const std::vector<ListedRecord>&) {}, {}},
      {"list entry damaged",
       [](RawMft& mft, const std::vector<ListedRecord>& listed) {
         const WORD tooShort = 8;  // below an entry's header
         mft.WriteAt(listed[1].fieldOffset - 16 + 4, &tooShort, 2);
       },
       {{"attribute list entry damaged", 1}}},
      {"extension record torn",
       [](RawMft& mft, const std::vector<ListedRecord>& listed) {
         std::vector<BYTE> r = mft.Read(listed.back().number);
         r[1022] ^= 0x55;
         mft.Write(listed.back().number, r);
       },
       {{"torn stride", 1}, {"extension record damaged", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The middle file is damaged: files of lists before it and after it
    // are read around the damage. What a case damages it mends after it.
    const std::vector<ListedRecord> listed = ListedRecords(raw, many[1]->mftRecord);
    ASSERT_GE(listed.size(), 3u);
    ASSERT_NE(listed.back().number, many[1]->mftRecord);
    const std::vector<BYTE> entryBefore = raw.ReadAt(listed[1].fieldOffset - 16, 8);
    const std::vector<BYTE> extensionBefore = raw.Read(listed.back().number);
    c.damage(raw, listed);

    DefragJob job;
    ASSERT_NO_FATAL_FAILURE(ScanDriveC(&job));
    EXPECT_EQ(FaultCounts(job), c.faults);
    job.volume = CreateFileW(u"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(job.volume, INVALID_HANDLE_VALUE);
    DefragJob inPlace;
    ASSERT_NO_FATAL_FAILURE(ParseInMftOrder(job, &inPlace));
    CloseHandle(job.volume);
    EXPECT_EQ(FaultCounts(inPlace), c.faults);
    for (SIZE_T i = 0; i < kMftRecordFaultCount; ++i) {
      EXPECT_EQ(job.mftRecordFaults[i], inPlace.mftRecordFaults[i]) << MftRecordFaultText(static_cast<MftRecordFault>(i));
    }
    const std::vector<MadeRecord> scannedRecords = MadeRecords(job);
    const std::vector<MadeRecord> inPlaceRecords = MadeRecords(inPlace);
    EXPECT_TRUE(scannedRecords == inPlaceRecords);
    std::set<ULONGLONG> numbers;
    for (const MadeRecord& m : scannedRecords) numbers.insert(m.number);
    EXPECT_EQ(numbers.count(many[0]->mftRecord), 1u);
    EXPECT_EQ(numbers.count(many[2]->mftRecord), 1u);
    EXPECT_EQ(numbers.count(many[1]->mftRecord), c.faults.count("attribute list entry damaged") != 0 ? 0u : 1u);
    DestroyJobHeap();
    raw.WriteAt(listed[1].fieldOffset - 16, entryBefore.data(), entryBefore.size());
    raw.Write(listed.back().number, extensionBefore);
  }
}

// An attribute list's run list damaged into figures whose bytes pass 2^64:
// a run beyond the list's bytes (its first byte wrapping into them) is not
// read, a run longer than the list is read up to its end, and a run whose
// clusters would lie past the 2^64th byte is refused as damage. Nothing is
// read from anywhere else, and nothing past the list's buffer is written.
TEST(MftDamage, ListRunsWhoseBytesPass2To64AreCutOrRefused) {
  quarn_test::TestMachine machine("[drives]\nC: = images/c.img\nQ: = install/\n");
  const std::string image = quarn_test::BuildTestVolume(machine.dir() / "images", "small", 5, {}, "c.img");
  ASSERT_FALSE(image.empty());
  DefragJob job;
  ASSERT_NO_FATAL_FAILURE(ScanDriveC(&job));  // leaves the volume's geometry in place
  ASSERT_EQ(ActiveNtfsGeometry()->bytesPerCluster, 4096u);
  job.volume = CreateFileW(u"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(job.volume, INVALID_HANDLE_VALUE) << GetLastError();
  constexpr ULONGLONG kListBytes = 3 * 4096;
  std::vector<BYTE> cluster1(kListBytes);
  {
    std::ifstream in(image, std::ios::binary);
    in.seekg(4096);
    in.read(reinterpret_cast<char*>(cluster1.data()), static_cast<std::streamsize>(kListBytes));
    ASSERT_TRUE(in);
  }
  const std::vector<BYTE> zeros(kListBytes, 0);

  struct Case {
    const char* what;
    std::vector<BYTE> runs;
    MftRecordFault why;
    const std::vector<BYTE>* read;  // the list's bytes as read, when not refused
  };
  const std::vector<Case> cases = {
      // A hole of 2^52 + 2 clusters, then 2^52 - 1 clusters at LCN 1: the
      // run's first byte lies past 2^64 (8192 when wrapped), its end 4096.
      {"a run past the list",
       {0x07, 0x02, 0, 0, 0, 0, 0, 0x10, 0x17, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01, 0x00},
       MftRecordFault::kNone, &zeros},
      // 2^52 clusters at LCN 1: the length's bytes are 2^64.
      {"a run longer than 2^64 bytes", {0x17, 0, 0, 0, 0, 0, 0, 0x10, 0x01, 0x00}, MftRecordFault::kNone,
       &cluster1},
      // 2 clusters at LCN 2^62 - 1.
      {"a run past the 2^64th byte", {0x81, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0x00},
       MftRecordFault::kAttributeListRunListDamaged, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MftRecordFault why = MftRecordFault::kOutOfMemory;
    BYTE* list = ReadAttributeData(c.runs.data(), c.runs.size(), 0, kListBytes, &job, &why);
    EXPECT_EQ(why, c.why);
    if (c.read == nullptr) {
      EXPECT_EQ(list, nullptr);
      continue;
    }
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<BYTE>(list, list + kListBytes), *c.read);
    JobHeapFree(list);
  }
  CloseHandle(job.volume);
  DestroyJobHeap();
}

}  // namespace
