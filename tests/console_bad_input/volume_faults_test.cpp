// Drives QuarnDC cannot use as they are: no NTFS on them, held by another
// process, or an MFT with damaged records. Each run says so or reports what
// it could read, exits 0 and leaves every byte of the volume as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bad_input_machine.h"
#include "command_run.h"
#include "settings.h"
#include "volume_fixture.h"

namespace quarn_test {
namespace {

constexpr char kBanner[] = "\nQuarn Defrag Console Program";
constexpr char kNotFound[] =
    "\n\nEither invalid syntax or file not found or inaccessible. Please refer help.\nExiting...\n";

// What QuarnDC says of drive C: while this test process holds it.
std::string InUseByThisProcess() {
  return "\n\nDrive C: is in use by " + std::string(program_invocation_short_name) + ".exe (process " +
         std::to_string(getpid()) + "). Please try again once it is free.\nExiting...\n";
}

// How many times `part` occurs in text.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Writes the bytes, then zeros up to `size` bytes in all.
bool WriteBytes(const std::filesystem::path& file, const std::string& bytes, uint64_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (size > bytes.size()) out << std::string(size - bytes.size(), '\0');
  return static_cast<bool>(out.flush());
}

// The number after "label - " in a printed report; -1 when it is not there.
long long Figure(const std::string& report, const std::string& label) {
  const size_t at = report.find("\n " + label + " - ");
  if (at == std::string::npos) return -1;
  return std::atoll(report.c_str() + at + label.size() + 5);
}

class VolumeFaultsTest : public BadInputMachine {};

TEST_F(VolumeFaultsTest, DriveWithoutNtfsIsNotOpened) {
  struct Case {
    const char* what;
    std::function<bool(const std::filesystem::path&)> make;
  };
  const std::string pristine = ReadWholeFile(image_);
  ASSERT_FALSE(pristine.empty());
  const std::vector<Case> cases = {
      {"zeros", [](const auto& f) { return WriteBytes(f, "", 16 << 20); }},
      {"one sector", [](const auto& f) { return WriteBytes(f, std::string(512, '\x5A'), 512); }},
      {"an NTFS volume whose boot sector was wiped",
       [&](const auto& f) { return WriteBytes(f, std::string(512, '\0') + pristine.substr(512), 0); }},
      {"an NTFS volume without its signature",
       [&](const auto& f) {
         std::string bytes = pristine;
         bytes.replace(3, 8, "NOTNTFS ");
         return WriteBytes(f, bytes, 0);
       }},
      {"an ext2 file system",
       [](const auto& f) {
         if (!WriteBytes(f, "", 8 << 20)) return false;
         const std::string command = "mke2fs -q -F -t ext2 '" + f.string() + "' >/dev/null 2>&1";
         return std::system(command.c_str()) == 0;
       }},
  };
  const std::filesystem::path drive = DriveImage('E');
  for (const Case& c : cases) {
    ASSERT_TRUE(c.make(drive)) << c.what;
    const std::string before = FileDigest(drive);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"E:\\", "-ao"}, {"E:\\Data", "-ao"}, {"E:\\", "C:\\"}}) {
      const ConsoleOutcome run = QuarnDc(words);
      EXPECT_EQ(run.exitCode, 0) << c.what;
      EXPECT_EQ(run.output, kBanner + std::string(kNotFound)) << c.what << " " << words[0];
      // The layer tells why, once.
      EXPECT_EQ(Occurrences(run.errors, "quarn: "), 1u) << c.what << " " << words[0] << ": " << run.errors;
    }
    EXPECT_EQ(FileDigest(drive), before) << c.what;
  }
}

// QuarnDC run on the words with stderr kept apart in `errors`; a run that
// hangs is killed after 60 seconds. `prefix` goes before the program (an
// environment setting, a program that runs it).
quarn_test::CommandOutcome QuarnDcApart(const std::string& prefix, const std::string& words,
                                        const std::filesystem::path& errors) {
  return quarn_test::RunCommandLine("{ " + prefix + " timeout -s KILL 60 " +
                                    ShellQuoted(BuiltProgram("programs/console/QuarnDC").string()) + " " +
                                    words + " </dev/null 2>" + ShellQuoted(errors.string()) + "; }");
}

// Drives whose image path leads to no image: a FIFO (which would hold an
// open for reading until some writer came), nothing at all, a dangling
// symbolic link, a loop of links, a path too long to open, or a letter the
// machine does not map. Each gets the console's message and one line on
// stderr saying what was found where. Every run is held to 60 seconds by
// timeout(1), so a run that hangs fails instead of stopping the suite.
TEST_F(VolumeFaultsTest, DrivesLeadingToNoImageSayWhatWasFound) {
  const std::filesystem::path drive = DriveImage('K');
  const std::string where = drive.string();
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string path;  // given to QuarnDC
    std::string said;  // the line on stderr
  };
  const std::vector<Case> cases = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(drive.c_str(), 0600), 0); }, "K:\\",
       "quarn: volume " + where + " is neither an image file nor a block device\n"},
      {"nothing", [] {}, "K:\\", "quarn: volume " + where + " cannot be opened: it does not exist\n"},
      {"a symbolic link to nothing",
       [&] { std::filesystem::create_symlink(drive.string() + ".gone", drive); }, "K:\\",
       "quarn: volume " + where + " cannot be opened: it is a symbolic link to " + where +
           ".gone, which does not exist\n"},
      {"a loop of symbolic links",
       [&] {
         std::filesystem::create_symlink(drive.string() + ".other", drive);
         std::filesystem::create_symlink(drive, drive.string() + ".other");
       },
       "K:\\", "quarn: volume " + where + " cannot be opened: it is a loop of symbolic links\n"},
      {"a letter the machine does not map", [] {}, "N:\\",
       "QuarnDC: N:\\ is on drive N:, which this machine does not have\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(drive);
    std::filesystem::remove(drive.string() + ".other");
    c.make();
    const quarn_test::CommandOutcome run = QuarnDcApart("", ShellQuoted(c.path) + " -ao", where + ".err");
    EXPECT_EQ(run.exit_code, 0) << "137: the run hung and was killed";
    EXPECT_EQ(run.output, kBanner + std::string(kNotFound));
    EXPECT_EQ(ReadWholeFile(where + ".err"), c.said);
  }
  std::filesystem::remove(drive);
  std::filesystem::remove(drive.string() + ".other");
  std::filesystem::remove(where + ".err");
}

// "Installation corrupted" is the console's word for missing install
// values; the line after it on stderr says which, or that the settings key
// itself cannot be read (no machine where QUARN_MACHINE points).
TEST_F(VolumeFaultsTest, InstallationCorruptedSaysWhatIsMissing) {
  const std::filesystem::path errors = DriveImage('K').string() + ".err";
  const std::string key = "QuarnDC: the settings key HKEY_LOCAL_MACHINE\\Software\\Quarn Software\\Quarn Defrag\\ ";
  const std::string corrupted = "\nInstallation corrupted. Please re-install Quarn Defrag.\n";
  {
    const quarn_test::CommandOutcome run =
        QuarnDcApart("QUARN_MACHINE=" + ShellQuoted((machine_->dir() / "gone").string()), "'C:\\' -ao", errors);
    EXPECT_EQ(run.output, corrupted);
    const std::string said = ReadWholeFile(errors);
    EXPECT_NE(said.find("does not exist"), std::string::npos) << said;
    EXPECT_NE(said.rfind(key + "cannot be opened (error "), std::string::npos) << said;
    EXPECT_EQ(said.back(), '\n');
  }
  WriteSetting(u"", u"Path", u"");
  const quarn_test::CommandOutcome run = QuarnDcApart("", "'C:\\' -ao", errors);
  WriteSetting(u"", u"Path", u"Q:\\");
  EXPECT_EQ(run.output, corrupted);
  EXPECT_EQ(ReadWholeFile(errors), key + "holds no install folder (Path)\n");
  std::filesystem::remove(errors);
}

// An image that can only be read is analysed and defragmented as far as
// reading goes: the reports keep their figures, one line on stderr says the
// volume is read-only and nothing on it is moved, and not a byte changes.
// Root reads and writes any file: the run drops that power first.
TEST_F(VolumeFaultsTest, ReadOnlyImageSaysSoAndKeepsEveryByte) {
  const std::filesystem::path drive = DriveImage('L');
  const std::filesystem::path errors = drive.string() + ".err";
  std::filesystem::copy_file(image_, drive, std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(chmod(drive.c_str(), 0444), 0);
  const std::string before = FileDigest(drive);
  const std::string asUser = geteuid() != 0 ? "" :
      "setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search";
  const quarn_test::CommandOutcome run = QuarnDcApart(asUser, "'L:\\' -fg", errors);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("\n\nAnalysis Report For L:\\\n"), std::string::npos) << run.output;
  const size_t after = run.output.find("Analysis Report For L:\\ After Defragmentation\n");
  ASSERT_NE(after, std::string::npos) << run.output;
  EXPECT_EQ(Figure(run.output.substr(after), "Total Fragmented Files"), Figure(run.output, "Total Fragmented Files"));
  // Other drives of the machine that the run looks at may say their own.
  const std::string said = ReadWholeFile(errors);
  EXPECT_EQ(Occurrences(said, "quarn: volume " + std::filesystem::canonical(drive).string() +
                                  " is read-only (Permission denied): it is only read, and nothing "
                                  "on it is moved or changed\n"),
            1u)
      << said;
  EXPECT_EQ(Occurrences(said, drive.filename().string()), 1u) << said;
  EXPECT_EQ(FileDigest(drive), before);
  EXPECT_FALSE(std::filesystem::exists(drive.string() + ".qjournal"));
  chmod(drive.c_str(), 0644);
  std::filesystem::remove(errors);
}

// The test process opens drive C: through the layer and keeps the handle:
// the volume stays mounted here, and QuarnDC, after a short wait for it,
// says the drive is in use, and by which process. Once the handle is closed
// the run goes on.
TEST_F(VolumeFaultsTest, DriveHeldByAnotherProcessIsLeftAlone) {
  const std::string before = FileDigest(image_);
  setenv("QUARN_VOLUME_LOCK_WAIT_MS", "200", 1);
  HANDLE volume = CreateFileW(u"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"C:\\", "-ao"}, {"C:\\Fragmented", "-ao"}, {"C:\\", "-fg", "-os"}}) {
    const ConsoleOutcome run = QuarnDc(words);
    EXPECT_EQ(run.exitCode, 0) << words[0];
    EXPECT_EQ(run.output, kBanner + InUseByThisProcess()) << words[0];
  }
  CloseHandle(volume);
  unsetenv("QUARN_VOLUME_LOCK_WAIT_MS");
  EXPECT_EQ(FileDigest(image_), before);

  const ConsoleOutcome run = QuarnDc({"C:\\", "-ao"});
  EXPECT_EQ(Figure(run.output, "Total Files"), 144) << run.output;
}

// A run whose moves the volume cannot carry out: QuarnDC's files may grow
// to 512 bytes only, so that no move gets its journal written. The run says
// the volume failed a write and why, and that it must be run on again,
// instead of a run that seems to have done nothing; it ends with a failure
// status, without the report of a run that ended, and the volume stays as
// it was.
TEST_F(VolumeFaultsTest, MovesTheVolumeCannotCarryOutAreReported) {
  const std::filesystem::path drive = DriveImage('I');
  std::filesystem::copy_file(image_, drive, std::filesystem::copy_options::overwrite_existing);
  const quarn::ntfs_image::Manifest before = ManifestOf(drive.string());

  const ConsoleOutcome run = RunQuarnDc({"I:\\", "-fg"}, "trap '' XFSZ; ulimit -f 1");
  EXPECT_EQ(run.exitCode, 1);
  const std::string failed =
      "\n\nThe volume of I:\\ failed a write (the disk reported an I/O error): the moves were "
      "stopped and the run ended. The volume may hold a pending journal of moves not yet "
      "complete: run QuarnDC on I:\\ again before any other tool opens it.\n";
  EXPECT_NE(run.output.find(failed), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("After Defragmentation"), std::string::npos) << run.output;

  EXPECT_TRUE(SameContent(before, ManifestOf(drive.string())));
  EXPECT_TRUE(VolumeIsSound(drive.string()));

  // Without the limit the same run reports no failed move.
  const ConsoleOutcome sound = RunQuarnDc({"I:\\", "-fg"});
  EXPECT_NE(sound.output.find("After Defragmentation"), std::string::npos) << sound.output;
  EXPECT_EQ(sound.output.find("Failed Moves"), std::string::npos) << sound.output;
  EXPECT_TRUE(SameContent(before, ManifestOf(drive.string())));
  EXPECT_TRUE(VolumeIsSound(drive.string()));
}

// Offsets into a built image: its boot sector's geometry and the MFT
// records that hold a given file name.
struct ImageGeometry {
  uint64_t clusterBytes = 0;
  uint64_t recordBytes = 0;
  uint64_t mftOffset = 0;  // of record 0
};

ImageGeometry GeometryOf(const std::string& bytes) {
  auto le = [&](size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  ImageGeometry g;
  g.clusterBytes = le(11, 2) * le(13, 1);
  const auto perRecord = static_cast<int8_t>(bytes[0x40]);
  g.recordBytes = perRecord < 0 ? uint64_t{1} << -perRecord : perRecord * g.clusterBytes;
  g.mftOffset = le(0x30, 8) * g.clusterBytes;
  return g;
}

// The offset of the MFT record in use whose file name is `name` and that is
// (or is not) a directory; 0 when there is none.
uint64_t RecordOf(const std::string& bytes, const ImageGeometry& g, const std::string& name,
                  bool directory) {
  std::string wide;
  for (char c : name) wide += std::string{c, '\0'};
  for (size_t at = bytes.find(wide); at != std::string::npos; at = bytes.find(wide, at + 1)) {
    const uint64_t record = at / g.recordBytes * g.recordBytes;
    if (bytes.compare(record, 4, "FILE") != 0) continue;
    const auto flags = static_cast<unsigned char>(bytes[record + 0x16]);
    if ((flags & 1) != 0 && ((flags & 2) != 0) == directory) return record;
  }
  return 0;
}

// The offset of the unnamed non-resident $DATA attribute of the file record
// at `record`; 0 when it has none.
uint64_t DataAttributeOf(const std::string& bytes, uint64_t record) {
  auto le = [&](uint64_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  for (uint64_t at = record + le(record + 0x14, 2); at + 16 < record + 1024 && le(at, 4) != 0xFFFFFFFFu;
       at += le(at + 4, 4)) {
    if (le(at + 4, 4) == 0) return 0;
    if (le(at, 4) == 0x80 && bytes[at + 8] != 0 && bytes[at + 9] == 0) return at;
  }
  return 0;
}

// Each damage is applied to a fresh copy of C:'s volume mapped as F:; the
// reports are held against those of the sound copy. A record that cannot be
// read is left out of the model, and so are only the files it holds. The
// copy has C:'s serial number: that F:'s report shows F:'s damage also shows
// that the run read F: and not its twin.
TEST_F(VolumeFaultsTest, DamagedMftRecordsAreSkipped) {
  const std::string pristine = ReadWholeFile(image_);
  const ImageGeometry g = GeometryOf(pristine);
  ASSERT_EQ(g.recordBytes, 1024u);
  const uint64_t file = RecordOf(pristine, g, "frag00000.dat", false);
  const uint64_t folder = RecordOf(pristine, g, "Fragmented", true);
  ASSERT_NE(file, 0u);
  ASSERT_NE(folder, 0u);
  constexpr long long kUnreadable = -1;
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    // Against the sound copy: Total Files and Total Directories of F:\, and
    // Total Files of F:\Fragmented (kUnreadable: the path cannot be opened).
    long long fewerFiles, fewerDirectories, folderFiles;
  };
  const std::vector<Case> cases = {
      {"no damage", [](std::string&) {}, 0, 0, 7},
      {"a file record without its signature", [&](std::string& b) { b.replace(file, 4, "BAAD"); },
       1, 0, 6},
      {"a torn file record", [&](std::string& b) { b[file + 510] ^= 0x5A; }, 1, 0, 6},
      {"a file record whose first attribute runs past it",
       [&](std::string& b) {
         const uint64_t first = file + (static_cast<unsigned char>(b[file + 0x14]) |
                                        static_cast<unsigned char>(b[file + 0x15]) << 8);
         b.replace(first + 4, 4, std::string("\xF0\xFF\x00\x00", 4));
       },
       1, 0, 6},
      // Its files are still counted, without a path: they are never opened.
      {"a folder record without its signature",
       [&](std::string& b) { b.replace(folder, 4, "BAAD"); }, 0, 1, kUnreadable},
      {"the MFT's own record", [&](std::string& b) { b.replace(g.mftOffset, 4, "BAAD"); },
       kUnreadable, kUnreadable, kUnreadable},
  };
  const std::filesystem::path drive = DriveImage('F');
  long long soundFiles = 0, soundDirectories = 0;
  for (const Case& c : cases) {
    std::string bytes = pristine;
    c.damage(bytes);
    ASSERT_TRUE(WriteBytes(drive, bytes, 0)) << c.what;
    const std::string before = FileDigest(drive);

    const ConsoleOutcome root = QuarnDc({"F:\\", "-ao"});
    EXPECT_EQ(root.exitCode, 0) << c.what;
    if (c.fewerFiles == kUnreadable) {
      EXPECT_EQ(root.output, kBanner + std::string(kNotFound)) << c.what;
    } else {
      EXPECT_NE(root.output.find("\n\nAnalysis Report For F:\\\n"), std::string::npos)
          << c.what << ":" << root.output;
      if (soundFiles == 0) {
        soundFiles = Figure(root.output, "Total Files");
        soundDirectories = Figure(root.output, "Total Directories");
      }
      EXPECT_EQ(Figure(root.output, "Total Files"), soundFiles - c.fewerFiles) << c.what;
      EXPECT_EQ(Figure(root.output, "Total Directories"), soundDirectories - c.fewerDirectories)
          << c.what;
    }

    const ConsoleOutcome inFolder = QuarnDc({"F:\\Fragmented", "-ao"});
    EXPECT_EQ(inFolder.exitCode, 0) << c.what;
    if (c.folderFiles == kUnreadable) {
      EXPECT_EQ(inFolder.output, kBanner + std::string(kNotFound)) << c.what;
    } else {
      EXPECT_EQ(Figure(inFolder.output, "Total Files"), c.folderFiles) << c.what << inFolder.output;
    }
    EXPECT_EQ(FileDigest(drive), before) << c.what << ": the run changed the volume";
  }
}

// A run on a volume with a damaged record moves what it can read and never
// touches the rest: with the damaged record put back as it was, every
// stream holds what it held and the volume is sound. A run on the whole
// drive reads the records itself; a run on a folder finds its files through
// the folders, and the move itself must refuse the damaged record.
TEST_F(VolumeFaultsTest, RunAroundDamagedMftRecordsLosesNothing) {
  const std::string pristine = ReadWholeFile(image_);
  const ImageGeometry g = GeometryOf(pristine);
  const uint64_t file = RecordOf(pristine, g, "frag00000.dat", false);
  const uint64_t folder = RecordOf(pristine, g, "Fragmented", true);
  ASSERT_NE(file, 0u);
  ASSERT_NE(folder, 0u);
  const std::filesystem::path drive = DriveImage('G');
  ASSERT_TRUE(WriteBytes(drive, pristine, 0));
  const quarn::ntfs_image::Manifest before = ManifestOf(drive.string());
  // A name of 4 characters on the unnamed $DATA: the name's bytes are those
  // of the run list, which a move would write anew.
  const auto nameOnRunList = [&](std::string& b) {
    const uint64_t data = DataAttributeOf(b, file);
    ASSERT_NE(data, 0u);
    ASSERT_NE((data + 9) % 512, 510u);
    b[data + 9] = 4;
  };
  struct Case {
    const char* what;
    std::vector<std::string> words;
    uint64_t record;
    std::function<void(std::string&)> damage;
  };
  const std::vector<Case> cases = {
      {"a file record without its signature", {"G:\\", "-fg", "-os"}, file,
       [&](std::string& b) { b.replace(file, 4, "BAAD"); }},
      {"a torn file record", {"G:\\", "-fg", "-os"}, file, [&](std::string& b) { b[file + 510] ^= 0x5A; }},
      {"a file record whose data name lies on its run list", {"G:\\", "-fg", "-os"}, file, nameOnRunList},
      {"a file record whose data name lies on its run list, in a folder run", {"G:\\Fragmented", "-fg"},
       file, nameOnRunList},
      {"a folder record without its signature", {"G:\\", "-fg", "-os"}, folder,
       [&](std::string& b) { b.replace(folder, 4, "BAAD"); }},
  };
  for (const Case& c : cases) {
    std::string bytes = pristine;
    c.damage(bytes);
    ASSERT_TRUE(WriteBytes(drive, bytes, 0)) << c.what;
    const ConsoleOutcome run = QuarnDc(c.words);
    const std::string& root = c.words.front();
    EXPECT_EQ(run.exitCode, 0) << c.what;
    EXPECT_NE(run.output.find("\n\nAnalysis Report For " + root + "\n"), std::string::npos)
        << c.what << ":" << run.output;
    EXPECT_NE(run.output.find("Analysis Report For " + root + " After Defragmentation"), std::string::npos)
        << c.what << ":" << run.output;

    // The damaged record, untouched by the run, gets its sound bytes back.
    std::string after = ReadWholeFile(drive);
    ASSERT_EQ(after.size(), pristine.size()) << c.what;
    EXPECT_EQ(after.compare(c.record, g.recordBytes, bytes, c.record, g.recordBytes), 0)
        << c.what << ": the run wrote into the damaged record";
    after.replace(c.record, g.recordBytes, pristine, c.record, g.recordBytes);
    ASSERT_TRUE(WriteBytes(drive, after, 0)) << c.what;
    EXPECT_TRUE(SameContent(before, ManifestOf(drive.string()))) << c.what;
    EXPECT_TRUE(VolumeIsSound(drive.string())) << c.what;
  }
}

// Reads a little-endian number of n bytes at `at`.
uint64_t LittleEndian(const std::string& bytes, size_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Points the one run of the unnamed $DATA of the file record at `record` to
// lcn, keeping the run's length; false when the record holds no such run or
// lcn does not fit the run's offset field.
bool PointRunAt(std::string& bytes, uint64_t record, uint64_t lcn) {
  for (uint64_t at = record + LittleEndian(bytes, record + 0x14, 2);
       at + 0x28 < record + 1024 && LittleEndian(bytes, at, 4) != 0xFFFFFFFFu;
       at += LittleEndian(bytes, at + 4, 4)) {
    const bool nonResident = bytes[at + 8] != 0;
    if (LittleEndian(bytes, at, 4) != 0x80 || !nonResident || bytes[at + 9] != 0) continue;
    const uint64_t pairs = at + LittleEndian(bytes, at + 0x20, 2);
    const auto header = static_cast<unsigned char>(bytes[pairs]);
    const int lengthBytes = header & 0x0F, offsetBytes = header >> 4;
    if (bytes[pairs + 1 + lengthBytes + offsetBytes] != 0) return false;  // more than one run
    if (offsetBytes == 0 || offsetBytes > 7 || lcn >= uint64_t{1} << (8 * offsetBytes - 1)) return false;
    for (int i = 0; i < offsetBytes; ++i) bytes[pairs + 1 + lengthBytes + i] = static_cast<char>(lcn >> (8 * i));
    return true;
  }
  return false;
}

// The last cluster of the runs of the unnamed $DATA in the file record at
// `record` (its first piece); 0 when there is none.
uint64_t LastDataCluster(const std::string& bytes, uint64_t record) {
  for (uint64_t at = record + LittleEndian(bytes, record + 0x14, 2);
       at + 0x28 < record + 1024 && LittleEndian(bytes, at, 4) != 0xFFFFFFFFu;
       at += LittleEndian(bytes, at + 4, 4)) {
    if (LittleEndian(bytes, at + 4, 4) == 0) return 0;
    if (LittleEndian(bytes, at, 4) != 0x80 || bytes[at + 8] == 0 || bytes[at + 9] != 0) continue;
    uint64_t last = 0;
    int64_t lcn = 0;
    for (uint64_t pair = at + LittleEndian(bytes, at + 0x20, 2); bytes[pair] != 0;) {
      const auto header = static_cast<unsigned char>(bytes[pair]);
      const int lengthBytes = header & 0x0F, offsetBytes = header >> 4;
      const uint64_t length = LittleEndian(bytes, pair + 1, lengthBytes);
      if (offsetBytes != 0) {
        uint64_t delta = LittleEndian(bytes, pair + 1 + lengthBytes, offsetBytes);
        if (bytes[pair + lengthBytes + offsetBytes] & 0x80) delta |= ~uint64_t{0} << (8 * offsetBytes);
        lcn += static_cast<int64_t>(delta);
        last = static_cast<uint64_t>(lcn) + length - 1;
      }
      pair += 1 + lengthBytes + offsetBytes;
    }
    return last;
  }
  return 0;
}

constexpr char kDamagedVolume[] =
    " is damaged: its files' run lists and its bitmap disagree (clusters in use are marked free, "
    "or used twice). It was analysed only: check the volume for errors first, then defragment "
    "it.\n";

// What a run on a damaged volume prints and leaves: the analysis report,
// then the message that the volume must be checked, and not a byte changed.
void ExpectAnalysedOnly(const ConsoleOutcome& run, const std::string& root) {
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("\n\nAnalysis Report For " + root + "\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\n Fragmentation Percentage By Count - "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\n\nThe volume of " + root + kDamagedVolume), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Defragmenting..."), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("After Defragmentation"), std::string::npos) << run.output;
}

// A $Bitmap that marks clusters free which a run list uses (here the MFT's
// last cluster) is damage: a file moved there would overwrite MFT records.
// The volume is analysed only, in every mode, and nothing is written: not
// even the deletion list is applied.
TEST_F(VolumeFaultsTest, ClustersInUseMarkedFreeStopTheRunAfterTheAnalysis) {
  const std::string pristine = ReadWholeFile(image_);
  const ImageGeometry g = GeometryOf(pristine);
  const quarn::ntfs_image::StreamLayout* bitmap = nullptr;
  const std::vector<quarn::ntfs_image::StreamLayout> layout = LayoutOf(image_);
  for (const auto& s : layout) {
    if (s.type == "$DATA" && s.stream.empty() && s.mftRecord == 6) bitmap = &s;
  }
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->runs, 1u);
  const uint64_t last = LastDataCluster(pristine, g.mftOffset);
  ASSERT_NE(last, 0u);
  std::string bytes = pristine;
  const uint64_t at = static_cast<uint64_t>(bitmap->firstLcn) * g.clusterBytes + last / 8;
  ASSERT_NE(bytes[at] & (1 << (last % 8)), 0) << "the MFT's last cluster is in use";
  bytes[at] = static_cast<char>(bytes[at] & ~(1 << (last % 8)));
  const std::filesystem::path drive = DriveImage('J');
  ASSERT_TRUE(WriteBytes(drive, bytes, 0));
  const std::string before = FileDigest(drive);
  {
    std::ofstream list(InstallFile("delete.txt"), std::ios::binary | std::ios::trunc);
    const std::string entry = "J:\\Data\\*";
    list << "\xFF\xFE";
    for (char c : entry) list << c << '\0';
  }
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"J:\\", "-fg", "-os"}, {"J:\\", "-ao"}, {"J:\\", "-del", "-dfs", "-dod"}}) {
    SCOPED_TRACE(words.back());
    ExpectAnalysedOnly(QuarnDc(words), "J:\\");
    EXPECT_EQ(FileDigest(drive), before) << "the run changed the volume";
  }
  std::filesystem::remove(InstallFile("delete.txt"));
}

// A volume whose run lists share clusters (one file's run points into
// another file) is damaged too: moving either file would free clusters the
// other still holds, and a later move would overwrite them. The run stops
// after the analysis and changes nothing.
TEST_F(VolumeFaultsTest, CrossLinkedFilesStopTheRunAfterTheAnalysis) {
  const std::string pristine = ReadWholeFile(image_);
  const ImageGeometry g = GeometryOf(pristine);
  std::vector<quarn::ntfs_image::StreamLayout> plain;
  for (const auto& s : LayoutOf(image_)) {
    if (s.type == "$DATA" && s.stream.empty() && !s.resident && !s.sparse && !s.compressed &&
        !s.inAttributeList && s.runs == 1 && s.path.rfind("/Data/", 0) == 0) {
      plain.push_back(s);
    }
  }
  ASSERT_GE(plain.size(), 2u);
  std::sort(plain.begin(), plain.end(), [](const auto& a, const auto& b) { return a.clusters > b.clusters; });
  const auto& owner = plain.front();
  const auto& intruder = plain.back();
  ASSERT_LE(intruder.clusters, owner.clusters);
  std::string bytes = pristine;
  const uint64_t record =
      RecordOf(bytes, g, intruder.path.substr(intruder.path.rfind('/') + 1), false);
  ASSERT_NE(record, 0u) << intruder.path;
  ASSERT_TRUE(PointRunAt(bytes, record, static_cast<uint64_t>(owner.firstLcn))) << intruder.path;
  const std::filesystem::path drive = DriveImage('H');
  ASSERT_TRUE(WriteBytes(drive, bytes, 0));
  const quarn::ntfs_image::Manifest before = ManifestOf(drive.string());

  const std::string digest = FileDigest(drive);
  ExpectAnalysedOnly(QuarnDc({"H:\\", "-fg", "-os"}), "H:\\");
  EXPECT_EQ(FileDigest(drive), digest) << "the run changed the volume";

  EXPECT_TRUE(SameContent(before, ManifestOf(drive.string())));
  for (const auto& s : LayoutOf(drive.string())) {
    if (s.type != "$DATA" || !s.stream.empty()) continue;
    if (s.path == owner.path || s.path == intruder.path) {
      EXPECT_EQ(s.firstLcn, owner.firstLcn) << s.path;
    }
  }
}

// The offset of the value of the first resident attribute of `type` in the
// file record at `record`; 0 when there is none.
uint64_t ResidentValueOf(const std::string& bytes, uint64_t record, uint32_t type) {
  for (uint64_t at = record + LittleEndian(bytes, record + 0x14, 2);
       at + 0x18 < record + 1024 && LittleEndian(bytes, at, 4) != 0xFFFFFFFFu;
       at += LittleEndian(bytes, at + 4, 4)) {
    if (LittleEndian(bytes, at + 4, 4) == 0) return 0;
    if (LittleEndian(bytes, at, 4) == type && bytes[at + 8] == 0) {
      return at + LittleEndian(bytes, at + 0x14, 2);
    }
  }
  return 0;
}

// A file whose standard information holds attribute bits no version of
// NTFS defines (the two top bits). They are bits like any other: the walk
// lists the file, a whole run opens and moves it, and nothing is lost.
TEST_F(VolumeFaultsTest, UndefinedAttributeBitsAreReadAsBits) {
  const std::string pristine = ReadWholeFile(image_);
  const ImageGeometry g = GeometryOf(pristine);
  const uint64_t file = RecordOf(pristine, g, "frag00001.dat", false);
  ASSERT_NE(file, 0u);
  const uint64_t information = ResidentValueOf(pristine, file, 0x10);
  ASSERT_NE(information, 0u);
  ASSERT_LE((information + 0x20) % 512 + 4, 510u);  // clear of the update-sequence word
  std::string bytes = pristine;
  const uint32_t attributes = 0xC0000020u;  // archive, and bits 30 and 31
  bytes.replace(information + 0x20, 4, reinterpret_cast<const char*>(&attributes), 4);
  const std::filesystem::path drive = DriveImage('I');
  ASSERT_TRUE(WriteBytes(drive, bytes, 0));
  const quarn::ntfs_image::Manifest before = ManifestOf(drive.string());

  const ConsoleOutcome folder = QuarnDc({"I:\\Fragmented", "-ao"});
  EXPECT_EQ(folder.exitCode, 0);
  EXPECT_EQ(Figure(folder.output, "Total Files"), 7) << folder.output;
  const ConsoleOutcome run = QuarnDc({"I:\\", "-fg", "-os"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("Analysis Report For I:\\ After Defragmentation"), std::string::npos)
      << run.output;
  EXPECT_TRUE(SameContent(before, ManifestOf(drive.string())));
  EXPECT_TRUE(VolumeIsSound(drive.string()));
}

}  // namespace
}  // namespace quarn_test
