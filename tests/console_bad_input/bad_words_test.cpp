// QuarnDC given words it cannot use and paths it cannot open: each gets its
// message, the exit code stays 0, no path after a bad one is processed, and
// the volume keeps every byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bad_input_machine.h"

namespace quarn_test {
namespace {

// Every run prints this banner first, and each case's expected text is compared with what follows
// it.
constexpr char kBanner[] = "\nQuarn Defrag Console Program";
constexpr char kInvalid[] = "\n\nInvalid Arguments\n";
constexpr char kNotFound[] =
    "\n\nEither invalid syntax or file not found or inaccessible. Please refer help.\nExiting...\n";

struct WordsCase {
  const char* what;
  std::vector<std::string> words;
  std::string expected;  // everything printed after the banner
};

class BadWordsTest : public BadInputMachine {
 protected:
  // One digest is taken before all the cases and one after them, so a changed volume fails the
  // list as a whole.
  void ExpectAnswers(const std::vector<WordsCase>& cases) {
    const std::string before = FileDigest(image_);
    for (const WordsCase& c : cases) {
      const ConsoleOutcome run = QuarnDc(c.words);
      // Even a refused command line must exit with 0.
      EXPECT_EQ(run.exitCode, 0) << c.what;
      EXPECT_EQ(run.output, kBanner + c.expected) << c.what;
    }
    EXPECT_EQ(FileDigest(image_), before) << "a refused command line changed the volume";
  }
};

TEST_F(BadWordsTest, MisusedOptionsAreInvalidArguments) {
  // Each word list must give only the invalid-arguments message.
  ExpectAnswers({
      {"an option after -x", {"C:\\", "-x", "*.tmp", "-fg"}, kInvalid},
      {"-del after -x", {"C:\\", "-x", "-del"}, kInvalid},
      {"-xf as the first word", {"-xf"}, kInvalid},
      {"-xf before another word", {"C:\\", "-xf", "-ao"}, kInvalid},
      {"a negative size", {"C:\\", "-xsl", "-5", "-ao"}, kInvalid},
      {"an empty word and nothing else", {""}, kInvalid},
      {"a boot-time request without a path", {"-s1"}, kInvalid},
      {"a size option that swallows the only path", {"-xsh", "C:\\"}, kInvalid},
  });
}

TEST_F(BadWordsTest, WordsThatAreNoPathsEndTheRun) {
  // These words are taken as paths rather than options, so they get the not-found message; for
  // example, an upper-case option is read as a path.
  ExpectAnswers({
      {"an option in upper case", {"-FG", "C:\\"}, kNotFound},
      {"a single blank", {" ", "C:\\"}, kNotFound},
      {"blanks only", {"   ", "-ao"}, kNotFound},
      {"a wildcard", {"C:\\Fragmented\\*", "-ao"}, kNotFound},
      {"a forbidden character", {"C:\\a<b", "-ao"}, kNotFound},
      {"a stream part that names no stream", {"C:\\Data:", "-ao"}, kNotFound},
  });
}

TEST_F(BadWordsTest, PathsThatCannotBeOpenedEndTheRun) {
  // With D:'s image removed, the letter is still mapped but opens nothing.
  std::filesystem::remove(DriveImage('D'));
  // At 33000 characters, this path is longer than the 32767-character limit on Windows wide paths.
  const std::string tooLong = "C:\\" + std::string(33000, 'a');
  ExpectAnswers({
      {"a folder that does not exist", {"C:\\no\\such\\folder", "-ao"}, kNotFound},
      {"a file taken for a folder", {"C:\\Fragmented\\frag00000.dat\\inner", "-ao"}, kNotFound},
      {"a drive letter with no drive", {"Z:\\", "-ao"}, kNotFound},
      {"a drive whose image is missing", {"D:\\", "-ao"}, kNotFound},
      {"a network path", {"\\\\server\\share", "-ao"}, kNotFound},
      {"a path longer than any path", {tooLong, "-ao"}, kNotFound},
      {"a name longer than any name", {"C:\\" + std::string(300, 'n'), "-ao"}, kNotFound},
      {"a bad first path keeps a good second one out", {"Z:\\", "C:\\", "-ao"}, kNotFound},
  });
}

}  // namespace
}  // namespace quarn_test
