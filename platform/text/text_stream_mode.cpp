// The mode strings of _wfopen: access letter, flags and the coded character set.

#include "text/text_stream.h"
#include "win/text.h"

namespace quarn {

namespace {

// Skips spaces only; a tab or other white space is left in place, ends the mode and so makes the
// parse fail.
void SkipBlanks(std::u16string_view text, size_t& pos) {
  while (pos < text.size() && text[pos] == u' ') ++pos;
}

// Folds with the "C" locale towlower, so only ASCII letters match case-blind: "utf-16le" and
// "Unicode" are accepted.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (towlower(a[i]) != towlower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool ParseStreamMode(std::u16string_view mode, StreamMode& parsed) {
  // Every parse starts from a default StreamMode, so nothing of an earlier call survives in
  // parsed.
  parsed = StreamMode{};
  size_t pos = 0;
  SkipBlanks(mode, pos);
  if (pos >= mode.size()) return false;
  switch (mode[pos++]) {
    case u'r':
      parsed.read = true;
      break;
    case u'w':
      parsed.write = parsed.create = parsed.truncate = true;
      break;
    case u'a':
      parsed.write = parsed.create = parsed.append = true;
      break;
    default:
      return false;
  }
  bool plus = false, binary = false, text = false;
  for (; pos < mode.size(); ++pos) {
    // Each of "+", "b" and "t" may appear once, in any order; a repeat such as "rbb" fails, and
    // any other character ends the flag run.
    bool* flag = mode[pos] == u'+' ? &plus : mode[pos] == u'b' ? &binary : mode[pos] == u't' ? &text : nullptr;
    if (flag == nullptr) break;
    if (*flag) return false;
    *flag = true;
  }
  if (binary && text) return false;
  if (plus) parsed.read = parsed.write = true;
  parsed.coding = binary ? StreamCoding::kBinary : StreamCoding::kNarrowText;
  SkipBlanks(mode, pos);
  if (pos < mode.size() && mode[pos] == u',') {
    ++pos;
    SkipBlanks(mode, pos);
    if (mode.substr(pos, 3) != u"ccs") return false;
    pos += 3;
    SkipBlanks(mode, pos);
    if (pos >= mode.size() || mode[pos] != u'=') return false;
    ++pos;
    SkipBlanks(mode, pos);
    size_t end = pos;
    while (end < mode.size() && mode[end] != u' ') ++end;
    const std::u16string_view coding = mode.substr(pos, end - pos);
    // The name runs to the next space or the end; with "ccs=UTF-16LE x" the leftover "x" fails the
    // final check.
    if (binary || !(EqualsNoCase(coding, u"UTF-16LE") || EqualsNoCase(coding, u"UNICODE"))) {
      return false;
    }
    parsed.coding = StreamCoding::kUtf16Le;
    pos = end;
    SkipBlanks(mode, pos);
  }
  // Anything left over fails: "rw" reads "r", stops the flags at "w", and pos 1 is not the size 2.
  return pos == mode.size();
}

}  // namespace quarn
