// The journal beside a volume: applied only to the volume it names and only
// where every block still holds what the journal found there or what it
// wrote; kept when it cannot be applied; never opened through a symlink or a
// file of another user; and the volume marked dirty while it may be pending.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "device/fault_injection.h"
#include "device/journal.h"
#include "ntfs/move.h"
#include "ntfs/volume.h"
#include "ntfs_test_volume.h"
#include "temp_dir.h"
#include "win/errors.h"

namespace {

using quarn::ntfs::DecodedJournal;
using quarn::ntfs::JournalState;
using quarn::ntfs::Volume;

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path JournalOf(const std::filesystem::path& image) {
  return image.string() + ".qjournal";
}

DecodedJournal ReadJournal(const std::filesystem::path& image) {
  std::string bytes = FileBytes(JournalOf(image));
  std::string why;
  return quarn::ntfs::DecodeJournal(std::vector<uint8_t>(bytes.begin(), bytes.end()), &why);
}

quarn::ntfs::VolumeIdentity IdentityOf(const std::filesystem::path& image) {
  std::string bytes = FileBytes(image);
  quarn::ntfs::VolumeIdentity identity;
  std::string why;
  EXPECT_TRUE(quarn::ntfs::ReadVolumeIdentity(reinterpret_cast<const uint8_t*>(bytes.data()),
                                              bytes.size(), &identity, &why))
      << why;
  return identity;
}

// Changes the serial number in the boot sector and in its copy in the
// volume's last sector.
void GiveAnotherSerial(const std::filesystem::path& image) {
  std::string bytes = FileBytes(image);
  constexpr size_t kSerialAt = 0x48;
  const size_t sector = 512;
  ASSERT_GE(bytes.size(), 2 * sector);
  for (size_t boot : {size_t{0}, bytes.size() - sector}) bytes[boot + kSerialAt] ^= 0x5a;
  WriteFileBytes(image, bytes);
}

// Whether some block of a pending journal does not hold its after image yet.
bool NeedsReplay(const std::filesystem::path& image, const DecodedJournal& journal) {
  std::string bytes = FileBytes(image);
  for (const auto& b : journal.blocks) {
    if (std::memcmp(bytes.data() + b.offset, b.after.data(), b.after.size()) != 0) return true;
  }
  return false;
}

// Runs the volume tests' child program stopped after its n-th device write;
// answers its exit code.
int RunChildStoppedAt(const std::vector<std::string>& args, int n) {
  std::string program =
      quarn_test::BuiltProgram("tests/platform_ntfs_volume/volume_test_child").string();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("QUARN_FAULT_STOP_AFTER_WRITES", std::to_string(n).c_str(), 1);
    std::vector<char*> argv{program.data()};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int null_fd = ::open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs body in a forked copy of this process and answers its exit code (the
// copy ends with _exit, so no exit hook of this process runs twice).
template <class Body>
int InChild(Body body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// This thread without the capabilities that let root read and write any
// file, so that file modes bind it as they bind everyone else.
class WithoutFileOverride {
 public:
  WithoutFileOverride() { Set(false); }
  ~WithoutFileOverride() { Set(true); }

 private:
  static void Set(bool on) {
    if (geteuid() != 0) return;
    struct {
      uint32_t version;
      int pid;
    } header{0x20080522, 0};  // _LINUX_CAPABILITY_VERSION_3
    struct {
      uint32_t effective, permitted, inheritable;
    } data[2]{};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    const uint32_t bits = (1u << 1) | (1u << 2);  // CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH
    data[0].effective = on ? (data[0].effective | (bits & data[0].permitted))
                           : (data[0].effective & ~bits);
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
  }
};

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const quarn_test::MoveVolume made = quarn_test::MakeMoveVolume(dir_.path());
    ASSERT_NE(made.moving, 0u);
    image_ = made.image;
    mft_ = made.moving;
    digests_ = made.check.digests;
  }

  // Stops the child program in its first move with a pending journal whose
  // change has not reached the volume yet; answers the write it stopped at.
  int StopWithPendingMove() {
    for (int n = 1; n <= 400; ++n) {
      int code = RunChildStoppedAt({"shuffle", image_.string(), std::to_string(mft_), "1"}, n);
      if (code != quarn::ntfs::kFaultExitCode) {
        ADD_FAILURE() << "the child ended with " << code << " at write " << n;
        return 0;
      }
      DecodedJournal journal = ReadJournal(image_);
      if (journal.state == JournalState::pending && !journal.checks.empty() &&
          NeedsReplay(image_, journal)) {
        return n;
      }
    }
    ADD_FAILURE() << "no stop left a pending move";
    return 0;
  }

  // Mounts the volume and checks it: sound, every stream's content as before.
  void ExpectSound(const std::string& when) {
    DWORD error = 0;
    auto volume = Volume::Acquire(image_.string(), &error);
    ASSERT_TRUE(volume) << when << ": " << error;
    auto check = quarn_test::CheckVolume(*volume);
    EXPECT_TRUE(check.errors.empty()) << when << ": " << check.errors.front();
    EXPECT_EQ(check.leaked, 0u) << when;
    EXPECT_EQ(check.digests, digests_) << when;
  }

  quarn_test::TempDir dir_;
  std::filesystem::path image_;
  uint64_t mft_ = 0;
  std::map<std::string, uint32_t> digests_;
};

TEST_F(JournalTest, StoppedMoveIsCompletedOnItsOwnVolumeAndTheMarkCleared) {
  ASSERT_GT(StopWithPendingMove(), 0);
  EXPECT_TRUE(quarn_test::IsMarkedDirty(image_));  // a journal may be pending
  ExpectSound("replayed");
  EXPECT_FALSE(quarn_test::IsMarkedDirty(image_));
  EXPECT_FALSE(std::filesystem::exists(JournalOf(image_)));
}

TEST_F(JournalTest, JournalIsNeverAppliedToAnotherImageAtItsPath) {
  const std::string backup = FileBytes(image_);  // taken before the run
  ASSERT_GT(StopWithPendingMove(), 0);
  const std::string journal = FileBytes(JournalOf(image_));

  // The backup restored: the same serial number and geometry, every block as
  // the journal found it, but without the data the move had copied.
  WriteFileBytes(image_, backup);
  DWORD error = 0;
  EXPECT_FALSE(Volume::Acquire(image_.string(), &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(FileBytes(image_), backup);
  EXPECT_EQ(FileBytes(JournalOf(image_)), journal);

  // Another volume of the same size, made afresh. A volume made within the
  // same second may draw the same serial number: give it another, as any
  // other made volume would have.
  quarn_test::MakeNtfsImage(dir_.path(), "k.img", 48);
  if (IdentityOf(image_) == ReadJournal(image_).volume) GiveAnotherSerial(image_);
  ASSERT_NE(IdentityOf(image_), ReadJournal(image_).volume);
  const std::string fresh = FileBytes(image_);
  EXPECT_FALSE(Volume::Acquire(image_.string(), &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(FileBytes(image_), fresh);
  EXPECT_EQ(FileBytes(JournalOf(image_)), journal);

  // A person who moves the journal away gets the volume as it is.
  WriteFileBytes(image_, backup);
  std::filesystem::remove(JournalOf(image_));
  ExpectSound("the backup");
}

TEST_F(JournalTest, JournalIsNeverAppliedOverAnotherDriversChanges) {
  ASSERT_GT(StopWithPendingMove(), 0);
  const std::string journal = FileBytes(JournalOf(image_));
  // Another driver deletes the moving file and makes a new one, as a second
  // machine would after the first one's run was killed.
  {
    ntfs_volume* vol = ntfs_mount(image_.c_str(), NTFS_MNT_NONE);
    ASSERT_NE(vol, nullptr);
    ntfs_inode* root = ntfs_inode_open(vol, FILE_root);
    ntfs_inode* victim = ntfs_inode_open(vol, mft_);
    ASSERT_TRUE(root && victim);
    std::u16string name = u"moving.bin";
    ASSERT_EQ(ntfs_delete(vol, "/moving.bin", victim, root,
                          reinterpret_cast<ntfschar*>(name.data()), static_cast<u8>(name.size())),
              0);
    std::u16string fresh = u"newcomer.bin";
    ntfs_inode* ni = ntfs_create(root, 0, reinterpret_cast<ntfschar*>(fresh.data()),
                                 static_cast<u8>(fresh.size()), S_IFREG);
    ASSERT_NE(ni, nullptr);
    ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
    std::vector<uint8_t> data = quarn_test::PatternBytes(60 * 4096, 21);
    ASSERT_EQ(ntfs_attr_pwrite(na, 0, static_cast<s64>(data.size()), data.data()),
              static_cast<s64>(data.size()));
    ntfs_attr_close(na);
    ntfs_inode_close(ni);
    ntfs_inode_close(root);
    ASSERT_EQ(ntfs_umount(vol, FALSE), 0);
  }
  const std::string changed = FileBytes(image_);
  DWORD error = 0;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Volume::Acquire(image_.string(), &error));
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_NE(said.find("was changed since its journal"), std::string::npos) << said;
  EXPECT_NE(said.find("at byte 0x"), std::string::npos) << said;
  EXPECT_EQ(FileBytes(image_), changed);
  EXPECT_EQ(FileBytes(JournalOf(image_)), journal);
}

// Sets the volume's dirty flag as another driver would: with the library
// straight on the image, cleared first when clear_first (a check that found
// it clean), then set.
void MarkDirtyAsAnotherDriver(const std::filesystem::path& image, bool clear_first) {
  ntfs_volume* vol = ntfs_mount(image.c_str(), NTFS_MNT_NONE);
  ASSERT_NE(vol, nullptr) << image;
  if (clear_first) {
    ASSERT_EQ(ntfs_volume_write_flags(vol, static_cast<le16>(vol->flags & ~VOLUME_IS_DIRTY)), 0);
  }
  ASSERT_EQ(ntfs_volume_write_flags(vol, static_cast<le16>(vol->flags | VOLUME_IS_DIRTY)), 0);
  ASSERT_EQ(ntfs_umount(vol, FALSE), 0);
}

// A run stopped once its last change was durable leaves the volume marked
// and a retired journal beside it; that journal vouches for the flag it set
// and for no other: not after a check cleared it and somebody set it again,
// and not on another image of the same geometry and serial copied over.
TEST_F(JournalTest, RetiredJournalVouchesOnlyForTheDirtyFlagItSet) {
  const std::string pristine = FileBytes(image_);
  auto stop_retired = [&] {
    for (int n = 1; n <= 400; ++n) {
      WriteFileBytes(image_, pristine);
      std::filesystem::remove(JournalOf(image_));
      int code = RunChildStoppedAt({"shuffle", image_.string(), std::to_string(mft_), "1"}, n);
      if (code != quarn::ntfs::kFaultExitCode) return false;
      if (ReadJournal(image_).state == JournalState::retired && quarn_test::IsMarkedDirty(image_)) {
        return true;
      }
    }
    return false;
  };
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"checked clean and marked dirty again", [&] { MarkDirtyAsAnotherDriver(image_, true); }},
      {"another image of the same geometry and serial, marked dirty",
       [&] {
         const std::filesystem::path other = dir_.path() / "other.img";
         WriteFileBytes(other, pristine);
         MarkDirtyAsAnotherDriver(other, false);
         WriteFileBytes(image_, FileBytes(other));
       }},
  };
  ASSERT_TRUE(stop_retired()) << "no stop left a retired journal and the flag";
  ExpectSound("stopped with a retired journal");  // the flag it set is the layer's own
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(stop_retired());
    c.change();
    if (HasFatalFailure()) return;
    ASSERT_EQ(IdentityOf(image_), ReadJournal(image_).volume);
    const std::string before = FileBytes(image_);
    DWORD error = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Volume::Acquire(image_.string(), &error));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_NE(said.find("is marked dirty (Windows wants to check it); it is left alone"),
              std::string::npos)
        << said;
    EXPECT_EQ(FileBytes(image_), before);
    EXPECT_TRUE(quarn_test::IsMarkedDirty(image_));
  }
}

TEST_F(JournalTest, FailedReplayKeepsItsJournalAndRefusesTheVolume) {
  ASSERT_GT(StopWithPendingMove(), 0);
  DecodedJournal journal = ReadJournal(image_);
  ASSERT_GE(journal.blocks.size(), 2u);
  // Writes past the last block's start fail (as a disk that fails there
  // would): the replay stops after its first blocks.
  const uint64_t limit = journal.blocks.back().offset;
  ASSERT_GT(limit, journal.blocks.front().offset);
  int code = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit small{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 2;
    DWORD error = 0;
    auto volume = Volume::Acquire(image_.string(), &error);
    if (volume) return 3;
    return error == ERROR_WRITE_FAULT ? 0 : 4;
  });
  EXPECT_EQ(code, 0);
  DecodedJournal kept = ReadJournal(image_);
  EXPECT_EQ(kept.state, JournalState::pending);
  EXPECT_EQ(kept.sequence, journal.sequence);
  ExpectSound("replayed at last");
}

TEST_F(JournalTest, MoveWhoseDataCannotBeWrittenFailsAndChangesNothing) {
  int code = InChild([&] {
    DWORD error = 0;
    auto volume = Volume::Acquire(image_.string(), &error);
    if (!volume) return 2;
    auto inode = volume->OpenInode(mft_, &error);
    auto attribute = inode ? inode->OpenAttribute(AT_DATA, u"", &error) : nullptr;
    if (!attribute) return 3;
    int64_t target = quarn_test::FindFree(*volume, 8, 9000);
    if (target < 0) return 4;
    signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = static_cast<rlim_t>(target) * 4096;
    rlimit small{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 5;
    DWORD moved = quarn::ntfs::MoveClusters(*volume, *inode, *attribute, 0, target, 8, 'C');
    return moved == ERROR_WRITE_FAULT ? 0 : 10;
  });
  EXPECT_EQ(code, 0);
  ExpectSound("after the failed move");
}

TEST_F(JournalTest, VolumeIsMarkedDirtyWhileChangedAndOtherToolsRefuseIt) {
  auto resize_refuses = [&] {
    std::string command = "ntfsresize --info --no-action '" + image_.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) != 0;
  };
  EXPECT_FALSE(resize_refuses());
  {
    DWORD error = 0;
    auto volume = Volume::Acquire(image_.string(), &error);
    ASSERT_TRUE(volume) << error;
    EXPECT_FALSE(quarn_test::IsMarkedDirty(image_));  // an analysis leaves it as it is
    quarn_test::CreateEntry(*volume, FILE_root, u"new.bin");
    EXPECT_TRUE(quarn_test::IsMarkedDirty(image_));
    EXPECT_TRUE(resize_refuses());
  }
  EXPECT_FALSE(quarn_test::IsMarkedDirty(image_));
  EXPECT_FALSE(resize_refuses());
}

TEST(NtfsJournal, JournalPathThatIsNoFileOfThisUserIsRefused) {
  quarn_test::TempDir dir;
  auto image = quarn_test::MakeNtfsImage(dir.path(), "p.img", 16);
  const std::filesystem::path victim = dir.path() / "precious.txt";
  const std::string precious = "an unrelated file\n";
  struct Case {
    const char* what;
    std::function<bool()> make;
  };
  const Case cases[] = {
      {"symlink", [&] { return symlink(victim.c_str(), JournalOf(image).c_str()) == 0; }},
      {"hard link", [&] { return link(victim.c_str(), JournalOf(image).c_str()) == 0; }},
      {"file of another user",
       [&] {
         WriteFileBytes(JournalOf(image), precious);
         return chown(JournalOf(image).c_str(), 4242, 4242) == 0;
       }},
  };
  const std::string before = FileBytes(image);
  for (const Case& c : cases) {
    WriteFileBytes(victim, precious);
    std::filesystem::remove(JournalOf(image));
    if (!c.make()) {
      EXPECT_NE(geteuid(), 0u) << c.what;  // only root may give a file away
      continue;
    }
    DWORD error = 0;
    EXPECT_FALSE(Volume::Acquire(image.string(), &error)) << c.what;
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.what;
    EXPECT_EQ(FileBytes(victim), precious) << c.what;
    EXPECT_EQ(FileBytes(JournalOf(image)), precious) << c.what;
    EXPECT_EQ(FileBytes(image), before) << c.what;
  }
  // With the path free, a change creates the journal as a file of this user
  // that no one else may read, and removes it at the end.
  std::filesystem::remove(JournalOf(image));
  DWORD error = 0;
  auto volume = Volume::Acquire(image.string(), &error);
  ASSERT_TRUE(volume) << error;
  EXPECT_FALSE(std::filesystem::exists(JournalOf(image)));  // nothing written yet
  quarn_test::CreateEntry(*volume, FILE_root, u"x.bin");
  struct stat st {};
  ASSERT_EQ(lstat(JournalOf(image).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  volume.reset();
  EXPECT_FALSE(std::filesystem::exists(JournalOf(image)));
}

// Journals on disk hold these checksums, so the CRC must stay the common
// CRC-32 and a checksum taken in pieces must equal the one taken whole.
TEST(NtfsJournal, Crc32IsTheCommonCrcWholeOrInPieces) {
  struct Case {
    std::string text;
    uint32_t crc;
  };
  for (const Case& c : {Case{"", 0}, Case{"a", 0xE8B7BE43u}, Case{"123456789", 0xCBF43926u},
                        Case{"The quick brown fox jumps over the lazy dog", 0x414FA339u}}) {
    EXPECT_EQ(quarn::ntfs::Crc32(c.text.data(), c.text.size()), c.crc) << '"' << c.text << '"';
  }
  // A bit-at-a-time reference, against every length to several hundred
  // bytes at unaligned starts and from several starting values (the short,
  // the 16-byte and the 64-byte folding paths and their joins), and over a
  // buffer of megabytes cut at odd places.
  auto reference_crc = [](const uint8_t* p, size_t length, uint32_t crc) {
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) {
      crc ^= p[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
  };
  std::vector<uint8_t> bytes((3u << 20) + 7);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
  int wrong = 0;
  for (size_t length = 0; length < 800; ++length) {
    for (size_t start : {size_t{0}, size_t{1}, size_t{7}, size_t{13}}) {
      for (uint32_t crc : {0u, 0x12345678u, 0xFFFFFFFFu}) {
        if (quarn::ntfs::Crc32(bytes.data() + start, length, crc) !=
            reference_crc(bytes.data() + start, length, crc)) {
          ++wrong;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  const uint32_t reference = reference_crc(bytes.data(), bytes.size(), 0);
  EXPECT_EQ(quarn::ntfs::Crc32(bytes.data(), bytes.size()), reference);
  for (size_t cut : {size_t{1}, size_t{13}, size_t{4096}, size_t{1u << 20} + 3}) {
    uint32_t crc = quarn::ntfs::Crc32(bytes.data(), cut);
    crc = quarn::ntfs::Crc32(bytes.data() + cut, bytes.size() - cut, crc);
    EXPECT_EQ(crc, reference) << "cut at " << cut;
  }
}

TEST(NtfsJournal, CompleteJournalIsReplayedAndIncompleteOneDropped) {
  quarn_test::TempDir dir;
  auto image = quarn_test::MakeNtfsImage(dir.path(), "j.img", 16);
  const uint64_t size = std::filesystem::file_size(image);
  const uint64_t spot = size - 64 * 4096;  // free clusters near the end
  std::vector<quarn::ntfs::JournalBlock> blocks(2);
  blocks[0].offset = spot;
  blocks[0].before.assign(4096, 0);
  blocks[0].after.assign(4096, 0xAB);
  blocks[1].offset = spot + 8192;
  blocks[1].before.assign(700, 0);
  blocks[1].after.assign(700, 0xCD);
  std::vector<uint8_t> body, commit;
  quarn::ntfs::EncodeJournal(7, IdentityOf(image), 0, blocks, {}, &body, &commit);
  auto write_journal = [&](bool with_commit, bool damage) {
    std::string bytes(body.begin(), body.end());
    if (damage) bytes[bytes.size() - 10] ^= 1;
    if (with_commit) bytes.append(commit.begin(), commit.end());
    WriteFileBytes(JournalOf(image), bytes);
  };
  auto byte_at = [&](uint64_t offset) { return static_cast<uint8_t>(FileBytes(image)[offset]); };
  DWORD error = 0;
  for (bool with_commit : {false, true}) {
    for (bool damage : {true, false}) {
      if (with_commit && !damage) continue;  // the sound journal comes last
      write_journal(with_commit, damage);
      auto volume = Volume::Acquire(image.string(), &error);
      ASSERT_TRUE(volume) << error;
      EXPECT_EQ(byte_at(spot), 0) << with_commit << damage;
    }
  }
  write_journal(true, false);
  {
    auto volume = Volume::Acquire(image.string(), &error);
    ASSERT_TRUE(volume) << error;
    uint8_t raw[700];
    ASSERT_TRUE(volume->ReadRaw(spot + 8192, raw, sizeof raw, &error));
    EXPECT_EQ(raw[0], 0xCD);
    EXPECT_EQ(raw[699], 0xCD);
  }
  EXPECT_EQ(byte_at(spot), 0xAB);
  EXPECT_EQ(byte_at(spot + 8192 + 700), 0);
  EXPECT_FALSE(std::filesystem::exists(JournalOf(image)));
}

TEST(NtfsJournal, VolumeCutShortIsRefusedForWhatItIs) {
  quarn_test::TempDir dir;
  auto image = quarn_test::MakeNtfsImage(dir.path(), "c.img", 64);
  std::filesystem::resize_file(image, 40 << 20);
  const std::string before = FileBytes(image);
  DWORD error = 0;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Volume::Acquire(image.string(), &error));
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_DISK_CORRUPT));
  EXPECT_NE(said.find("is cut short"), std::string::npos) << said;
  EXPECT_EQ(said.find("shut down"), std::string::npos) << said;
  EXPECT_EQ(FileBytes(image), before);
}

TEST(NtfsJournal, ReadOnlyVolumeIsAnalysedAndItsChangesRefused) {
  for (bool folder_only : {false, true}) {
    quarn_test::TempDir dir;
    const std::filesystem::path place = dir.path() / "ro";
    std::filesystem::create_directory(place);
    auto image = quarn_test::MakeNtfsImage(place, "r.img", 16);
    uint64_t mft = 0;
    std::map<std::string, uint32_t> digests;
    {
      DWORD error = 0;
      auto volume = Volume::Acquire(image.string(), &error);
      ASSERT_TRUE(volume) << error;
      mft = quarn_test::CreateEntry(*volume, FILE_root, u"file.bin");
      quarn_test::WriteStream(*volume, mft, 0, quarn_test::PatternBytes(12 * 4096, 5));
      digests = quarn_test::CheckVolume(*volume).digests;
    }
    chmod((folder_only ? place : image).c_str(), folder_only ? 0555 : 0444);
    const std::string before = FileBytes(image);
    {
      WithoutFileOverride guard;
      DWORD error = 0;
      testing::internal::CaptureStderr();
      auto volume = Volume::Acquire(image.string(), &error);
      ASSERT_TRUE(volume) << folder_only << ": " << error;
      auto check = quarn_test::CheckVolume(*volume);
      EXPECT_TRUE(check.errors.empty()) << folder_only;
      EXPECT_EQ(check.digests, digests) << folder_only;
      auto inode = volume->OpenInode(mft, &error);
      ASSERT_TRUE(inode);
      auto attribute = inode->OpenAttribute(AT_DATA, u"", &error);
      ASSERT_TRUE(attribute);
      int64_t target = quarn_test::FindFree(*volume, 12, 2000);
      for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(quarn::ntfs::MoveClusters(*volume, *inode, *attribute, 0, target, 12, 'C'),
                  static_cast<DWORD>(ERROR_WRITE_PROTECT))
            << folder_only;
      }
      {
        auto lock = volume->Lock();
        auto scope = volume->BeginChange();
        EXPECT_FALSE(scope->Commit(&error));
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_WRITE_PROTECT));
      }
      EXPECT_EQ(quarn_test::ReadStream(*volume, mft), quarn_test::PatternBytes(12 * 4096, 5));
      volume.reset();
      std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;  // said once
    }
    EXPECT_EQ(FileBytes(image), before) << folder_only;
    EXPECT_FALSE(std::filesystem::exists(JournalOf(image))) << folder_only;
    chmod(place.c_str(), 0755);
  }
}

}  // namespace
