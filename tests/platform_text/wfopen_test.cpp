// _wfopen on a drive of the machine: the UTF-16LE text mode end to end, the
// bytes on disk, binary reading, and the errors of a failed open.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_machine.h"

namespace {

// Prints as the HTML report does, through vfwprintf; answers its answer.
int Print(FILE* stream, const WCHAR* format, ...) {
  // vfwprintf takes a va_list, so this variadic wrapper collects the arguments and hands back its
  // answer unchanged.
  va_list args;
  va_start(args, format);
  const int result = vfwprintf(stream, format, args);
  va_end(args);
  return result;
}

// Every unit left in the stream, read as the engine reads its list files.
std::u16string ReadAll(FILE* stream) {
  std::u16string text;
  // _fgetwc_nolock answers WEOF at the end. Every other unit is kept, so in text mode the CR of
  // each CR LF never reaches the string.
  for (wint_t c; (c = _fgetwc_nolock(stream)) != WEOF;) text.push_back(static_cast<WCHAR>(c));
  return text;
}

TEST(Wfopen, TextModeOnAFolderDrive) {
  // Q: resolves to the install folder of this machine's directory, as the path read back below
  // shows.
  quarn_test::TestMachine machine;
  FILE* out = _wfopen(u"Q:\\exclude.txt", u"w, ccs=UTF-16LE");
  ASSERT_NE(out, nullptr) << GetLastError();
  EXPECT_GE(Print(out, u"%s\n%s", u"C:\\temp\\*", u"*.b\u00E4k"), 0);
  EXPECT_EQ(std::fclose(out), 0);
  // Appending to a file that already has text adds no second byte-order mark; the expected bytes
  // hold a single FEFF.
  FILE* add = _wfopen(u"Q:\\exclude.txt", u"a,ccs=UTF-16LE");
  ASSERT_NE(add, nullptr);
  fputws(u"\nlast", add);
  std::fclose(add);

  const std::string bytes = quarn_test::ReadWholeFile(machine.dir() / "install" / "exclude.txt");
  const std::u16string expected_text = u"\uFEFFC:\\temp\\*\r\n*.b\u00E4k\r\nlast";
  // Each unit is two bytes, so the file must be exactly twice the unit count. Every \n written
  // became \r\n on disk.
  ASSERT_EQ(bytes.size(), expected_text.size() * 2);
  for (size_t i = 0; i < expected_text.size(); ++i) {
    // Low byte first, then high byte, so the mark FEFF is stored as FF FE.
    EXPECT_EQ(static_cast<unsigned char>(bytes[2 * i]), expected_text[i] & 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[2 * i + 1]), expected_text[i] >> 8);
  }

  FILE* in = _wfopen(u"Q:\\exclude.txt", u"r, ccs=UTF-16LE");
  ASSERT_NE(in, nullptr);
  const std::u16string text = ReadAll(in);
  std::fclose(in);
  // Reading back in text mode drops the mark and turns every CR LF into LF.
  EXPECT_EQ(text, u"C:\\temp\\*\n*.b\u00E4k\nlast");

  // Read as bytes, the mark and the CR LF pairs are there.
  FILE* raw = _wfopen(u"Q:\\exclude.txt", u"rb");
  ASSERT_NE(raw, nullptr);
  unsigned char head[4];
  ASSERT_EQ(std::fread(head, 1, 4, raw), 4u);
  EXPECT_EQ(head[0], 0xFF);
  EXPECT_EQ(head[1], 0xFE);
  std::fclose(raw);
}

TEST(Wfopen, AppendCreatesAMissingFileWithItsMark) {
  quarn_test::TestMachine machine;
  // Appending to a missing file creates it and writes the mark first.
  FILE* add = _wfopen(u"Q:\\delete.txt", u"a, ccs=UTF-16LE");
  ASSERT_NE(add, nullptr);
  Print(add, u"\n%s", u"*.tmp");
  std::fclose(add);
  // 16 bytes in all: 2 for the mark, 4 for the CR LF from the leading \n, and 10 for the five
  // units of "*.tmp".
  EXPECT_EQ(quarn_test::ReadWholeFile(machine.dir() / "install" / "delete.txt"),
            std::string("\xFF\xFE\r\0\n\0*\0.\0t\0m\0p\0", 16));
}

TEST(Wfopen, TextModeOnAnNtfsDrive) {
  // C: is backed by an image file, which has to be created and formatted before any path on C: can
  // be opened.
  quarn_test::TestMachine machine("[drives]\nC: = images/c.img\n");
  const std::filesystem::path image = machine.dir() / "images" / "c.img";
  { std::ofstream(image, std::ios::binary | std::ios::trunc); }
  // 16u << 20 is 16 × 1,048,576 bytes, the size given to the empty image before formatting.
  std::filesystem::resize_file(image, 16u << 20);
  const std::string command = "mkntfs -F -q -f -c 4096 '" + image.string() + "' >/dev/null 2>&1";
  // A nonzero exit from mkntfs stops the test, and the command is printed with the failure.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // The folder chain must exist before a file can be created inside it.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows\\prefetch", nullptr));

  FILE* out = _wfopen(u"C:\\Windows\\prefetch\\layout.ini", u"w, ccs=UTF-16LE");
  ASSERT_NE(out, nullptr) << GetLastError();
  fputws(u"[OptimalLayoutFile]\nC:\\WINDOWS\\system32\\ntdll.dll\n", out);
  ASSERT_EQ(std::fclose(out), 0);

  // The engine reads it with "r", two bytes at a time.
  FILE* raw = _wfopen(u"C:\\Windows\\prefetch\\layout.ini", u"r");
  ASSERT_NE(raw, nullptr);
  std::u16string units;
  // Narrow "r" passes the bytes through unchanged, so each pair is rebuilt low byte first into one
  // unit. The mark and the CR LF pairs then show up as data.
  for (unsigned char pair[2]; std::fread(pair, 1, 2, raw) == 2;) {
    units.push_back(static_cast<char16_t>(pair[0] | (pair[1] << 8)));
  }
  std::fclose(raw);
  EXPECT_EQ(units, u"\uFEFF[OptimalLayoutFile]\r\nC:\\WINDOWS\\system32\\ntdll.dll\r\n");

  FILE* in = _wfopen(u"C:\\Windows\\prefetch\\layout.ini", u"r, ccs=UTF-16LE");
  ASSERT_NE(in, nullptr);
  // The same file read in text mode loses its mark and its CRs.
  EXPECT_EQ(ReadAll(in), u"[OptimalLayoutFile]\nC:\\WINDOWS\\system32\\ntdll.dll\n");
  std::fclose(in);
}

TEST(Wfopen, FailedOpens) {
  quarn_test::TestMachine machine;
  errno = 0;
  // A missing file sets both the C errno and the Windows last-error code.
  EXPECT_EQ(_wfopen(u"Q:\\missing.txt", u"r, ccs=UTF-16LE"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  errno = 0;
  // "rw" is not a valid mode and fails with EINVAL.
  EXPECT_EQ(_wfopen(u"Q:\\x.txt", u"rw"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  // Binary mode combined with a ccs= coding is refused.
  EXPECT_EQ(_wfopen(u"Q:\\x.txt", u"wb, ccs=UTF-16LE"), nullptr);
}

}  // namespace
