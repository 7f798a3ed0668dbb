// The engine reaches the volume only through its I/O operations: a run
// through a recording implementation, in which the drive is called X: (the
// machine has no X:) and every handle is a stand-in that the system does
// not know, gives the same model as a plain run on C:. A call that went
// round the operations would have met an unknown drive or handle. The run
// policy of the boot-time host, seen through the same operations.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "defrag_job.h"
#include "engine_io.h"
#include "job_run.h"
#include "recording_hooks.h"
#include "settings.h"
#include "test_machine.h"
#include "volume_fixture.h"
#include "win32_io.h"
#include "record_path.h"

namespace {

// What the recording operations saw.
struct Recording {
  std::multiset<std::string> calls;   // operation names, one per call
  std::set<DWORD> controlCodes;       // every control code sent
  std::map<HANDLE, HANDLE> open;      // stand-in -> the system's handle, while open
  std::set<std::u16string> opened;    // every path opened, as the engine named it
  int unknownHandles = 0;             // calls with a handle the operations never gave
  uintptr_t nextStandIn = 0x7A000000;
};

Recording* g_recording = nullptr;

// "X:..." as the machine knows it, "C:...".
std::u16string Real(const WCHAR* path) {
  std::u16string text = path != nullptr ? path : u"";
  if (text.size() >= 2 && (text[0] == u'X' || text[0] == u'x') && text[1] == u':') text[0] = u'C';
  return text;
}

HANDLE StandIn(HANDLE real) {
  if (real == nullptr) return nullptr;
  HANDLE standIn = reinterpret_cast<HANDLE>(g_recording->nextStandIn);
  g_recording->nextStandIn += 0x10;
  g_recording->open[standIn] = real;
  return standIn;
}

HANDLE RealHandle(HANDLE standIn) {
  const auto found = g_recording->open.find(standIn);
  if (found == g_recording->open.end()) {
    ++g_recording->unknownHandles;
    return nullptr;
  }
  return found->second;
}

void Note(const char* operation) { g_recording->calls.insert(operation); }

const EngineIo& Base() { return Win32EngineIo(); }

EngineIo RecordingIo() {
  EngineIo io = Win32EngineIo();
  io.open = [](const WCHAR* path, DWORD access, DWORD share, DWORD flags) {
    Note("open");
    g_recording->opened.insert(path != nullptr ? path : u"");
    return StandIn(Base().open(Real(path).c_str(), access, share, flags));
  };
  io.close = [](HANDLE handle) {
    Note("close");
    HANDLE real = RealHandle(handle);
    g_recording->open.erase(handle);
    if (real != nullptr) Base().close(real);
  };
  io.flush = [](HANDLE handle) {
    Note("flush");
    return Base().flush(RealHandle(handle));
  };
  io.control = [](HANDLE handle, DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes,
                  DWORD* returned) {
    Note("control");
    g_recording->controlCodes.insert(code);
    // A move names the file in its input: that handle is a stand-in too.
    if (code == FSCTL_MOVE_FILE && in != nullptr && inBytes == sizeof(MOVE_FILE_DATA)) {
      MOVE_FILE_DATA move;
      std::memcpy(&move, in, sizeof(move));
      move.FileHandle = RealHandle(move.FileHandle);
      return Base().control(RealHandle(handle), code, &move, inBytes, out, outBytes, returned);
    }
    return Base().control(RealHandle(handle), code, in, inBytes, out, outBytes, returned);
  };
  io.readAt = [](HANDLE handle, ULONGLONG offset, void* buffer, DWORD length) {
    Note("readAt");
    return Base().readAt(RealHandle(handle), offset, buffer, length);
  };
  io.attributes = [](const WCHAR* path) {
    Note("attributes");
    return Base().attributes(Real(path).c_str());
  };
  io.remove = [](const WCHAR* path) {
    Note("remove");
    return Base().remove(Real(path).c_str());
  };
  io.findFirst = [](const WCHAR* pattern, WIN32_FIND_DATAW* entry) {
    Note("findFirst");
    return StandIn(Base().findFirst(Real(pattern).c_str(), entry));
  };
  io.findNext = [](HANDLE search, WIN32_FIND_DATAW* entry) {
    Note("findNext");
    return Base().findNext(RealHandle(search), entry);
  };
  io.findClose = [](HANDLE search) {
    Note("findClose");
    HANDLE real = RealHandle(search);
    g_recording->open.erase(search);
    if (real != nullptr) Base().findClose(real);
  };
  io.volumePathOf = [](const WCHAR* path, WCHAR* mountPoint, DWORD chars) {
    Note("volumePathOf");
    if (!Base().volumePathOf(Real(path).c_str(), mountPoint, chars)) return FALSE;
    if (mountPoint[0] == u'C' && mountPoint[1] == u':') mountPoint[0] = u'X';
    return TRUE;
  };
  io.volumeNameOf = [](const WCHAR* mountPoint, WCHAR* volumeName, DWORD chars) {
    Note("volumeNameOf");
    return Base().volumeNameOf(Real(mountPoint).c_str(), volumeName, chars);
  };
  io.volumeSpace = [](const WCHAR* path, ULONGLONG* totalBytes, ULONGLONG* freeBytes) {
    Note("volumeSpace");
    return Base().volumeSpace(Real(path).c_str(), totalBytes, freeBytes);
  };
  io.openStream = [](const WCHAR* path, const WCHAR* mode) {
    Note("openStream");
    return Base().openStream(Real(path).c_str(), mode);
  };
  io.heapCreate = []() {
    Note("heapCreate");
    return Base().heapCreate();
  };
  io.windowsDirectory = [](WCHAR* buffer, UINT chars) {
    Note("windowsDirectory");
    const UINT length = Base().windowsDirectory(buffer, chars);
    if (length > 0 && length < chars && buffer[0] == u'C') buffer[0] = u'X';
    return length;
  };
  io.enableBackupPrivilege = []() {
    Note("enableBackupPrivilege");
    Base().enableBackupPrivilege();
  };
  return io;
}

class RecordingIoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_ = new quarn_test::TestMachine();
    image_ = (machine_->dir() / "images" / "c.img").string();
    machine_->WriteIni("[drives]\nC: = " + image_ + "\nQ: = install/\n[windows]\ndirectory = C:\\Windows\\\n");
    WriteSetting(u"", u"Path", u"Q:\\");
  }
  static void TearDownTestSuite() {
    delete machine_;
    machine_ = nullptr;
  }

  // Every test starts from the same freshly built drive.
  void SetUp() override {
    ASSERT_EQ(quarn_test::BuildTestVolume(machine_->dir() / "images", "small", 9, {}, "c.img"), image_);
  }

  // Runs path as a host does, through io (the Win32 operations when null).
  // The recording operations answer the Windows folder on X:, so that the
  // special files are found under either drive name.
  static void RunWith(const EngineIo* io, DefragJob* job, const WCHAR* path, INT32 analyzeOnly,
                      const RunPolicy& policy = kWindowsRunPolicy) {
    SetEngineIo(io);
    std::memset(static_cast<void*>(job), 0, sizeof(*job));
    InitJob(job, 1);
    job->analyzeOnly = analyzeOnly;
    job->policy = policy;
    InitJob(job, 0);
    job->path = path;
    quarn_test::ClearHookEvents();
    RunJob(job);
  }

  static void Release(DefragJob* job) {
    ReleaseJobData(job, 0);
    ReleaseJobData(job, 1);
    SetEngineIo(nullptr);
  }

  static quarn_test::TestMachine* machine_;
  static std::string image_;
};

quarn_test::TestMachine* RecordingIoTest::machine_ = nullptr;
std::string RecordingIoTest::image_;

// The figures of an analysis that the two runs must share.
std::vector<ULONGLONG> ModelFigures(const DefragJob& job) {
  return {job.totalClusters,        job.volumeBytes,         job.freeBytes,
          job.fileCount,            job.directoryCount,      job.fragmentedFileCount,
          job.fragmentedClusters,   job.unmovableCount,      job.fileClusters};
}

size_t SpecialFileCount(const DefragJob& job) {
  size_t count = 0;
  for (SpecialFileList* n = job.specialFiles != nullptr ? job.specialFiles->next : nullptr; n != nullptr;
       n = n->next) {
    ++count;
  }
  return count;
}

TEST_F(RecordingIoTest, AnalysisReachesTheVolumeOnlyThroughTheOperations) {
  // One job at a time: the job heap is the process's.
  DefragJob plain;
  RunWith(nullptr, &plain, u"C:\\", 1);
  const std::vector<ULONGLONG> expected = ModelFigures(plain);
  Release(&plain);

  Recording recording;
  g_recording = &recording;
  const EngineIo io = RecordingIo();
  DefragJob seen;
  RunWith(&io, &seen, u"X:\\", 1);
  const size_t specials = SpecialFileCount(seen);
  Release(&seen);
  g_recording = nullptr;

  EXPECT_EQ(seen.runOutcome, kRunCompleted);
  EXPECT_EQ(seen.isNtfs, 1);
  EXPECT_EQ(ModelFigures(seen), expected);
  EXPECT_EQ(specials, 6u);
  EXPECT_GT(seen.fileCount, 0u);

  // The volume was found, opened, measured and read through the operations,
  // and every handle it used came from them and went back to them.
  EXPECT_EQ(recording.unknownHandles, 0);
  EXPECT_TRUE(recording.open.empty()) << recording.open.size() << " handles left open";
  for (const char* operation : {"volumePathOf", "volumeNameOf", "volumeSpace", "readAt", "findFirst",
                                "heapCreate", "windowsDirectory", "enableBackupPrivilege"}) {
    EXPECT_GT(recording.calls.count(operation), 0u) << operation;
  }
  for (DWORD code : {FSCTL_GET_VOLUME_BITMAP, FSCTL_GET_NTFS_VOLUME_DATA, FSCTL_GET_RETRIEVAL_POINTERS}) {
    EXPECT_EQ(recording.controlCodes.count(code), 1u) << std::hex << code;
  }
  EXPECT_EQ(recording.calls.count("open"), recording.calls.count("close"));
}

TEST_F(RecordingIoTest, DefragmentingRunMovesOnlyThroughTheOperations) {
  const quarn::ntfs_image::Manifest before = quarn_test::ManifestOf(image_);
  Recording recording;
  g_recording = &recording;
  const EngineIo io = RecordingIo();
  DefragJob job;
  RunWith(&io, &job, u"X:\\", 0);
  const ULONGLONG defragmented = job.defragmentedFileCount;
  Release(&job);
  g_recording = nullptr;

  EXPECT_GT(defragmented, 0u);
  EXPECT_EQ(recording.controlCodes.count(FSCTL_MOVE_FILE), 1u);
  EXPECT_GT(recording.calls.count("flush"), 0u);
  EXPECT_EQ(recording.unknownHandles, 0);
  EXPECT_TRUE(recording.open.empty());
  EXPECT_TRUE(quarn_test::VolumeIsSound(image_));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(image_)));
}

// Before Windows starts nothing holds the paging file and the hives, and
// moved files are closed without a flush.
TEST_F(RecordingIoTest, BootTimePolicyHoldsOnlyTheMftAndFlushesNothing) {
  Recording recording;
  g_recording = &recording;
  const EngineIo io = RecordingIo();
  DefragJob job;
  RunWith(&io, &job, u"X:\\", 0, kBootTimeRunPolicy);
  std::map<std::u16string, INT32> unmovable;
  for (SpecialFileList* n = job.specialFiles != nullptr ? job.specialFiles->next : nullptr; n != nullptr;
       n = n->next) {
    unmovable[RecordPathText(n->record)] = n->record->unmovable;
  }
  Release(&job);
  g_recording = nullptr;

  ASSERT_EQ(unmovable.size(), 6u);
  for (const auto& [path, held] : unmovable) {
    const bool isMft = path.find(u"$MFT") != std::u16string::npos || path.find(u"$Mft") != std::u16string::npos;
    EXPECT_EQ(held, isMft ? 1 : 0) << std::string(path.begin(), path.end());
  }
  EXPECT_EQ(recording.controlCodes.count(FSCTL_MOVE_FILE), 1u);
  EXPECT_EQ(recording.calls.count("flush"), 0u);
  EXPECT_EQ(recording.unknownHandles, 0);
}

}  // namespace
