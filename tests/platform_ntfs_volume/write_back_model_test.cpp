// The power-loss model: what a disk with a write-back cache keeps of the
// writes, cuts, creations and removals that were or were not synced.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "device/write_back_model.h"
#include "temp_dir.h"
#include "test_machine.h"

namespace {

using quarn::ntfs::Fate;
using quarn::ntfs::WriteBackModel;
// Sector size the model uses; the tests build their data in whole sectors so expectations line up
// with what the model keeps or drops.
constexpr size_t kSector = WriteBackModel::kSector;

std::string Contents(const std::filesystem::path& path) { return quarn_test::ReadWholeFile(path); }

// The file operations a device makes, told to the model as the device's do.
class Watched {
 public:
  // With create, O_EXCL makes the open fail if the file already exists, and the model hears of the
  // new file only then.
  Watched(WriteBackModel* model, const std::filesystem::path& path, bool create) : model_(model) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0), 0644);
    EXPECT_GE(fd_, 0) << path;
    if (create) model_->AfterCreate(fd_);
  }
  ~Watched() { ::close(fd_); }
  void Write(uint64_t offset, const std::string& bytes) {
    // The model is told of each write and truncate before it happens, and of a sync only after
    // fdatasync succeeds.
    model_->BeforeWrite(fd_, offset, bytes.size());
    ASSERT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
  }
  void Truncate(uint64_t size) {
    model_->BeforeTruncate(fd_, size);
    ASSERT_EQ(ftruncate(fd_, static_cast<off_t>(size)), 0);
  }
  void Sync() {
    ASSERT_EQ(fdatasync(fd_), 0);
    model_->AfterSync(fd_);
  }

 private:
  WriteBackModel* model_;
  int fd_ = -1;
};

TEST(WriteBackModel, LosesWhatWasNotSyncedAndKeepsWhatWas) {
  quarn_test::TempDir dir;
  const auto path = dir.path() / "volume";
  const std::string synced = std::string(4 * kSector, 'a');
  { std::ofstream(path, std::ios::binary) << synced; }
  WriteBackModel model;
  {
    Watched file(&model, path, false);
    // Only sector 1 is synced; everything written after the Sync is unsynced.
    file.Write(kSector, std::string(kSector, 'b'));
    file.Sync();
    file.Write(10, std::string(2 * kSector, 'c'));      // three sectors, one of them synced before
    file.Write(6 * kSector, std::string(100, 'd'));     // grows the file
  }
  // After losing all unsynced writes, the file is back to 4 sectors of 'a' with sector 1 as 'b':
  // the 'c' bytes are dropped even from sector 1, and the growth past 4 sectors is undone.
  std::string expected = synced;
  expected.replace(kSector, kSector, std::string(kSector, 'b'));
  model.LosePower(Fate::AllLost());
  EXPECT_EQ(Contents(path), expected);
}

TEST(WriteBackModel, TakesBackACutAndItsGrowth) {
  quarn_test::TempDir dir;
  const auto path = dir.path() / "journal";
  const std::string synced = std::string(3 * kSector + 17, 'j');
  { std::ofstream(path, std::ios::binary) << synced; }
  WriteBackModel model;
  {
    Watched file(&model, path, false);
    // Cut to 0, grown to 5 sectors, cut again to kSector + 3 bytes, none synced, so power loss
    // restores the original 3 * kSector + 17 bytes.
    file.Truncate(0);
    file.Write(0, std::string(5 * kSector, 'k'));
    file.Truncate(kSector + 3);
  }
  model.LosePower(Fate::AllLost());
  EXPECT_EQ(Contents(path), synced);
}

TEST(WriteBackModel, FolderEntriesLastOnlyOnceTheFolderIsSynced) {
  quarn_test::TempDir dir;
  const auto lost = dir.path() / "lost.qjournal";
  const auto kept = dir.path() / "kept.qjournal";
  const auto removed = dir.path() / "removed.qjournal";
  { std::ofstream(removed, std::ios::binary) << "durable"; }
  WriteBackModel model;
  {
    Watched file(&model, kept, true);
    file.Write(0, "made and synced, entry too");
    file.Sync();
  }
  // The folder sync makes kept's entry durable; lost is created after it, so its entry is not.
  model.AfterFolderSync(dir.path().string());
  {
    Watched file(&model, lost, true);
    file.Write(0, "synced, but the folder was not");
    file.Sync();
  }
  {
    Watched file(&model, removed, false);
    file.Write(0, "never synced");
  }
  // removed is announced before deletion, so power loss brings it back with its last synced
  // content, not the unsynced write.
  model.BeforeRemove(removed.string());
  std::filesystem::remove(removed);
  model.LosePower(Fate::AllLost());
  EXPECT_FALSE(std::filesystem::exists(lost));
  EXPECT_EQ(Contents(kept), "made and synced, entry too");
  EXPECT_EQ(Contents(removed), "durable");
}

TEST(WriteBackModel, ADrawnFateTearsAWriteAlongItsSectors) {
  quarn_test::TempDir dir;
  const auto path = dir.path() / "volume";
  constexpr size_t kSectors = 64;
  { std::ofstream(path, std::ios::binary) << std::string(kSectors * kSector, 'o'); }
  WriteBackModel model;
  {
    Watched file(&model, path, false);
    file.Write(0, std::string(kSectors * kSector, 'n'));
  }
  // Drawn with a fixed seed gives a repeatable choice of which unsynced sectors survive.
  model.LosePower(Fate::Drawn(7));
  const std::string after = Contents(path);
  ASSERT_EQ(after.size(), kSectors * kSector);
  size_t kept = 0;
  for (size_t s = 0; s < kSectors; ++s) {
    const std::string sector = after.substr(s * kSector, kSector);
    // Each sector is wholly new or wholly old, never mixed within itself.
    ASSERT_TRUE(sector == std::string(kSector, 'n') || sector == std::string(kSector, 'o')) << s;
    kept += sector[0] == 'n';
  }
  // Seed 7 keeps some new sectors and loses others, so the 64-sector write is torn at sector
  // boundaries.
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, kSectors);
}

}  // namespace
