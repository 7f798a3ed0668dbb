// The boot-time program's words, read by the console's parser with the
// boot-time differences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot_program.h"
#include "job_heap.h"
#include "test_machine.h"

namespace {

// The options of a parsed job (the job itself is released after the parse).
struct Options {
  // The fields follow the order of the brace list in Parse, which fills them by position, so a
  // field added or moved here must be added or moved there too.
  INT32 bootMode, reportLevel, analyzeOnly, optimizeDir, optimizeSystem, freeSpace, fillGaps,
      lowPriority;
  ULONGLONG excludeSizeLow, excludeSizeHigh;
};

// The answer starts at -1, so a case that expects 0 or 1 fails visibly if the parser's result was
// never stored.
struct Parsed {
  INT32 answer = -1;
  std::vector<std::string> targets;
  std::vector<std::string> patterns;
  Options job{};
};

// Each wide character is cut to its low byte, which keeps the ASCII test words intact; a null
// pointer gives an empty string.
std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

// The words are taken by value so that data() gives writable char pointers, and they stay alive
// for the whole parse.
Parsed Parse(std::vector<std::string> words) {
  Parsed parsed;
  DefragJob job{};
  InitJob(&job, 1);
  PatternList* targets = NewPatternList();
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // An empty word list is passed as a count of 0 with a null argv rather than a pointer into an
  // empty vector.
  parsed.answer = boottime::ParseBootArguments(static_cast<INT32>(argv.size()),
                                               argv.empty() ? nullptr : argv.data(), targets,
                                               &job);
  // The target list starts with an empty head node, so parsed targets begin at its next node.
  for (PatternList* node = targets->next; node != nullptr; node = node->next)
    parsed.targets.push_back(Narrow(node->text));
  // Exclude nodes without text are skipped, so only the patterns the words supplied are compared.
  for (PatternList* node = job.excludeList; node != nullptr; node = node->next)
    if (node->text != nullptr) parsed.patterns.push_back(Narrow(node->text));
  parsed.job = {job.bootMode,    job.reportLevel, job.analyzeOnly,    job.optimizeDir,
                job.optimizeSystem, job.freeSpace, job.fillGaps,      job.lowPriority,
                job.excludeSizeLow, job.excludeSizeHigh};
  FreePathList(targets);
  // Every figure has already been copied into parsed, so releasing the job's data here leaves
  // nothing dangling.
  ReleaseJobData(&job, 1);
  return parsed;
}

class BootOptions : public ::testing::Test {
 protected:
  quarn_test::TestMachine machine_;
};

TEST_F(BootOptions, AnswerAndTargets) {
  struct Case {
    std::vector<std::string> words;
    INT32 answer;
    std::vector<std::string> targets;
    std::vector<std::string> patterns;
    INT32 bootMode;
  };
  using W = std::vector<std::string>;
  // An answer of 0 is a refused command line. The bootMode column shows which -s choice was made
  // before the parse ended.
  const Case cases[] = {
      {W{}, 0, {}, {}, 0},
      {W{"QuarnDefragBT"}, 0, {}, {}, 0},
      {W{"QuarnDefragBT", "C:\\"}, 1, {"C:\\"}, {}, 0},
      // -s2 chose the restart before the parse failed on -fg.
      {W{"QuarnDefragBT", "-s2", "-x", "-fg", "C:"}, 0, {}, {}, 2},
      // After -x the -s words are patterns.
      {W{"QuarnDefragBT", "C:", "-x", "*.tmp", "-s2", "-s0", "-exf"}, 1, {"C:"},
       {"*.tmp", "-s2", "-s0", "-exf"}, 0},
      {W{"QuarnDefragBT", "-x", "*.tmp", "-s2"}, 0, {}, {"*.tmp", "-s2"}, 0},
      {W{"QuarnDefragBT", "-s1c", "C:"}, 1, {"C:"}, {}, 1},
      {W{"QuarnDefragBT", "-s1fc", "C:"}, 1, {"C:"}, {}, 1},
      {W{"QuarnDefragBT", "-s2fc", "C:"}, 1, {"C:"}, {}, 2},
      {W{"QuarnDefragBT", "-s2c", "-s0", "-s0c", "C:"}, 1, {"C:"}, {}, 2},
      {W{"QuarnDefragBT", "C:", "-AD"}, 1, {"C:", "-AD"}, {}, 0},
      {W{"QuarnDefragBT", "-xf"}, 0, {}, {}, 0},
      {W{"QuarnDefragBT", "C:", "-xf"}, 1, {"C:"}, {}, 0},
      {W{"QuarnDefragBT", "-xf", "C:"}, 0, {}, {}, 0},
      {W{"QuarnDefragBT", "-ml2"}, 0, {}, {}, 0},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& word : c.words) shown += word + " ";
    SCOPED_TRACE(shown);
    Parsed parsed = Parse(c.words);
    EXPECT_EQ(parsed.answer, c.answer);
    EXPECT_EQ(parsed.targets, c.targets);
    EXPECT_EQ(parsed.patterns, c.patterns);
    EXPECT_EQ(parsed.job.bootMode, c.bootMode);
  }
}

TEST_F(BootOptions, OptionWordsAndSizes) {
  Parsed parsed = Parse({"QuarnDefragBT", "-ml2", "-ao", "-dod", "-os", "-dfs", "-fg", "-lp", "-?",
                         "C:"});
  EXPECT_EQ(parsed.answer, 1);  // -? shows nothing here and goes on
  EXPECT_EQ(parsed.job.reportLevel, 2);
  EXPECT_EQ(parsed.job.analyzeOnly, 1);
  EXPECT_EQ(parsed.job.optimizeDir, 0);
  EXPECT_EQ(parsed.job.optimizeSystem, 1);
  EXPECT_EQ(parsed.job.freeSpace, 0);
  EXPECT_EQ(parsed.job.fillGaps, 1);
  EXPECT_EQ(parsed.job.lowPriority, 0);  // no low-priority mode at boot time

  struct Size {
    std::vector<std::string> words;
    ULONGLONG low, high;
  };
  // Size words are counted in megabytes. In the table, 1234567890 leaves the low bound at 0 and
  // the high bound unbounded, which are the defaults, while -1 becomes 4294967295 megabytes.
  const ULONGLONG mb = 1048576;
  const Size sizes[] = {
      {{"-xsl", "5"}, 5 * mb, kNoUpperSizeBound},
      {{"-xsl", "1234567890"}, 0, kNoUpperSizeBound},
      {{"-xsh", "0"}, 0, 0},
      {{"-xsh", "1234567890"}, 0, kNoUpperSizeBound},
      {{"-xsh", "7", "-xsl", "2"}, 2 * mb, 7 * mb},
      {{"-xsl", "-1"}, 4294967295ULL * mb, kNoUpperSizeBound},  // read as wcstoul reads it
  };
  for (const Size& size : sizes) {
    // Every case puts the target "C:" first, so an answer of 1 shows that the size words
    // themselves were accepted.
    std::vector<std::string> words = {"QuarnDefragBT", "C:"};
    words.insert(words.end(), size.words.begin(), size.words.end());
    Parsed sized = Parse(words);
    SCOPED_TRACE(size.words[1]);
    EXPECT_EQ(sized.answer, 1);
    EXPECT_EQ(sized.job.excludeSizeLow, size.low);
    EXPECT_EQ(sized.job.excludeSizeHigh, size.high);
  }
}

// The word table holds 260 words of at most 259 characters: longer command
// lines are refused whole.
TEST_F(BootOptions, CommandLinesBeyondTheWordTableAreRefused) {
  // 260 words, the program's name included, exactly fill the table and are accepted, and one more
  // word makes the parse refuse the whole line.
  std::vector<std::string> words(260, "C:");
  words[0] = "QuarnDefragBT";
  EXPECT_EQ(Parse(words).answer, 1);
  words.push_back("D:");
  EXPECT_EQ(Parse(words).answer, 0);
  // A word of 259 characters fits, and 260 characters does not.
  EXPECT_EQ(Parse({"QuarnDefragBT", std::string(259, 'a')}).answer, 1);
  EXPECT_EQ(Parse({"QuarnDefragBT", std::string(260, 'a')}).answer, 0);
}

}  // namespace
