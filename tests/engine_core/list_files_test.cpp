// The list files of the install folder: UTF-16LE with a byte-order mark and
// CR LF, read entry by entry; the list options of the command line.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "command_line_options.h"
#include "job_heap.h"
#include "list_files.h"
#include "registry_names.h"
#include "settings.h"
#include "test_machine.h"

namespace {

using Texts = std::vector<std::u16string>;

// The bytes of a UTF-16LE list file: the byte-order mark, then each unit.
std::string Utf16File(const std::u16string& text) {
  // The little-endian byte-order mark comes first, then each UTF-16 unit low byte first; a
  // character outside the basic plane, such as the one in the first test, goes out as its two
  // surrogate units in order.
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

class ListFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears every field of the job before each test, so the stop flag and the job's lists start
    // cleared whatever the previous test left.
    std::memset(static_cast<void*>(&job_), 0, sizeof(job_));
    // Q: names the machine's install folder, the same folder InstallFile builds host paths into;
    // this value has no trailing backslash, and a later test covers the form with one.
    WriteSetting(kSubkeyNone, kValueInstallPath, u"Q:");
  }
  // Releases the job heap after each test, so lists built by one test do not outlive it.
  void TearDown() override { DestroyJobHeap(); }

  std::filesystem::path InstallFile(const char* name) const {
    return machine_.dir() / "install" / name;
  }
  void WriteBytes(const char* name, const std::string& bytes) const {
    // Binary mode keeps the bytes exactly as given, with no line-end translation, and replaces any
    // earlier file of that name.
    std::ofstream(InstallFile(name), std::ios::binary) << bytes;
  }
  // Writes through the layer's UTF-16LE text mode, as the main window does.
  void WriteText(const WCHAR* mode, const std::u16string& text) const {
    // Opens through the drive letter rather than the host path, so the write goes through the same
    // mapping the readers use.
    FILE* file = _wfopen(u"Q:\\exclude.txt", mode);
    ASSERT_NE(file, nullptr);
    ASSERT_GE(fputws(text.c_str(), file), 0);
    fclose(file);
  }

  Texts ReadExclude() {
    // A fresh list is one node without text; the reader appends to it, so a list that reads
    // nothing still shows that single node.
    PatternList* list = NewPatternList();
    ReadExcludeList(list, &job_);
    return Entries(list);
  }
  static Texts Entries(const PatternList* list) {
    Texts out;
    for (; list != nullptr; list = list->next) {
      out.push_back(list->text != nullptr ? std::u16string(list->text) : u"<no text>");
    }
    return out;
  }

  quarn_test::TestMachine machine_;
  DefragJob job_;
};

TEST_F(ListFileTest, EntriesOfAFileWrittenByHand) {
  WriteBytes("exclude.txt", Utf16File(u"*.tmp\r\nD:\\Temp\\*\r\n\r\nD:\\Donn\u00e9es\\\U0001F600.iso"));
  // The empty line between entries gives an empty entry, and the surrogate pair passes through
  // unchanged.
  EXPECT_EQ(ReadExclude(), (Texts{u"*.tmp", u"D:\\Temp\\*", u"", u"D:\\Donn\u00e9es\\\U0001F600.iso"}));
}

TEST_F(ListFileTest, InstallFolderWithItsTrailingBackslash) {
  WriteSetting(kSubkeyNone, kValueInstallPath, u"Q:\\");
  WriteBytes("exclude.txt", Utf16File(u"*.tmp"));
  EXPECT_EQ(ReadExclude(), (Texts{u"*.tmp"}));
}

TEST_F(ListFileTest, LineEndAtTheEndGivesAFinalEmptyEntry) {
  WriteBytes("exclude.txt", Utf16File(u"a\r\nb\r\n"));
  // A line end at the very end yields one more empty entry, and a file holding only the byte-order
  // mark yields one empty entry rather than none.
  EXPECT_EQ(ReadExclude(), (Texts{u"a", u"b", u""}));
  WriteBytes("exclude.txt", Utf16File(u""));
  EXPECT_EQ(ReadExclude(), (Texts{u""}));
}

// The rewrite joins the entries by line ends; adding writes a line end and
// the entry, so a file started by adding begins with an empty entry.
TEST_F(ListFileTest, RewrittenAndAddedFilesReadBackByteForByte) {
  // The text mode writes the byte-order mark and turns each "\n" into CR LF, which is why the
  // bytes match the hand-built file.
  WriteText(u"w, ccs=UTF-16LE", u"one\ntwo\nthree");
  EXPECT_EQ(quarn_test::ReadWholeFile(InstallFile("exclude.txt")),
            Utf16File(u"one\r\ntwo\r\nthree"));
  EXPECT_EQ(ReadExclude(), (Texts{u"one", u"two", u"three"}));

  std::filesystem::remove(InstallFile("exclude.txt"));
  for (const char16_t* entry : {u"one", u"two", u"three"}) {
    // Append mode adds no second byte-order mark; each write starts with its own line end, hence
    // the leading empty entry.
    WriteText(u"a,ccs=UTF-16LE", std::u16string(u"\n") + entry);
  }
  EXPECT_EQ(quarn_test::ReadWholeFile(InstallFile("exclude.txt")),
            Utf16File(u"\r\none\r\ntwo\r\nthree"));
  EXPECT_EQ(ReadExclude(), (Texts{u"", u"one", u"two", u"three"}));
}

TEST_F(ListFileTest, LongLineIsCutAndTheNextLineStartsAnEntry) {
  // 40000 units is more than one entry holds: only the first kListLineChars units are kept and the
  // rest of that line produces no further entry.
  std::u16string longLine(40000, u'x');
  WriteBytes("exclude.txt", Utf16File(longLine + u"\r\nnext"));
  Texts entries = ReadExclude();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], std::u16string(kListLineChars, u'x'));
  EXPECT_EQ(entries[1], u"next");
}

TEST_F(ListFileTest, MissingFileLeavesTheListUnchanged) {
  // With no exclude.txt, and again with an empty install path, nothing is appended and the list
  // stays a single textless node.
  EXPECT_EQ(ReadExclude(), (Texts{u"<no text>"}));
  WriteSetting(kSubkeyNone, kValueInstallPath, u"");
  EXPECT_EQ(ReadExclude(), (Texts{u"<no text>"}));
}

TEST_F(ListFileTest, StopFlagEndsTheReading) {
  WriteBytes("exclude.txt", Utf16File(u"a\r\nb"));
  // A stop flag set before the call makes the reader return without taking any entry.
  job_.stop.store(1);
  EXPECT_EQ(ReadExclude(), (Texts{u"<no text>"}));
}

TEST_F(ListFileTest, DeleteListComesFromDeleteTxt) {
  WriteBytes("delete.txt", Utf16File(u"*.bak\r\n*.old"));
  PatternList* list = NewPatternList();
  ReadDeleteList(list, &job_);
  EXPECT_EQ(Entries(list), (Texts{u"*.bak", u"*.old"}));
}

TEST_F(ListFileTest, ListOptionsOfTheCommandLine) {
  WriteBytes("exclude.txt", Utf16File(u"*.iso"));
  WriteBytes("delete.txt", Utf16File(u"*.tmp"));
  const CommandLineDialect dialect = {nullptr, nullptr};
  PatternList* paths = NewPatternList();
  // Six words: the program name, one path, "-del", "-xsh" with its argument 5, and "-xf".
  const WCHAR* words[] = {u"QuarnDC", u"c:\\", u"-del", u"-xsh", u"5", u"-xf"};
  EXPECT_EQ(ParseCommandWords(6, words, paths, &job_, &dialect), 1);
  // The head node stays without text and the path is appended after it, while "-del" and "-xf"
  // filled the job's lists from the two files.
  EXPECT_EQ(Entries(paths), (Texts{u"<no text>", u"c:\\"}));
  EXPECT_EQ(Entries(job_.excludeList), (Texts{u"*.iso"}));
  EXPECT_EQ(Entries(job_.deleteList), (Texts{u"*.tmp"}));

  // "-xf" after a size and no path answers 1; the caller finds no path.
  PatternList* none = NewPatternList();
  const WCHAR* sizeOnly[] = {u"QuarnDC", u"-xsl", u"5", u"-xf"};
  // The answer is still 1 here, so only the empty path list tells the caller that no path was
  // given.
  EXPECT_EQ(ParseCommandWords(4, sizeOnly, none, &job_, &dialect), 1);
  EXPECT_EQ(none->next, nullptr);
}

}  // namespace
