// The file window's command line where it differs from the console's: "-exf"
// as the first word opens the exclusion list and closes the window, "-exf"
// anywhere else is misuse, "-?" ends the run instead of the program, and
// after "-x" both are patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "quarn/machine_log.h"
#include "command_line_options.h"
#include "defrag_job.h"
#include "file_window_command_line.h"
#include "file_window_texts.h"
#include "settings.h"
#include "test_machine.h"

namespace {

struct Parsed {
  INT32 answer = -1;
  int32_t stop = 0;
  std::vector<std::u16string> paths;
  std::vector<std::u16string> patterns;
};

std::vector<std::u16string> TextsOf(const PatternList* list) {
  std::vector<std::u16string> texts;
  for (; list != nullptr; list = list->next)
    if (list->text != nullptr) texts.emplace_back(list->text);
  return texts;
}

// Parses the words (after the program's name) with the file window's parser,
// or with the console's vocabulary (the engine's parser without the file
// window's words) when console is true.
Parsed Parse(const std::vector<std::u16string>& after, bool console) {
  std::vector<std::u16string> words = {u"QuarnFD"};
  words.insert(words.end(), after.begin(), after.end());
  DefragJob* job = new DefragJob();
  InitJob(job, 1);
  PatternList* head = NewPatternList();
  Parsed parsed;
  if (console) {
    // The console's "-?" ends its process; here it answers 0 as misuse would.
    static const CommandLineDialect kConsoleWords = {[](DefragJob*) { return 0; }, nullptr};
    std::vector<const WCHAR*> pointers;
    for (const std::u16string& word : words) pointers.push_back(word.c_str());
    parsed.answer = ParseCommandWords(static_cast<INT32>(pointers.size()), pointers.data(), head, job,
                                      &kConsoleWords);
  } else {
    parsed.answer = ParseCommandLine(words, head, job);
  }
  parsed.stop = job->stop.load();
  parsed.paths = TextsOf(head);
  parsed.patterns = TextsOf(job->excludeList);
  FreePathList(head);
  ReleaseJobData(job, 1);
  delete job;
  return parsed;
}

class FileWindowCommandLine : public ::testing::Test {
 protected:
  void SetUp() override { WriteSetting(u"", u"Path", u"Q:\\"); }
  quarn_test::TestMachine machine_{"[drives]\nQ: = install/\n\n[shell]\nopen = record\n"};
};

TEST_F(FileWindowCommandLine, DiffersFromTheConsoleOnlyInItsTwoWords) {
  struct Case {
    std::vector<std::u16string> words;
    INT32 answer;
    int32_t stop;
    std::vector<std::u16string> paths;
    std::vector<std::u16string> patterns;
    INT32 consoleAnswer;
    std::vector<std::u16string> consolePaths;
  };
  const Case cases[] = {
      // The first word: the list opens, the window closes, nothing runs.
      {{u"-exf"}, 0, -1, {}, {}, 1, {u"-exf"}},
      {{u"-exf", u"C:\\"}, 0, -1, {}, {}, 1, {u"-exf", u"C:\\"}},
      // Anywhere else it is misuse; the paths before it stay.
      {{u"C:\\", u"-exf"}, 0, 0, {u"C:\\"}, {}, 1, {u"C:\\", u"-exf"}},
      // In exclusion mode it is misuse for both.
      {{u"C:\\", u"-x", u"-exf"}, 0, 0, {u"C:\\"}, {}, 0, {u"C:\\"}},
      // "-?" ends the run with stop 1 and no path.
      {{u"-?"}, 0, 1, {}, {}, 0, {}},
      {{u"C:\\", u"-?", u"D:\\"}, 0, 1, {u"C:\\"}, {}, 0, {u"C:\\"}},
      // After "-x" it is a pattern and the path runs.
      {{u"C:\\", u"-x", u"-?"}, 1, 0, {u"C:\\"}, {u"-?"}, 1, {u"C:\\"}},
      // The rest is the console's vocabulary.
      {{u"C:\\docs", u"-fg", u"-ml2"}, 1, 0, {u"C:\\docs"}, {}, 1, {u"C:\\docs"}},
      {{u"-EXF"}, 1, 0, {u"-EXF"}, {}, 1, {u"-EXF"}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::u16string& word : c.words) name += std::string(word.begin(), word.end()) + " ";
    SCOPED_TRACE(name);
    const Parsed window = Parse(c.words, false);
    EXPECT_EQ(window.answer, c.answer);
    EXPECT_EQ(window.stop, c.stop);
    EXPECT_EQ(window.paths, c.paths);
    EXPECT_EQ(window.patterns, c.patterns);
    const Parsed console = Parse(c.words, true);
    EXPECT_EQ(console.answer, c.consoleAnswer);
    EXPECT_EQ(console.paths, c.consolePaths);
  }
}

TEST_F(FileWindowCommandLine, EditingTheExclusionListOpensItInNotepad) {
  Parse({u"-exf"}, false);
  const std::vector<quarn::MachineLogRecord> shell = quarn::ReadMachineLog("shell");
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].Field("verb"), "Open");
  EXPECT_EQ(shell[0].Field("file"), "notepad.exe");
  // Path ends in a backslash: the file name follows it without a second one.
  EXPECT_EQ(shell[0].Field("parameters"), "Q:\\exclude.txt");
  EXPECT_EQ(shell[0].Field("show"), "5");
  // Notepad is stood in for by the desktop's editor of the list itself.
  EXPECT_EQ(shell[0].Field("opens"), (machine_.dir() / "install" / "exclude.txt").string());

  Parse({u"C:\\", u"-exf"}, false);
  EXPECT_EQ(quarn::ReadMachineLog("shell").size(), 1u) << "misuse opens nothing";
}

TEST(FileWindowUsage, IsTheConsolesWithThisProgramsNameAndTheEditWord) {
  const std::u16string usage = FileWindowUsageText();
  EXPECT_EQ(usage.rfind(u"quarnfd [paths] [-ao] [-fg] [-os] [-lp] [-dfs] [-dod] [-xsl] [size] [-xsh] [size] [-x] [epaths]", 0), 0u);
  EXPECT_EQ(usage.find(u"quarndc"), std::u16string::npos);
  const size_t xf = usage.find(u"\n\n -xf   - ");
  const size_t exf = usage.find(u"\n\n -exf  - ");
  const size_t xsl = usage.find(u"\n\n -xsl  - ");
  ASSERT_NE(exf, std::u16string::npos);
  EXPECT_LT(xf, exf);
  EXPECT_LT(exf, xsl);
  EXPECT_NE(usage.find(u"\n\n Eg    - quarnfd c:\\ d:\\home f:\\docs e:\\ -fg -os -lp -x *.mp?"),
            std::u16string::npos);
  EXPECT_LT(usage.size(), 8192u);
}

}  // namespace
