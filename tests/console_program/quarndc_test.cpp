// QuarnDC as a real process on a machine with a built NTFS volume: the
// printed reports of a drive root, a folder and a file byte for byte, and
// the answers to a bad command line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "settings.h"
#include "test_machine.h"
#include "volume_fixture.h"

namespace {

constexpr char kBanner[] = "\nQuarn Defrag Console Program";
constexpr char kBusy[] = "\nDefrag is already running.\n";

struct Outcome {
  std::string output;
  int exitCode = -1;
};

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class QuarnDcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_ = new quarn_test::TestMachine();
    image_ = quarn_test::BuildTestVolume(machine_->dir() / "images", "small", 1, {}, "c.img");
    machine_->WriteIni("[drives]\nC: = " + image_ +
                       "\nQ: = install/\n[windows]\ndirectory = C:\\Windows\\\n");
    WriteSetting(u"", u"Path", u"Q:\\");
    WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
  }
  static void TearDownTestSuite() { delete machine_; }

  void SetUp() override { ASSERT_FALSE(image_.empty()); }

  // Runs QuarnDC with the words, input from /dev/null. Another defragmenter
  // seen by the pre-run check (a test elsewhere that poses as one) is
  // waited out.
  static Outcome QuarnDc(const std::vector<std::string>& words) {
    std::string command = Quote(quarn_test::BuiltProgram("console/QuarnDC").string());
    for (const std::string& word : words) command += " " + Quote(word);
    command += " </dev/null";
    Outcome run;
    for (int attempt = 0; attempt < 240; ++attempt) {
      FILE* pipe = popen(command.c_str(), "r");
      if (pipe == nullptr) return run;
      run.output.clear();
      char buffer[4096];
      for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) run.output.append(buffer, n);
      const int status = pclose(pipe);
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (run.output != kBusy) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return run;
  }

  static quarn_test::TestMachine* machine_;
  static std::string image_;
};

quarn_test::TestMachine* QuarnDcTest::machine_ = nullptr;
std::string QuarnDcTest::image_;

TEST_F(QuarnDcTest, ReportsOfARootAFolderAndAFile) {
  const Outcome run = QuarnDc({"C:\\", "C:\\Fragmented", "c:\\Fragmented\\frag00000.dat", "-ao"});
  EXPECT_EQ(run.exitCode, 0);
  const std::string noLog = ": the HTML report is not available in this build.\n";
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
                "\n\nNo log was made for C:\\" + noLog +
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
                "\n\nNo log was made for C:\\Fragmented" + noLog +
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
                "\n\nNo log was made for c:\\Fragmented\\frag00000.dat" + noLog +
                "\n");
}

TEST_F(QuarnDcTest, CommandLineFaults) {
  const std::string notFound =
      "\n\nEither invalid syntax or file not found or inaccessible. Please refer help.\nExiting...\n";
  const std::string invalid = "\n\nInvalid Arguments\n";
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"an option without its size", {"-xsl"}, invalid},
      {"only options", {"-ao", "-fg"}, invalid},
      {"a report level with the digit 0 is a path", {"-ml0", "C:\\"}, notFound},
      {"a path that does not exist", {"C:\\nothing-here", "-ao"}, notFound},
      {"a blank inside a word of a boot-time request", {"C:\\", "-s1", "-x", "a b"},
       "\n\nSpace is not allowed when s1 or s2 is chosen.\n"},
      {"a boot-time request", {"C:\\", "-s2c"},
       "\n\nBoot-time defragmentation is not available in this build of Quarn Defrag: nothing was "
       "written to BootExecute and the machine is not restarted.\n"},
      {"a drive that is no volume", {"Q:\\", "-ao"},
       "\n\n\nAnalyzing Q:\\\n\nThe volume of Q:\\ could not be opened or measured: it was not "
       "analysed.\n\n\nNo log was made for Q:\\: the HTML report is not available in this build.\n\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = QuarnDc(c.words);
    EXPECT_EQ(run.exitCode, 0) << c.what;
    EXPECT_EQ(run.output, kBanner + c.expected) << c.what;
  }
}

TEST_F(QuarnDcTest, SecondOfThreePathsMissing) {
  const Outcome run = QuarnDc({"C:\\Fragmented", "C:\\missing", "C:\\Data", "-ao"});
  EXPECT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  EXPECT_NE(out.find("\n\nAnalysis Report For C:\\Fragmented\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Please refer help.\nExiting...\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("C:\\Data"), std::string::npos) << out;
  EXPECT_EQ(out.find("C:\\missing"), std::string::npos) << out;
}

TEST_F(QuarnDcTest, NoArgumentsAnalyseEveryFixedDriveAndSayNothingWasMoved) {
  const Outcome run = QuarnDc({});
  EXPECT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  EXPECT_EQ(out.rfind(std::string(kBanner) + "\n\n\nAnalyzing C:\\\n\nAnalysis Report For C:\\\n", 0), 0u)
      << out;
  EXPECT_EQ(out.find("Analyzing Q:"), std::string::npos) << out;  // a folder drive is no fixed drive
  EXPECT_NE(out.find("\n\nNo defragmentation was done: this build of Quarn Defrag can only analyse.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Defragmenting..."), std::string::npos) << out;
}

TEST_F(QuarnDcTest, UsageThenAKey) {
  const Outcome run = QuarnDc({"-?"});
  EXPECT_EQ(run.exitCode, 0);
  const std::string& out = run.output;
  EXPECT_EQ(out.rfind(std::string(kBanner) +
                          "quarndc [paths] [-ao] [-fg] [-os] [-lp] [-dfs] [-dod] [-xsl] [size] [-xsh] "
                          "[size] [-x] [epaths]\n\n paths - List of paths seperated by space",
                      0),
            0u)
      << out;
  const std::string tail = "\n\n Eg    - quarndc c:\\ d:\\home f:\\docs e:\\ -fg -os -lp -x *.mp?";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_NE(out.find("\n\n -x    - Exclude files. Here epaths specifies expressions including wildcards \n"
                     "         eg. ?, * or full paths seperated by spaces to be excluded. -x can only\n"
                     "         come at the end of command."),
            std::string::npos);
  EXPECT_EQ(out.find("-s0"), std::string::npos);
  EXPECT_EQ(out.find("-ml"), std::string::npos);
}

}  // namespace
