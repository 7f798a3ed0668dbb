// The option words: a table of command lines and the job fields each sets.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command_line_options.h"
#include "job_heap.h"
#include "test_machine.h"

namespace {

// The job fields the parser may touch, with the full-initialisation values.
struct Fields {
  INT32 lowPriority = 0;
  INT32 optimizeDir = 1;
  INT32 optimizeSystem = 0;
  INT32 freeSpace = 1;
  INT32 fillGaps = 0;
  INT32 analyzeOnly = 0;
  // Level 3 is where a full initialisation starts; "-ml" alone sets 1 and a later "-mlN" overrides
  // an earlier one.
  INT32 reportLevel = 3;
  INT32 bootMode = 0;
  // Byte bounds taken from the size words given in MB; 0 when no such word is given. "-xsl" on its
  // own also sets the upper bound to kNoUpperSizeBound.
  ULONGLONG excludeSizeLow = 0;
  ULONGLONG excludeSizeHigh = 0;
  // The defaulted == compares every field in declaration order, so one EXPECT_TRUE covers all ten.
  bool operator==(const Fields&) const = default;
};

// Sizes in the words are in MB, the job fields in bytes: "10" gives 10 × 1048576 = 10485760.
constexpr ULONGLONG kMB = 1048576;
// Stands in the compared lists for a node whose text pointer is null.
const std::u16string kNoText = u"<no text>";

using Texts = std::vector<std::u16string>;

struct Case {
  Texts words;  // after the program name
  INT32 result;
  Texts paths;
  // Unlike the path list, the exclusion list is compared from its first node, so a null-text node
  // shows up as kNoText.
  std::optional<Texts> excludes;  // nullopt: no exclusion list
  Fields fields;
};

// Result 0 marks a missing path or a misused word, yet the fields set before it stay set.
// "1234567890" is too large and sets no lower bound, while "999999999" is taken. A leading blank
// or plus sign is accepted and trailing letters are ignored ("12abc" gives 12 MB). "-s0fc" is no
// mode, so it becomes a path. A later boot mode replaces an earlier one, and after "-x" every
// later word, even "-?" or "-ml2", is a pattern, except the listed option words, which make it
// fail.
const Case kCases[] = {
    {{u"c:\\"}, 1, {u"c:\\"}, std::nullopt, {}},
    {{u"c:\\", u"d:\\home", u"f:\\docs"}, 1, {u"c:\\", u"d:\\home", u"f:\\docs"}, std::nullopt, {}},
    {{u"c:\\", u"-ao", u"-fg", u"-os", u"-dfs", u"-dod"}, 1, {u"c:\\"}, std::nullopt,
     {.optimizeDir = 0, .optimizeSystem = 1, .freeSpace = 0, .fillGaps = 1, .analyzeOnly = 1}},
    // Options may come before the paths; words are case-sensitive.
    {{u"-fg", u"c:\\", u"-X", u"-FG"}, 1, {u"c:\\", u"-X", u"-FG"}, std::nullopt, {.fillGaps = 1}},
    // Only options, no path.
    {{u"-fg", u"-ao"}, 0, {}, std::nullopt, {.fillGaps = 1, .analyzeOnly = 1}},
    // Empty words are ignored; a single blank is a path.
    {{u"", u"c:\\", u""}, 1, {u"c:\\"}, std::nullopt, {}},
    {{u" "}, 1, {u" "}, std::nullopt, {}},
    // Size window.
    {{u"c:\\", u"-xsl", u"10"}, 1, {u"c:\\"}, std::nullopt,
     {.excludeSizeLow = 10 * kMB, .excludeSizeHigh = kNoUpperSizeBound}},
    {{u"c:\\", u"-xsh", u"50"}, 1, {u"c:\\"}, std::nullopt, {.excludeSizeHigh = 50 * kMB}},
    {{u"c:\\", u"-xsh", u"50", u"-xsl", u"5"}, 1, {u"c:\\"}, std::nullopt,
     {.excludeSizeLow = 5 * kMB, .excludeSizeHigh = 50 * kMB}},
    {{u"c:\\", u"-xsl", u"1234567890"}, 1, {u"c:\\"}, std::nullopt,
     {.excludeSizeHigh = kNoUpperSizeBound}},
    {{u"c:\\", u"-xsh", u"1234567890"}, 1, {u"c:\\"}, std::nullopt,
     {.excludeSizeHigh = kNoUpperSizeBound}},
    {{u"c:\\", u"-xsl", u"999999999"}, 1, {u"c:\\"}, std::nullopt,
     {.excludeSizeLow = 999999999 * kMB, .excludeSizeHigh = kNoUpperSizeBound}},
    {{u"c:\\", u"-xsh", u" +7"}, 1, {u"c:\\"}, std::nullopt, {.excludeSizeHigh = 7 * kMB}},
    {{u"c:\\", u"-xsh", u"12abc"}, 1, {u"c:\\"}, std::nullopt, {.excludeSizeHigh = 12 * kMB}},
    // A pending size takes the next word whatever it is.
    {{u"c:\\", u"-xsl", u"-fg"}, 1, {u"c:\\"}, std::nullopt, {.excludeSizeHigh = kNoUpperSizeBound}},
    {{u"-xsh", u"c:\\"}, 0, {}, std::nullopt, {}},
    // A size option as the last word stays pending and sets nothing.
    {{u"c:\\", u"-xsl"}, 1, {u"c:\\"}, std::nullopt, {}},
    // A negative size is misuse (it would wrap to a huge unsigned bound).
    {{u"c:\\", u"-xsl", u"-5"}, 0, {u"c:\\"}, std::nullopt, {}},
    {{u"c:\\", u"-xsh", u"-1"}, 0, {u"c:\\"}, std::nullopt, {}},
    {{u"c:\\", u"-xsh", u" -300"}, 0, {u"c:\\"}, std::nullopt, {}},
    // Exclusion patterns.
    {{u"c:\\", u"-x", u"*.tmp", u"d:\\big.iso"}, 1, {u"c:\\"}, Texts{u"*.tmp", u"d:\\big.iso"}, {}},
    {{u"c:\\", u"-x"}, 1, {u"c:\\"}, Texts{kNoText}, {}},
    {{u"-x", u"c:\\"}, 0, {}, Texts{u"c:\\"}, {}},  // paths after "-x" are patterns
    {{u"c:\\", u"-x", u"-s0c", u"-s1fc", u"-ml2", u"-?", u"-X"}, 1, {u"c:\\"},
     Texts{u"-s0c", u"-s1fc", u"-ml2", u"-?", u"-X"}, {}},
    {{u"c:\\", u"-x", u"a", u" ", u"b"}, 1, {u"c:\\", u" "}, Texts{u"a", u"b"}, {}},
    {{u"c:\\", u"-x", u""}, 1, {u"c:\\"}, Texts{u""}, {}},
    {{u"c:\\", u"-x", u"a", u"-fg"}, 0, {u"c:\\"}, Texts{u"a"}, {}},
    {{u"c:\\", u"-x", u"-x"}, 0, {u"c:\\"}, Texts{kNoText}, {}},
    {{u"c:\\", u"-x", u"-exf"}, 0, {u"c:\\"}, Texts{kNoText}, {}},
    {{u"c:\\", u"-x", u"-s2"}, 0, {u"c:\\"}, Texts{kNoText}, {}},
    {{u"c:\\", u"-x", u"-xsh"}, 0, {u"c:\\"}, Texts{kNoText}, {}},
    {{u"c:\\", u"-x", u"-del"}, 0, {u"c:\\"}, Texts{kNoText}, {}},
    // "-xf" must be the last word and not the first.
    {{u"-xf"}, 0, {}, Texts{kNoText}, {}},
    {{u"-xf", u"c:\\"}, 0, {}, Texts{kNoText}, {}},
    {{u"c:\\", u"-xf", u"-fg"}, 0, {u"c:\\"}, Texts{kNoText}, {}},
    // Boot-time modes.
    {{u"c:\\", u"-s0"}, 1, {u"c:\\"}, std::nullopt, {.bootMode = 1}},
    {{u"c:\\", u"-s1"}, 1, {u"c:\\"}, std::nullopt, {.bootMode = 1}},
    {{u"c:\\", u"-s2"}, 1, {u"c:\\"}, std::nullopt, {.bootMode = 1}},
    {{u"c:\\", u"-s0c"}, 1, {u"c:\\"}, std::nullopt, {.bootMode = 2}},
    {{u"c:\\", u"-s1c"}, 1, {u"c:\\"}, std::nullopt, {.bootMode = 2}},
    {{u"c:\\", u"-s2c"}, 1, {u"c:\\"}, std::nullopt, {.bootMode = 2}},
    {{u"c:\\", u"-s1fc"}, 1, {u"c:\\"}, std::nullopt, {.bootMode = 3}},
    {{u"c:\\", u"-s2fc"}, 1, {u"c:\\"}, std::nullopt, {.bootMode = 3}},
    {{u"c:\\", u"-s0fc"}, 1, {u"c:\\", u"-s0fc"}, std::nullopt, {}},
    {{u"c:\\", u"-s2", u"-s1fc"}, 1, {u"c:\\"}, std::nullopt, {.bootMode = 3}},
    // Report levels.
    {{u"c:\\", u"-ml"}, 1, {u"c:\\"}, std::nullopt, {.reportLevel = 1}},
    {{u"c:\\", u"-ml1"}, 1, {u"c:\\"}, std::nullopt, {.reportLevel = 1}},
    {{u"c:\\", u"-ml2"}, 1, {u"c:\\"}, std::nullopt, {.reportLevel = 2}},
    {{u"c:\\", u"-ml2", u"-ml3"}, 1, {u"c:\\"}, std::nullopt, {.reportLevel = 3}},
    {{u"-ml0", u"c:\\"}, 1, {u"-ml0", u"c:\\"}, std::nullopt, {}},
    // "-exf" is no word of the console: a path.
    {{u"-exf"}, 1, {u"-exf"}, std::nullopt, {}},
};

int g_helpShown = 0;
// Counts the calls so that a test can check help was shown exactly once; parsing ends at the "-?"
// word whatever this returns.
INT32 RecordHelp(DefragJob*) {
  ++g_helpShown;
  return 0;
}

int g_editShown = 0;
void RecordEdit(DefragJob* job) {
  ++g_editShown;
  // The stop flag of -1 is what ends the parsing once the edit returns.
  job->stop.store(-1);  // as the file window's closing does
}

// The console dialect has no edit hook, so "-exf" is read as a path; the file-window dialect
// passes RecordEdit as that hook.
const CommandLineDialect kConsoleLike = {RecordHelp, nullptr};
const CommandLineDialect kFileWindowLike = {RecordHelp, RecordEdit};

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The job is zeroed, then given the three nonzero starting values of Fields; if these drifted,
    // every case expecting {} would fail.
    std::memset(static_cast<void*>(&job_), 0, sizeof(job_));
    job_.optimizeDir = 1;
    job_.freeSpace = 1;
    job_.reportLevel = 3;
    // A fresh path list head is made for each case.
    head_ = NewPatternList();
    ASSERT_NE(head_, nullptr);
  }
  // The Table test calls TearDown and SetUp itself between cases, so every case starts from a new
  // job and a new list.
  void TearDown() override { DestroyJobHeap(); }

  // The program name goes first, and argc counts it, as on a real command line.
  INT32 Parse(const Texts& words, const CommandLineDialect& dialect = kConsoleLike) {
    std::vector<const WCHAR*> argv{u"QuarnDC"};
    for (const auto& w : words) argv.push_back(w.c_str());
    return ParseCommandWords(static_cast<INT32>(argv.size()), argv.data(), head_, &job_, &dialect);
  }

  // The head node is an empty marker: its text must stay null, and the paths are the nodes after
  // it.
  Texts Paths() const {
    Texts out;
    EXPECT_EQ(head_->text, nullptr) << "the head of the path list stays empty";
    for (PatternList* n = head_->next; n != nullptr; n = n->next) out.push_back(Text(n));
    return out;
  }

  static std::u16string Text(const PatternList* node) {
    return node->text != nullptr ? std::u16string(node->text) : kNoText;
  }

  // Positional aggregate initialisation, so the order here must follow the declaration order of
  // Fields.
  Fields JobFields() const {
    return {job_.lowPriority, job_.optimizeDir, job_.optimizeSystem, job_.freeSpace,
            job_.fillGaps, job_.analyzeOnly, job_.reportLevel, job_.bootMode,
            job_.excludeSizeLow, job_.excludeSizeHigh};
  }

  DefragJob job_;
  PatternList* head_ = nullptr;
};

// Each char16_t is narrowed to char, which is enough for the ASCII words of the table.
std::string Describe(const Texts& words) {
  std::string out;
  for (const auto& w : words) out += "[" + std::string(w.begin(), w.end()) + "]";
  return out;
}

TEST_F(CommandLineTest, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Describe(c.words));
    TearDown();
    SetUp();
    EXPECT_EQ(Parse(c.words), c.result);
    EXPECT_EQ(Paths(), c.paths);
    if (c.excludes) {
      ASSERT_NE(job_.excludeList, nullptr);
      Texts patterns;
      for (PatternList* n = job_.excludeList; n != nullptr; n = n->next) patterns.push_back(Text(n));
      EXPECT_EQ(patterns, *c.excludes);
    } else {
      EXPECT_EQ(job_.excludeList, nullptr);
    }
    EXPECT_TRUE(JobFields() == c.fields);
    // Whatever the words, no case may build a delete list or touch the stop flag.
    EXPECT_EQ(job_.deleteList, nullptr);
    EXPECT_EQ(job_.stop.load(), 0);
  }
}

TEST_F(CommandLineTest, HelpEndsTheParsingAtOnce) {
  g_helpShown = 0;
  // Parsing stops at "-?": the help runs once, and "d:\" and "-fg" after it are never read.
  EXPECT_EQ(Parse({u"c:\\", u"-?", u"d:\\", u"-fg"}), 0);
  EXPECT_EQ(g_helpShown, 1);
  EXPECT_EQ(Paths(), Texts{u"c:\\"});
  EXPECT_EQ(job_.fillGaps, 0);
}

TEST_F(CommandLineTest, StopFlagEndsTheParsing) {
  // A stop flag set before parsing makes the parser return 0 without reading any word.
  job_.stop.store(1);
  EXPECT_EQ(Parse({u"c:\\", u"-fg"}), 0);
  EXPECT_TRUE(Paths().empty());
  EXPECT_EQ(job_.fillGaps, 0);
}

TEST_F(CommandLineTest, PathsGoBehindAnExistingList) {
  // Parsed paths are appended after nodes already on the list, never in front of them.
  ASSERT_NE(AppendPatternNode(head_, u"z:\\"), nullptr);
  EXPECT_EQ(Parse({u"c:\\"}), 1);
  EXPECT_EQ(Paths(), (Texts{u"z:\\", u"c:\\"}));
}

TEST_F(CommandLineTest, FileWindowEditsTheExclusionListOnlyAsTheFirstWord) {
  g_editShown = 0;
  // The edit runs only when "-exf" is the first word; any later "-exf", or one after "-x", does
  // not open it.
  EXPECT_EQ(Parse({u"-exf", u"c:\\"}, kFileWindowLike), 0);
  EXPECT_EQ(g_editShown, 1);
  EXPECT_TRUE(Paths().empty()) << "the stop set while editing ends the parsing";

  TearDown();
  SetUp();
  EXPECT_EQ(Parse({u"c:\\", u"-exf"}, kFileWindowLike), 0);
  EXPECT_EQ(g_editShown, 1);

  TearDown();
  SetUp();
  EXPECT_EQ(Parse({u"c:\\", u"-x", u"-exf"}, kFileWindowLike), 0);
  EXPECT_EQ(g_editShown, 1);

  TearDown();
  SetUp();
  g_helpShown = 0;
  // After "-x", "-?" is just a pattern, so no help is shown and the result is 1.
  EXPECT_EQ(Parse({u"c:\\", u"-x", u"-?"}, kFileWindowLike), 1);
  EXPECT_EQ(g_helpShown, 0) << "after -x, -? is a pattern";
}

// The nice value the idle priority class gives the process's threads.
constexpr int kIdleNice = 19;

// The priority words lower the whole test program's priority; it is raised
// again afterwards so that the later tests do not crawl on a busy machine.
class PriorityTest : public CommandLineTest {
 protected:
  void TearDown() override {
    // The normal class is restored before the base teardown so that the lowered priority does not
    // carry over into later tests.
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    CommandLineTest::TearDown();
  }
};

// No word at all: every fixed drive, in drive order, with fill gaps and low
// priority; folder drives are left out.
TEST_F(PriorityTest, NoWordsMeansEveryFixedDrive) {
  // The ini lists D: before C:, yet the paths come out as C:, D:, in drive order.
  quarn_test::TestMachine machine(
      "[drives]\nD: = images/d.img\nC: = images/c.img\nQ: = install/\n");
  EXPECT_EQ(Parse({}), 1);
  EXPECT_EQ(Paths(), (Texts{u"C:\\", u"D:\\"}));
  EXPECT_TRUE(JobFields() == (Fields{.lowPriority = 1, .fillGaps = 1}));
  // The idle class is already in force while the parse returns, so the priority is lowered during
  // parsing, not later.
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), kIdleNice);

  TearDown();
  SetUp();
  // With only a folder drive there is no path and the result is 0, but low priority and fill gaps
  // are still set.
  machine.WriteIni("[drives]\nQ: = install/\n");
  EXPECT_EQ(Parse({}), 0) << "no fixed drive, no path";
  EXPECT_TRUE(JobFields() == (Fields{.lowPriority = 1, .fillGaps = 1}));
}

TEST_F(PriorityTest, LowPriorityWordLowersThePriorityAtOnce) {
  // "-lp" may come before the path, and it alone sets lowPriority.
  EXPECT_EQ(Parse({u"-lp", u"c:\\"}), 1);
  EXPECT_TRUE(JobFields() == (Fields{.lowPriority = 1}));
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), kIdleNice);
}

}  // namespace
