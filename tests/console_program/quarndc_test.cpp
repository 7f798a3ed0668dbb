// QuarnDC as a real process on a machine with a built NTFS volume: the
// printed reports of a drive root, a folder and a file byte for byte, and
// the answers to a bad command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "quarn/machine_log.h"
#include "console_run.h"
#include "session_manager.h"
#include "settings.h"
#include "test_machine.h"
#include "volume_fixture.h"

namespace {

// Every expected output begins with this text; it starts with a newline and has none at its end,
// so each expected text that follows supplies its own leading blank lines.
constexpr char kBanner[] = "\nQuarn Defrag Console Program";

using Outcome = quarn_test::ConsoleOutcome;
using quarn_test::ReadSessionManagerList;
using quarn_test::RunQuarnDc;
using quarn_test::WriteSessionManagerList;

// Every test of the suite shares one machine and one volume image, so a test that defragments
// leaves a moved volume for the tests after it; the checks after defragmenting therefore compare
// contents through a manifest rather than fixed layouts.
class QuarnDcTest : public ::testing::Test {
 protected:
  // The machine has to exist before the image can be built in its directory, and the ini is
  // written only after that, because it maps C: to the image path that BuildTestVolume returns; Q:
  // maps to the install folder, which the Path setting names as Q:\.
  static void SetUpTestSuite() {
    machine_ = new quarn_test::TestMachine();
    // An empty path means the build failed; that is checked in SetUp rather than here, so each
    // test fails on its own instead of the suite stopping at setup.
    image_ = quarn_test::BuildTestVolume(machine_->dir() / "images", "small", 1, {}, "c.img");
    machine_->WriteIni("[drives]\nC: = " + image_ +
                       "\nQ: = install/\n[windows]\ndirectory = C:\\Windows\\\n");
    WriteSetting(u"", u"Path", u"Q:\\");
    WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
  }
  // Runs once after the last test of the suite, freeing the machine that SetUpTestSuite created.
  static void TearDownTestSuite() { delete machine_; }

  // Stops a test before its body when the shared image could not be built.
  void SetUp() override { ASSERT_FALSE(image_.empty()); }


  // Static so that one machine and one image serve the whole suite; both are defined out of class
  // just below.
  static quarn_test::TestMachine* machine_;
  static std::string image_;
};

quarn_test::TestMachine* QuarnDcTest::machine_ = nullptr;
std::string QuarnDcTest::image_;

// Each path is echoed exactly as typed, including the lower-case drive letter of the third. Only
// the drive root's report carries the volume lines (size, free space and the MFT, registry and
// pagefile fragments). A folder or a file gets just the counts, each report is followed by its
// "Making Log For" line, and the whole run ends with a single "\n".
TEST_F(QuarnDcTest, ReportsOfARootAFolderAndAFile) {
  const Outcome run = RunQuarnDc({"C:\\", "C:\\Fragmented", "c:\\Fragmented\\frag00000.dat", "-ao"});
  EXPECT_EQ(run.exitCode, 0);
  // The file frag00000.dat is counted as fragmented yet its fragmented bytes print as 0 MB, so the
  // byte figure is given in whole megabytes.
  EXPECT_EQ(run.output,
            std::string(kBanner) +
                "\n\n\nAnalyzing C:\\"
                "\n\nAnalysis Report For C:\\\n\n"
                " Volume Size - 63 MB\n"
                " Free Space - 42 MB\n"
                "\n Total Files - 144"
                "\n Total Directories - 46"
                "\n Total Excluded - 0\n"
                "\n Total Fragmented Files - 12"
                "\n Total Fragmented Directories - 1"
                "\n Total Fragmented Bytes - 6 MB\n"
                "\n"
                " MFT Fragments - 11\n"
                " Registry Fragments - 9\n"
                " Pagefile Fragments - 3\n"
                "\n Fragmentation Percentage By Size - 49%"
                "\n Fragmentation Percentage By Count - 6%\n"
                "\n\nMaking Log For C:\\\n"
                "\n\n\nAnalyzing C:\\Fragmented"
                "\n\nAnalysis Report For C:\\Fragmented\n\n"
                "\n Total Files - 7"
                "\n Total Directories - 0"
                "\n Total Excluded - 0\n"
                "\n Total Fragmented Files - 7"
                "\n Total Fragmented Directories - 0"
                "\n Total Fragmented Bytes - 4 MB\n"
                "\n Fragmentation Percentage By Size - 100%"
                "\n Fragmentation Percentage By Count - 100%\n"
                "\n\nMaking Log For C:\\Fragmented\n"
                "\n\n\nAnalyzing c:\\Fragmented\\frag00000.dat"
                "\n\nAnalysis Report For c:\\Fragmented\\frag00000.dat\n\n"
                "\n Total Files - 1"
                "\n Total Directories - 0"
                "\n Total Excluded - 0\n"
                "\n Total Fragmented Files - 1"
                "\n Total Fragmented Directories - 0"
                "\n Total Fragmented Bytes - 0 MB\n"
                "\n Fragmentation Percentage By Size - 100%"
                "\n Fragmentation Percentage By Count - 100%\n"
                "\n\nMaking Log For c:\\Fragmented\\frag00000.dat\n"
                "\n");
}

// Every fault still ends with exit code 0; only the text printed after the banner tells the faults
// apart.
TEST_F(QuarnDcTest, CommandLineFaults) {
  const std::string notFound =
      "\n\nEither invalid syntax or file not found or inaccessible. Please refer help.\nExiting...\n";
  const std::string invalid = "\n\nInvalid Arguments\n";
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::string expected;
  };
  // "-ml0" is read as a path, not as a report level, so it fails as a file not found. Q: exists
  // but is a folder drive: its analysis is announced, then refused, and no "Exiting..." follows.
  const std::vector<Case> cases = {
      {"an option without its size", {"-xsl"}, invalid},
      {"only options", {"-ao", "-fg"}, invalid},
      {"a report level with the digit 0 is a path", {"-ml0", "C:\\"}, notFound},
      {"a path that does not exist", {"C:\\nothing-here", "-ao"}, notFound},
      {"a blank inside a word of a boot-time request", {"C:\\", "-s1", "-x", "a b"},
       "\n\nSpace is not allowed when s1 or s2 is chosen.\n"},
      {"a drive that is no volume", {"Q:\\", "-ao"},
       "\n\n\nAnalyzing Q:\\\n\nThe volume of Q:\\ could not be opened or measured: it was not "
       "analysed.\n\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = RunQuarnDc(c.words);
    // The case's description is streamed into each failure message so that a failing case can be
    // told from the others in the loop.
    EXPECT_EQ(run.exitCode, 0) << c.what;
    EXPECT_EQ(run.output, kBanner + c.expected) << c.what;
  }
}

// A missing path ends the whole run with the not-found message. The first path has its report,
// while the third is never analysed, and neither the missing path nor the third one appears
// anywhere in the output.
TEST_F(QuarnDcTest, SecondOfThreePathsMissing) {
  const Outcome run = RunQuarnDc({"C:\\Fragmented", "C:\\missing", "C:\\Data", "-ao"});
  EXPECT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  EXPECT_NE(out.find("\n\nAnalysis Report For C:\\Fragmented\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Please refer help.\nExiting...\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("C:\\Data"), std::string::npos) << out;
  EXPECT_EQ(out.find("C:\\missing"), std::string::npos) << out;
}

// With no words at all, every fixed drive is defragmented with fill gaps and low priority; here
// that means only C:, since Q: maps to a folder.
TEST_F(QuarnDcTest, NoArgumentsDefragmentEveryFixedDrive) {
  const quarn::ntfs_image::Manifest before = quarn_test::ManifestOf(image_);
  const Outcome run = RunQuarnDc({});
  EXPECT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  // rfind with position 0 can only match at the very start, so this checks that the output begins
  // with the banner followed directly by C:'s first report.
  EXPECT_EQ(out.rfind(std::string(kBanner) + "\n\n\nAnalyzing C:\\\n\nAnalysis Report For C:\\\n", 0), 0u)
      << out;
  EXPECT_EQ(out.find("Analyzing Q:"), std::string::npos) << out;  // a folder drive is no fixed drive
  const size_t line = out.find("\n\nDefragmenting... 0%");
  // The progress line is redrawn in place with "\r", so 100% overwrites 0% on the same console
  // line, and a further "\r" lets the after-defragmentation report start over it.
  const size_t done = out.find("\rDefragmenting... 100%\rAnalysis Report For C:\\ After Defragmentation\n");
  ASSERT_NE(line, std::string::npos) << out;
  ASSERT_NE(done, std::string::npos) << out;
  EXPECT_LT(line, done);
  // Every fragmented file moves but the DEFAULT hive, which a running
  // Windows holds open: the layer refuses to move it.
  EXPECT_NE(out.find("\n Total Fragmented Files - 1\n", done), std::string::npos) << out;
  // Both before and after the run, the volume must check as sound and every file must keep its
  // content, however its clusters were moved.
  EXPECT_TRUE(quarn_test::VolumeIsSound(image_));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(image_)));
}

TEST_F(QuarnDcTest, AllPassesOnTheWindowsDriveShowTheirLinesInOrder) {
  const quarn::ntfs_image::Manifest before = quarn_test::ManifestOf(image_);
  // Only -fg and -os are given here; directory optimising and freeing space still run because they
  // are on by default (optimizeDir and freeSpace start at 1).
  const Outcome run = RunQuarnDc({"C:\\", "-fg", "-os"});
  EXPECT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  // Each pass: announced at 0 %, then its line up to 100 %.
  const char* const kSequence[] = {
      "\n\nAnalysis Report For C:\\\n",
      "\n\nDefragmenting... 0%",
      "\rDefragmenting... 100%\rAnalysis Report For C:\\ After Defragmentation\n",
      "\n\nOptimizing Directories... 0%",
      "\rOptimizing Directories... 100%",
      "\n\nOptimizing System... 0%",
      "\rOptimizing System... 100%",
      "\n\nFreeing Space... 0%",
      "\rFreeing Space... 100%",
      "\n\nFilling Gaps... 0%",
      "\rFilling Gaps... 100%",
      "\n\nMaking Log For C:\\\n",
  };
  // Each text must be found after the start of the previous match, so the passes are proved to
  // appear in this order; moving at one byte past that start still lets the next text begin inside
  // the previous one.
  size_t at = 0;
  for (const char* text : kSequence) {
    const size_t found = out.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing after " << at << ": " << text << "\n" << out;
    at = found + 1;
  }
  EXPECT_TRUE(quarn_test::VolumeIsSound(image_));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(image_)));
}

// "-?" prints the usage between its blank lines and the key prompt, every
// byte of it, and ends without analysing anything.
TEST_F(QuarnDcTest, UsageThenAKey) {
  const Outcome run = RunQuarnDc({"-?"});
  EXPECT_EQ(run.exitCode, 0);
  // The expected usage text is compared byte for byte, spelling included. It ends at the key
  // prompt with no newline and with no analysis at all.
  EXPECT_EQ(run.output,
            std::string(kBanner) +
                "\n\n"
                "quarndc [paths] [-ao] [-fg] [-os] [-lp] [-dfs] [-dod] [-xsl] [size] [-xsh] [size] [-x] [epaths]"
                "\n\n paths - List of paths seperated by space to be defragmented.\n"
                "         eg - c:\\ d:\\home f:\\docs"
                "\n\n -ao   - Analyze only."
                "\n\n -fg   - Fill gaps on the disk to avoid frequent fragmentation."
                "\n\n -os   - Optimize system by placing frequently used files on faster disk area."
                "\n\n -lp   - Low priority defrag which means no interference in your work."
                "\n\n -dfs  - Do not move files physically to free some space on faster disk area."
                "\n\n -dod  - Do not consolidate and place directories on faster disk area."
                "\n\n -x    - Exclude files. Here epaths specifies expressions including wildcards \n"
                "         eg. ?, * or full paths seperated by spaces to be excluded. -x can only\n"
                "         come at the end of command."
                "\n\n -xf   - Take list of expressions from standard exclude file."
                "\n\n -xsl  - Exclude files greater than size(in MB) specified."
                "\n\n -xsh  - Exclude files less than size(in MB) specified."
                "\n\n -del  - Take list of expressions from standard delete file and delete matching files"
                "\n\n -s1   - Restart - Defrag - Shutdown. Use -s1c to run chkdsk or -s1fc for full chkdsk "
                "before defrag."
                "\n\n -s2   - Restart - Defrag - Restart. Use -s2c to run chkdsk or -s2fc for full chkdsk "
                "before defrag."
                "\n\n Eg    - quarndc c:\\ d:\\home f:\\docs e:\\ -fg -os -lp -x *.mp?"
                "\n\nPress any key to continue...");
}


// The report of a run: one section per path analysed, the file started anew
// by the first of them; a drive that could not be analysed adds none.
TEST_F(QuarnDcTest, EachPathAddsASectionToTheReport) {
  const Outcome run = RunQuarnDc({"Q:\\", "C:\\Fragmented", "C:\\Data", "-ao"});
  EXPECT_EQ(run.exitCode, 0);
  // The report is read through the install folder on the host, which Q: maps to.
  const std::string bytes = quarn_test::ReadWholeFile(machine_->dir() / "install" / "QuarnDefrag.html");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));  // UTF-16LE with its byte-order mark
  // Only the units after the two-byte mark are decoded; the integer division drops an odd trailing
  // byte. For example, the bytes 'C', 0x00 become u'C'.
  std::u16string text((bytes.size() - 2) / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                    static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
  const size_t first = text.find(u"C:\\Fragmented");
  const size_t second = text.find(u"C:\\Data");
  EXPECT_NE(first, std::u16string::npos);
  EXPECT_NE(second, std::u16string::npos);
  EXPECT_LT(first, second);
  EXPECT_EQ(text.find(u"Q:\\"), std::u16string::npos);
}

// A boot-time request writes BootExecute and asks for the restart, which the
// machine records and never performs; nothing is analysed.
TEST_F(QuarnDcTest, BootTimeRequestWritesBootExecuteAndRestarts) {
  // A REG_MULTI_SZ list: one entry, its terminating NUL and a second NUL that ends the list. It is
  // written first so that the backup can be checked against it.
  const std::u16string windowsList = std::u16string(u"autocheck autochk *") + u'\0' + u'\0';
  WriteSessionManagerList(u"BootExecute", windowsList);
  const Outcome run = RunQuarnDc({"C:\\", "-s2fc"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, std::string(kBanner) + "\n\nRestarting... \n");

  // The full check ("fc") puts an autochk /r entry for the drive, written without its backslash,
  // ahead of the boot-time run with the words unchanged.
  const std::u16string request = std::u16string(u"autocheck autochk /r \\??\\C:") + u'\0' +
                                  u"autocheck QuarnDefragBT C:\\ -s2fc" + u'\0' + u'\0';
  EXPECT_EQ(ReadSessionManagerList(u"BootExecute"), request);
  EXPECT_EQ(ReadSessionManagerList(u"BootExecuteBak"), windowsList);

  // The restart is only recorded in the machine's "power" log; its last record must be the
  // ExitWindowsEx request.
  const std::vector<quarn::MachineLogRecord> power = quarn::ReadMachineLog("power");
  ASSERT_FALSE(power.empty());
  EXPECT_EQ(power.back().call, "ExitWindowsEx");
}

}  // namespace
