// Empty, missing and damaged exclude.txt and delete.txt: the run goes on as
// without a list, nothing is excluded, and above all nothing is deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bad_input_machine.h"

namespace quarn_test {
namespace {

// UTF-16LE bytes of ASCII text.
std::string Utf16(const std::string& text) {
  std::string bytes;
  for (char c : text) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

const std::string kMark = "\xFF\xFE";

struct ListCase {
  const char* what;
  bool exists;        // false: the file is not there at all
  std::string bytes;  // the file's content
};

// Bytes of pseudo-random noise, the same every time.
std::string Noise(size_t n) {
  std::string bytes(n, '\0');
  uint32_t state = 0x9E3779B9u;
  for (char& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

const std::vector<ListCase>& DamagedLists() {
  static const std::vector<ListCase> cases = {
      {"no list file", false, ""},
      {"an empty file", true, ""},
      {"a byte-order mark alone", true, kMark},
      {"a mark and half a character", true, kMark + "*"},
      {"UTF-8 text without a mark", true, "*\r\n*.dat\r\n"},
      {"UTF-8 text with its mark", true, "\xEF\xBB\xBF*.dat\r\n"},
      {"unpaired surrogates", true, kMark + "\x00\xD8\x00\xDC\x00\xD8" + Utf16("\r\n")},
      {"a line of 40000 characters", true, kMark + Utf16(std::string(40000, 'x'))},
      {"noise", true, Noise(5000)},
      // A zeroed block inside a line: what stands before the zeros would
      // match every file of the folder.
      {"a pattern whose end was zeroed", true,
       kMark + Utf16("C:\\Fragmented\\*") + std::string(8, '\0') + Utf16("\r\nC:\\Data\\*") +
           std::string(6, '\0')},
      {"a NUL character alone", true, kMark + std::string(2, '\0')},
  };
  return cases;
}

class ListFilesTest : public BadInputMachine {
 protected:
  void TearDown() override {
    std::filesystem::remove_all(InstallFile("exclude.txt"));
    std::filesystem::remove_all(InstallFile("delete.txt"));
  }

  static void WriteList(const std::string& name, const ListCase& c) {
    std::filesystem::remove_all(InstallFile(name));
    if (!c.exists) return;
    std::ofstream out(InstallFile(name), std::ios::binary | std::ios::trunc);
    out << c.bytes;
  }

  // The report of C:\ with no list option, to hold each run against.
  static std::string PlainReport() {
    const ConsoleOutcome run = QuarnDc({"C:\\", "-ao"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("\n Total Excluded - 0\n"), std::string::npos) << run.output;
    return run.output;
  }
};

TEST_F(ListFilesTest, DamagedExcludeListExcludesNothing) {
  const std::string plain = PlainReport();
  for (const ListCase& c : DamagedLists()) {
    WriteList("exclude.txt", c);
    const ConsoleOutcome run = QuarnDc({"C:\\", "-ao", "-xf"});
    EXPECT_EQ(run.exitCode, 0) << c.what;
    EXPECT_EQ(run.output, plain) << c.what;
  }
  // The same reading of a sound list does exclude.
  WriteList("exclude.txt", {"a sound list", true, kMark + Utf16("x\r\nC:\\Fragmented\\*")});
  const ConsoleOutcome run = QuarnDc({"C:\\", "-ao", "-xf"});
  EXPECT_NE(run.output.find("\n Total Excluded - 7\n"), std::string::npos) << run.output;
}

TEST_F(ListFilesTest, DamagedDeleteListDeletesNothing) {
  const std::string plain = PlainReport();
  const std::string before = FileDigest(image_);
  for (const ListCase& c : DamagedLists()) {
    WriteList("delete.txt", c);
    const ConsoleOutcome run = QuarnDc({"C:\\", "-ao", "-del"});
    EXPECT_EQ(run.exitCode, 0) << c.what;
    EXPECT_EQ(run.output, plain) << c.what;
    EXPECT_EQ(FileDigest(image_), before) << c.what << " changed the volume";
    if (FileDigest(image_) != before) return;  // later rows would only repeat it
  }
}

TEST_F(ListFilesTest, ListFileThatIsAFolderIsNoList) {
  const std::string plain = PlainReport();
  const std::string before = FileDigest(image_);
  std::filesystem::create_directories(InstallFile("exclude.txt"));
  std::filesystem::create_directories(InstallFile("delete.txt"));
  const ConsoleOutcome run = QuarnDc({"C:\\", "-ao", "-del", "-xf"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, plain);
  EXPECT_EQ(FileDigest(image_), before);
}

}  // namespace
}  // namespace quarn_test
