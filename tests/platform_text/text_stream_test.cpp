// Wide text on streams: the UTF-16LE coding with its byte-order mark and CR LF,
// binary streams, UTF-8 on ordinary streams, and the mode strings.
#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "text/text_stream.h"

namespace {

// A device over a string that the test keeps, so it can look at the bytes
// after the stream is closed.
class MemoryDevice : public quarn::ByteDevice {
 public:
  explicit MemoryDevice(std::shared_ptr<std::string> bytes) : bytes_(std::move(bytes)) {}
  ssize_t Read(char* buffer, size_t size) override {
    const size_t n = std::min(size, bytes_->size() - std::min(position_, bytes_->size()));
    bytes_->copy(buffer, n, position_);
    position_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t Write(const char* buffer, size_t size) override {
    if (bytes_->size() < position_ + size) bytes_->resize(position_ + size);
    bytes_->replace(position_, size, buffer, size);
    position_ += size;
    return static_cast<ssize_t>(size);
  }
  bool Seek(int64_t offset, int whence, int64_t& position) override {
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(position_)
                                                                     : static_cast<int64_t>(bytes_->size());
    if (base + offset < 0) return false;
    position_ = static_cast<size_t>(base + offset);
    position = base + offset;
    return true;
  }
  bool Close() override { return true; }

 private:
  std::shared_ptr<std::string> bytes_;
  size_t position_ = 0;
};

FILE* Open(const std::shared_ptr<std::string>& bytes, const char16_t* mode) {
  quarn::StreamMode parsed;
  EXPECT_TRUE(quarn::ParseStreamMode(mode, parsed));
  return quarn::OpenDeviceStream(std::make_unique<MemoryDevice>(bytes), parsed);
}

// Prints as the HTML report does, through vfwprintf; answers its answer.
int Print(FILE* stream, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vfwprintf(stream, format, args);
  va_end(args);
  return result;
}

std::u16string ReadAll(FILE* stream) {
  std::u16string text;
  for (wint_t c; (c = _fgetwc_nolock(stream)) != WEOF;) text.push_back(static_cast<WCHAR>(c));
  return text;
}

TEST(TextStream, Utf16WriteThenAppendThenRead) {
  auto bytes = std::make_shared<std::string>();
  FILE* out = Open(bytes, u"w, ccs=UTF-16LE");
  ASSERT_NE(out, nullptr);
  EXPECT_GE(Print(out, u"%s\n%I64u", u"a\u00E9", 5ull), 0);
  EXPECT_EQ(std::fclose(out), 0);
  EXPECT_EQ(*bytes, std::string("\xFF\xFE" "a\0\xE9\0\r\0\n\0" "5\0", 12));

  // Appending to a file that has text adds no second mark.
  FILE* add = Open(bytes, u"a,ccs=UTF-16LE");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(fputws(u"\nx", add), 0);
  std::fclose(add);
  EXPECT_EQ(bytes->size(), 12u + 6u);

  FILE* in = Open(bytes, u"r, ccs=UTF-16LE");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAll(in), u"a\u00E9\n5\nx");
  std::fclose(in);
}

TEST(TextStream, AppendCreatesWithMarkAndEmptyFirstLine) {
  auto bytes = std::make_shared<std::string>();
  FILE* add = Open(bytes, u"a, ccs=UTF-16LE");
  ASSERT_NE(add, nullptr);
  Print(add, u"\n%s", u"*.tmp");
  std::fclose(add);
  FILE* in = Open(bytes, u"r, ccs=UTF-16LE");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAll(in), u"\n*.tmp");
  std::fclose(in);
}

TEST(TextStream, ReadingKeepsLoneCarriageReturnsAndNoMark) {
  // No mark: read as UTF-16LE from the first byte. A CR not followed by LF
  // stays; CR at the very end stays; a lone last byte is the end.
  auto bytes = std::make_shared<std::string>(std::string("a\0\r\0b\0\r\0\n\0\r\0z", 13));
  FILE* in = Open(bytes, u"r,ccs=UTF-16LE");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAll(in), u"a\rb\n\r");
  EXPECT_EQ(_fgetwc_nolock(in), WEOF);
  std::fclose(in);
}

TEST(TextStream, BinaryStreamsMoveUnitsUnchanged) {
  auto bytes = std::make_shared<std::string>();
  FILE* out = Open(bytes, u"wb");
  fputws(u"\uFEFFa\n", out);
  fputws(u"\r", out);
  std::fclose(out);
  EXPECT_EQ(*bytes, std::string("\xFF\xFE" "a\0\n\0\r\0", 8));
  FILE* in = Open(bytes, u"rb");
  EXPECT_EQ(ReadAll(in), u"\uFEFFa\n\r");  // the mark is data in a binary stream
  std::fclose(in);

  // Narrow "r" hands the bytes over as they are, for fread.
  FILE* raw = Open(bytes, u"r");
  char first[2];
  EXPECT_EQ(std::fread(first, 1, 2, raw), 2u);
  EXPECT_EQ(first[0], '\xFF');
  std::fclose(raw);
}

TEST(TextStream, OrdinaryStreamsGetUtf8) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Print(file, u"%s=%d\n", u"\u00E9", 1), 4);
  std::rewind(file);
  char text[16] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, file), 5u);
  EXPECT_STREQ(text, "\xC3\xA9=1\n");
  std::rewind(file);
  EXPECT_EQ(_fgetwc_nolock(file), u'\u00E9');
  std::fclose(file);
}

TEST(TextStream, ModeStrings) {
  struct Case {
    const char16_t* mode;
    bool valid;
    bool read = false, write = false, append = false, truncate = false;
    quarn::StreamCoding coding = quarn::StreamCoding::kNarrowText;
  };
  using quarn::StreamCoding;
  const Case cases[] = {
      {u"r, ccs=UTF-16LE", true, true, false, false, false, StreamCoding::kUtf16Le},
      {u"w, ccs=UTF-16LE", true, false, true, false, true, StreamCoding::kUtf16Le},
      {u"a, ccs=UTF-16LE", true, false, true, true, false, StreamCoding::kUtf16Le},
      {u"a,ccs=UTF-16LE", true, false, true, true, false, StreamCoding::kUtf16Le},
      {u"rt,ccs=UNICODE", true, true, false, false, false, StreamCoding::kUtf16Le},
      {u"rb", true, true, false, false, false, StreamCoding::kBinary},
      {u"wb", true, false, true, false, true, StreamCoding::kBinary},
      {u"r+b", true, true, true, false, false, StreamCoding::kBinary},
      {u"r", true, true, false, false, false, StreamCoding::kNarrowText},
      {u"", false},
      {u"x", false},
      {u"rb, ccs=UTF-16LE", false},
      {u"r, ccs=UTF-8", false},
      {u"r, ccs", false},
      {u"rbb", false},
      {u"r junk", false},
  };
  for (const Case& c : cases) {
    quarn::StreamMode parsed;
    const std::string label(c.mode, c.mode + std::char_traits<char16_t>::length(c.mode));
    ASSERT_EQ(quarn::ParseStreamMode(c.mode, parsed), c.valid) << label;
    if (!c.valid) continue;
    EXPECT_EQ(parsed.read, c.read) << label;
    EXPECT_EQ(parsed.write, c.write) << label;
    EXPECT_EQ(parsed.append, c.append) << label;
    EXPECT_EQ(parsed.truncate, c.truncate) << label;
    EXPECT_EQ(parsed.coding, c.coding) << label;
  }
}

}  // namespace
