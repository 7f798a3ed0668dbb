/*
 * Tests Volume against real mkntfs images: writes that persist across a fresh Acquire, one mount
 * per process with a second process waiting then refused, a forked copy that leaves the image
 * alone, refusal of images it must not write, an uncommitted change that is undone on disk and in
 * memory, and raw reads that reflect open and grouped changes before the image does. RunChild
 * starts volume_test_child to play the other process; FileBytes reads the image file directly to
 * prove what did or did not reach it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ntfs/volume.h"
#include "ntfs_test_volume.h"
#include "temp_dir.h"
#include "win/errors.h"

namespace {

using quarn::ntfs::Volume;

TEST(NtfsVolume, WritesSurviveRemountAndCheckClean) {
  quarn_test::TempDir dir;
  auto image = quarn_test::MakeNtfsImage(dir.path(), "v.img", 32);
  // 300000 bytes take 74 clusters of 4096, so the data spans many clusters.
  std::vector<uint8_t> data = quarn_test::PatternBytes(300000, 7);
  uint64_t mft = 0;
  {
    DWORD error = 0;
    auto volume = Volume::Acquire(image.string(), &error);
    ASSERT_TRUE(volume) << error;
    // While the first shared pointer lives, a second Acquire of the same image returns the same
    // object.
    EXPECT_EQ(Volume::Acquire(image.string(), &error), volume);  // one mount per process
    mft = quarn_test::CreateEntry(*volume, FILE_root, u"data.bin");
    quarn_test::WriteStream(*volume, mft, 0, data);
  }
  DWORD error = 0;
  // The block above dropped the only reference, so this Acquire mounts the image again and reads
  // come from the image rather than from the earlier mount.
  auto volume = Volume::Acquire(image.string(), &error);
  ASSERT_TRUE(volume) << error;
  EXPECT_EQ(quarn_test::ReadStream(*volume, mft), data);
  auto check = quarn_test::CheckVolume(*volume);
  // The message is only built when the expectation fails, so front() is read only when errors
  // holds something.
  EXPECT_TRUE(check.errors.empty()) << check.errors.front();
  EXPECT_EQ(check.leaked, 0u);
}

// The image bytes as the file holds them, bypassing the layer, for byte-for-byte before and after
// comparisons.
std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the child program and answers what it printed.
std::string RunChild(const std::string& args) {
  // Stderr is dropped, so only what the child prints on stdout is compared.
  std::string command =
      quarn_test::BuiltProgram("tests/platform_ntfs_volume/volume_test_child").string() + " " +
      args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pipe != nullptr) pclose(pipe);
  return out;
}

TEST(NtfsVolume, AnotherProcessWaitsThenGetsSharingViolation) {
  quarn_test::TempDir dir;
  auto image = quarn_test::MakeNtfsImage(dir.path(), "s.img", 16);
  // The lock wait is cut to 200 ms so the child's Acquire gives up quickly while this process
  // holds the image.
  setenv("QUARN_VOLUME_LOCK_WAIT_MS", "200", 1);
  {
    DWORD error = 0;
    auto volume = Volume::Acquire(image.string(), &error);
    ASSERT_TRUE(volume) << error;
    // 32 is the Windows ERROR_SHARING_VIOLATION code the child prints after its wait runs out.
    EXPECT_EQ(RunChild("acquire " + image.string()), "32\n");
  }
  // After the block the last reference is gone, so the child mounts and prints 0.
  EXPECT_EQ(RunChild("acquire " + image.string()), "0\n");  // let go with the last user
  unsetenv("QUARN_VOLUME_LOCK_WAIT_MS");
}

TEST(NtfsVolume, ForkedChildNeverTouchesItsParentsVolume) {
  quarn_test::TempDir dir;
  auto image = quarn_test::MakeNtfsImage(dir.path(), "f.img", 16);
  DWORD error = 0;
  auto volume = Volume::Acquire(image.string(), &error);
  ASSERT_TRUE(volume) << error;
  uint64_t mft = quarn_test::CreateEntry(*volume, FILE_root, u"open.bin");
  // An open inode is kept so the forked copy has live layer state that its exit hooks and
  // destructors could try to close.
  auto inode = volume->OpenInode(mft, &error);  // held across the fork
  const std::string before = FileBytes(image);
  pid_t pid = fork();
  if (pid == 0) std::exit(0);  // runs the exit hooks and destructors of the copy
  int status = 0;
  waitpid(pid, &status, 0);
  // The image must be byte-identical after the child exits, and the journal file must still be
  // there for the parent.
  EXPECT_EQ(FileBytes(image), before);
  EXPECT_TRUE(std::filesystem::exists(image.string() + ".qjournal"));  // still the parent's
  // The parent's volume still works after the fork: a 20000-byte write and read back agree.
  quarn_test::WriteStream(*volume, mft, 0, quarn_test::PatternBytes(20000, 3));
  EXPECT_EQ(quarn_test::ReadStream(*volume, mft), quarn_test::PatternBytes(20000, 3));
}

TEST(NtfsVolume, RefusesWhatItMustNotWriteWithoutWriting) {
  quarn_test::TempDir dir;
  DWORD error = 0;
  // Not NTFS at all.
  auto blank = dir.path() / "blank.img";
  { std::ofstream(blank, std::ios::binary); }
  // 8 MB of zeros carries no NTFS boot sector.
  std::filesystem::resize_file(blank, 8 << 20);
  EXPECT_FALSE(Volume::Acquire(blank.string(), &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_UNRECOGNIZED_VOLUME));
  EXPECT_FALSE(Volume::Acquire((dir.path() / "missing.img").string(), &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Marked dirty (by Windows, not by this layer): refused, and not one byte
  // of it changes.
  auto image = quarn_test::MakeNtfsImage(dir.path(), "d.img", 16);
  // The dirty flag is set through libntfs-3g directly, with no Volume mounted, as another system
  // would leave it.
  ASSERT_TRUE(quarn_test::MarkDirtyOutside(image));
  const std::string before = FileBytes(image);
  EXPECT_FALSE(Volume::Acquire(image.string(), &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(FileBytes(image), before);

  // Holding a hibernated Windows: refused, unchanged.
  auto hibernated = quarn_test::MakeNtfsImage(dir.path(), "h.img", 16);
  {
    auto volume = Volume::Acquire(hibernated.string(), &error);
    ASSERT_TRUE(volume) << error;
    uint64_t mft = quarn_test::CreateEntry(*volume, FILE_root, u"hiberfil.sys");
    std::vector<uint8_t> header(8192, 0);
    // hiberfil.sys starting with "HIBR" followed by zeros, 8192 bytes in all.
    std::memcpy(header.data(), "HIBR", 4);
    quarn_test::WriteStream(*volume, mft, 0, header);
  }
  const std::string hibernated_before = FileBytes(hibernated);
  EXPECT_FALSE(Volume::Acquire(hibernated.string(), &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(FileBytes(hibernated), hibernated_before);
}

TEST(NtfsVolume, AbandonedChangeLeavesVolumeAndMemoryAsBefore) {
  quarn_test::TempDir dir;
  auto image = quarn_test::MakeNtfsImage(dir.path(), "a.img", 16);
  DWORD error = 0;
  auto volume = Volume::Acquire(image.string(), &error);
  ASSERT_TRUE(volume);
  uint64_t mft = quarn_test::CreateEntry(*volume, FILE_root, u"keep.bin");
  auto original = quarn_test::PatternBytes(50000, 1);
  quarn_test::WriteStream(*volume, mft, 0, original);
  auto before = quarn_test::CheckVolume(*volume);
  // The handles are opened before the change so the test can check they still work once it is
  // abandoned.
  auto inode = volume->OpenInode(mft, &error);
  auto attribute = inode->OpenAttribute(AT_DATA, u"", &error);
  {
    auto lock = volume->Lock();
    auto scope = volume->BeginChange();
    auto other = quarn_test::PatternBytes(90000, 2);
    // 90000 bytes grow the 50000-byte stream and need new clusters, so the undo must restore both
    // the size and the cluster bitmap.
    ASSERT_EQ(ntfs_attr_pwrite(attribute->attr(), 0, 90000, other.data()), 90000);
    // The scope ends without Commit.
  }
  // The handles still work, and see the old content and size.
  EXPECT_EQ(quarn_test::ReadStream(*volume, mft), original);
  // No errors, no leaked clusters and equal digests show the abandoned write left neither
  // allocations nor content behind.
  auto after = quarn_test::CheckVolume(*volume);
  EXPECT_TRUE(after.errors.empty());
  EXPECT_EQ(after.leaked, 0u);
  EXPECT_EQ(after.digests, before.digests);
}

// Raw reads are the volume as the layer has changed it: a change still open,
// and changes committed to the group but not yet on the image, show in them
// (read once, and again, as a page the library has read and one it has not).
TEST(NtfsVolume, RawReadsSeeChangesTheImageDoesNotHoldYet) {
  quarn_test::TempDir dir;
  auto image = quarn_test::MakeNtfsImage(dir.path(), "r.img", 16);
  DWORD error = 0;
  auto volume = Volume::Acquire(image.string(), &error);
  ASSERT_TRUE(volume);
  uint64_t mft = quarn_test::CreateEntry(*volume, FILE_root, u"raw.bin");
  const auto first = quarn_test::PatternBytes(2 * 4096, 3);
  quarn_test::WriteStream(*volume, mft, 0, first);
  // The written file must sit in a single run so its bytes are contiguous on the image at lcn *
  // 4096, the cluster size MakeNtfsImage uses by default.
  const auto runs = quarn_test::RunsOf(*volume, mft);
  ASSERT_EQ(runs.size(), 1u);
  const uint64_t at = static_cast<uint64_t>(runs[0].lcn) * 4096;
  // Reads the file's clusters through the layer's ReadRaw rather than from the image file.
  auto raw = [&] {
    std::vector<uint8_t> bytes(first.size());
    DWORD read_error = 0;
    EXPECT_TRUE(volume->ReadRaw(at, bytes.data(), bytes.size(), &read_error)) << read_error;
    return bytes;
  };
  auto on_image = [&] {
    const std::string all = FileBytes(image);
    return std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(at),
                                all.begin() + static_cast<std::ptrdiff_t>(at + first.size()));
  };
  // Before any change the layer's raw view and the committed content agree.
  EXPECT_EQ(raw(), first);
  auto inode = volume->OpenInode(mft, &error);
  auto attribute = inode->OpenAttribute(AT_DATA, u"", &error);
  const auto second = quarn_test::PatternBytes(first.size(), 4);
  // The lock and the open change stay held to the end of the test, so every following raw read
  // happens inside them.
  auto lock = volume->Lock();
  auto scope = volume->BeginChange();
  ASSERT_EQ(ntfs_attr_pwrite(attribute->attr(), 0, static_cast<s64>(second.size()), second.data()),
            static_cast<s64>(second.size()));
  // Two passes read the same range again, once after the first read has already fetched it.
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(raw(), second) << "open change, pass " << pass;
  // The open change has not reached the image file; only raw reads through the layer see it.
  EXPECT_EQ(on_image(), first);
  // CommitGrouped ends the change but leaves it in the group, not yet written to the image.
  ASSERT_TRUE(scope->CommitGrouped(&error)) << error;
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(raw(), second) << "grouped change, pass " << pass;
  EXPECT_EQ(on_image(), first);  // the group is not made durable yet
  uint8_t boot[512];
  ASSERT_TRUE(volume->ReadRaw(0, boot, sizeof boot, &error));
  // A range no change touched, the boot sector, reads the same through the layer as from the file.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(boot), 512), FileBytes(image).substr(0, 512));
}

}  // namespace
