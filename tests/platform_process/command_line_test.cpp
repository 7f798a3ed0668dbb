// The command line: Windows quoting that CommandLineToArgvW undoes exactly,
// the splitting rules on hand-written lines, and a real child process whose
// GetCommandLineW gives back the words it was started with.
#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "processes/command_line.h"
#include "quarn/utf16_convert.h"
#include "temp_dir.h"

extern char** environ;

namespace {

std::vector<std::u16string> Split(const std::u16string& line) {
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  EXPECT_NE(argv, nullptr);
  std::vector<std::u16string> words;
  if (argv == nullptr) return words;
  for (int i = 0; i < count; ++i) words.emplace_back(argv[i]);
  EXPECT_EQ(argv[count], nullptr);
  EXPECT_EQ(LocalFree(argv), nullptr);
  return words;
}

std::string Show(const std::vector<std::u16string>& words) {
  std::string text;
  for (const auto& word : words) text += "[" + quarn::Utf16ToUtf8(word) + "]";
  return text;
}

TEST(CommandLine, QuotingRoundTrips) {
  const std::vector<std::vector<std::u16string>> cases = {
      {u"/usr/bin/QuarnDC", u"-a", u"C:"},
      {u"/opt/quarn defrag/QuarnDC", u"C:\\Program Files\\x", u"-xf"},
      {u"prog", u""},                              // an empty word
      {u"prog", u"", u"", u"last"},
      {u"prog", u"say \"hi\""},                    // quotes inside
      {u"prog", u"\""},
      {u"prog", u"C:\\dir\\"},                     // trailing backslash, no blank
      {u"prog", u"C:\\my dir\\"},                  // trailing backslash, quoted
      {u"prog", u"a\\\\\"b"},                      // backslashes before a quote
      {u"prog", u"tab\there", u"line\nbreak"},
      {u"prog", u"\\\\server\\share", u"\\"},
      {u"prog", u"\u00E9t\u00E9", u"\U0001F600"},
      {u"prog", u"\"\"", u"\" \""},
  };
  for (const auto& words : cases) {
    EXPECT_EQ(Split(quarn::QuoteCommandLine(words)), words) << Show(words);
  }
}

TEST(CommandLine, SplittingRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> words;
  };
  const Case cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"prog   a\t\tb  ", {u"prog", u"a", u"b"}},
      {u"\"C:\\Program Files\\q.exe\" -a", {u"C:\\Program Files\\q.exe", u"-a"}},
      {u"C:\\dir\\q.exe\\ x", {u"C:\\dir\\q.exe\\", u"x"}},  // no escapes in the program
      {u"p \"a b\"c d", {u"p", u"a bc", u"d"}},
      {u"p a\\\\\\b", {u"p", u"a\\\\\\b"}},          // backslashes alone are literal
      {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},          // 2n backslashes: n, then a group
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},            // 2n+1: n and a quote
      {u"p \"\"", {u"p", u""}},
      {u"p \"a\"\"b\" c", {u"p", u"a\"b c"}},  // "" in a group: a quote, the group ends (the next quote opens another)
      {u"p \"unterminated group", {u"p", u"unterminated group"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.line), c.words) << quarn::Utf16ToUtf8(c.line);
  }

  // An empty line gives the executable; NULL for the count is refused.
  WCHAR exe[4096];
  const DWORD length = GetModuleFileNameW(nullptr, exe, 4096);
  EXPECT_EQ(Split(u""), std::vector<std::u16string>{std::u16string(exe, length)});
  SetLastError(0);
  EXPECT_EQ(CommandLineToArgvW(u"p", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Run as a child with QUARN_ARGS_OUT set: writes the words of its own
// command line, one per line in UTF-8, into that file.
TEST(CommandLineChild, WriteOwnWords) {
  const char* out = std::getenv("QUARN_ARGS_OUT");
  if (out == nullptr) GTEST_SKIP() << "runs only as the child of GetCommandLineGivesBackTheWords";
  std::ofstream file(out, std::ios::binary);
  const auto words = Split(GetCommandLineW());
  for (size_t i = 1; i < words.size(); ++i) file << quarn::Utf16ToUtf8(words[i]) << '\n';
}

TEST(CommandLine, GetCommandLineGivesBackTheWords) {
  quarn_test::TempDir dir;
  const std::string out = (dir.path() / "words.txt").string();
  const std::vector<std::string> words = {"--gtest_filter=CommandLineChild.*", "a b", "", "say \"x\"",
                                          "C:\\dir with space\\", "\xC3\xA9", "back\\\\slash"};
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = 0;
  std::vector<char*> argv = {self};
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const std::string variable = "QUARN_ARGS_OUT=" + out;
  std::vector<char*> env = {const_cast<char*>(variable.c_str())};
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(nullptr);
  pid_t child;
  ASSERT_EQ(posix_spawn(&child, self, nullptr, nullptr, argv.data(), env.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::ifstream file(out, std::ios::binary);
  std::vector<std::string> seen;
  for (std::string line; std::getline(file, line);) seen.push_back(line);
  EXPECT_EQ(seen, words);
}

}  // namespace
