// The engine over the native calls: the same volume model as over the Win32
// calls, a defragmenting boot-time run through them that loses nothing, the
// options of one target that do not leak into the next, and reads that tell
// how much they read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "boot_program.h"
#include "boot_screen.h"
#include "built_drive.h"
#include "engine_io.h"
#include "file_tree.h"
#include "job_run.h"
#include "native_engine_io.h"
#include "ntfs/move_policy.h"
#include "pattern_list.h"
#include "volume_fixture.h"
#include "win32_io.h"
#include "record_path.h"

namespace {

constexpr const char16_t kSettings[] = u"Software\\Quarn Software\\Quarn Defrag";

void SetText(const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// What a run made of its path: the figures and every record of the tree.
struct Model {
  std::vector<ULONGLONG> figures;
  std::vector<std::tuple<std::u16string, ULONGLONG, ULONGLONG, INT32>> records;
};

Model ModelOf(const DefragJob* job) {
  Model model;
  model.figures = {job->totalClusters,       job->bytesPerCluster,  job->volumeBytes,
                   job->freeBytes,           static_cast<ULONGLONG>(job->isNtfs),
                   job->fileCount,           job->directoryCount,   job->fragmentedFileCount,
                   job->fragmentedDirectoryCount, job->fileClusters, job->fragmentedClusters,
                   job->excludedCount,       job->unmovableCount,   job->fastAreaClusters,
                   job->directoryZoneClusters};
  for (FileRecord* record = FirstFileRecord(job->fileTree); record != nullptr;
       record = NextFileRecord(record)) {
    model.records.emplace_back(HasOpenPath(record) == 1 ? RecordPathText(record) : u"", record->firstLcn,
                               record->clusters, record->fragmented);
  }
  return model;
}

class NativeIo : public quarn_test::BuiltDriveSuite<47> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(drive_->image.empty());
    SetText(u"Path", u"Q:\\");
    SetText(u"WindowsDirectory", u"C:\\Windows");
    boottime::displayFlag = 1;
  }
  void TearDown() override {
    SetEngineIo(nullptr);
    quarn::ntfs::SetBootTimeContext(false);
  }

  // An analysis of the path through the given operations, with the
  // boot-time job and policy on both.
  static Model Analyse(const EngineIo& io, const char16_t* path) {
    boot_test::BootScreen screen;  // the stage reports are not looked at here
    SetEngineIo(&io);
    auto* job = new DefragJob();
    boottime::InitBootJob(job);
    job->analyzeOnly = 1;
    job->path = path;
    RunJob(job);
    Model model = ModelOf(job);
    ReleaseJobData(job, 0);
    ReleaseJobData(job, 1);
    delete job;
    SetEngineIo(nullptr);
    return model;
  }
};

TEST_F(NativeIo, TheEngineSeesTheSameVolumeThroughEitherInterface) {
  for (const char16_t* path : {u"C:\\", u"C:\\Windows"}) {
    const Model win32 = Analyse(Win32EngineIo(), path);
    const Model native = Analyse(boottime::NativeEngineIo(), path);
    ASSERT_FALSE(win32.records.empty()) << std::string(path, path + 3);
    EXPECT_EQ(native.figures, win32.figures);
    EXPECT_EQ(native.records, win32.records);
  }
  // A drive named in lower case is the Windows drive all the same (its
  // records are named as the target was written).
  const Model lower = Analyse(boottime::NativeEngineIo(), u"c:\\");
  EXPECT_EQ(lower.figures, Analyse(Win32EngineIo(), u"C:\\").figures);
  EXPECT_NE(lower.figures[13], 0u) << "the fast area";
}

// Every pass of a boot-time run, on the native calls: the hives and the
// paging file may move, nothing is lost, and the drive after a folder target
// still gets the passes the folder left out.
TEST_F(NativeIo, ABootTimeRunOfEveryPassLosesNothing) {
  const quarn::ntfs_image::Manifest before = quarn_test::ManifestOf(drive_->image);
  quarn::ntfs::SetBootTimeContext(true);
  SetEngineIo(&boottime::NativeEngineIo());
  auto* job = new DefragJob();
  boottime::InitBootJob(job);
  job->fillGaps = 1;
  job->optimizeSystem = 1;
  job->reportLevel = 0;
  PatternList* targets = NewPatternList();
  for (const char16_t* target : {u"C:\\Windows", u"C:\\"}) {
    AppendPatternNode(LastPatternNode(targets), target);
  }
  boot_test::BootScreen screen;
  const WCHAR* closing = boottime::RunTargets(targets, job, false, nullptr);
  const std::string shown = screen.Take();
  EXPECT_EQ(std::u16string(closing), u"\r\n");
  const size_t drive = shown.find("Analyzing C:\\\r\n");
  ASSERT_NE(drive, std::string::npos) << shown;
  EXPECT_EQ(shown.find("Filling Gaps... 100%"), shown.rfind("Filling Gaps... 100%")) << shown;
  EXPECT_GT(shown.find("Filling Gaps... 100%"), drive) << shown;
  EXPECT_GT(shown.find("Optimizing System... 100%"), drive) << shown;
  FreePathList(targets);
  ReleaseJobData(job, 1);
  delete job;
  SetEngineIo(nullptr);
  EXPECT_TRUE(quarn_test::VolumeIsSound(drive_->image));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(drive_->image)));
}

// A read tells the bytes the file gave: a short read at the end is seen as
// one, and a read past the end fails.
TEST_F(NativeIo, ReadsAnswerWhatTheFileGave) {
  const std::filesystem::path file = drive_->machine.dir() / "install" / "ten.bin";
  {
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite("0123456789", 1, 10, out);
    std::fclose(out);
  }
  HANDLE handle = boottime::CreateFileNative(u"Q:\\ten.bin", FILE_READ_DATA | SYNCHRONIZE,
                                             boottime::kShareAll, FILE_OPEN, 0);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  struct Case {
    ULONGLONG position;
    ULONG asked;
    INT32 answer;
    ULONG read;
  };
  for (const Case& c : {Case{0, 4, 1, 4}, Case{6, 100, 1, 4}, Case{10, 4, 0, 0}, Case{50, 4, 0, 0}}) {
    char buffer[100] = {};
    ULONG read = 99;
    EXPECT_EQ(boottime::ReadFileAt(handle, buffer, c.asked, &read, c.position), c.answer) << c.position;
    EXPECT_EQ(read, c.read) << c.position;
  }
  NtClose(handle);
}

}  // namespace
