// GetCommandLineW and CommandLineToArgvW: the Windows quoting of words.

#include "processes/command_line.h"

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "quarn/utf16_convert.h"
#include "win/errors.h"
#include "win/heap.h"
#include "win/process.h"

namespace quarn {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// A word after the first: bare when nothing in it needs quoting, else quoted,
// with the backslashes before a quote (or before the closing quote) doubled.
void AppendQuoted(std::u16string& line, const std::u16string& word) {
  // An empty word falls through to the quoted form and becomes "", so the split still yields an
  // empty word in its place.
  if (!word.empty() && word.find_first_of(u" \t\n\v\"") == std::u16string::npos) {
    line += word;
    return;
  }
  line.push_back(u'"');
  size_t backslashes = 0;
  for (const char16_t c : word) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: a\"b has one, so it is written "a\\\"b" (1*2+1
    // backslashes, then the quote).
    if (c == u'"') line.append(backslashes * 2 + 1, u'\\');
    else line.append(backslashes, u'\\');
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, u'\\');
  line.push_back(u'"');
}

}  // namespace

std::u16string QuoteCommandLine(const std::vector<std::u16string>& words) {
  std::u16string line;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i == 0) {
      std::u16string program;
      for (const char16_t c : words[0]) {
        if (c != u'"') program.push_back(c);
      }
      // The program word gets no backslash handling, since SplitCommandLine reads it literally up
      // to the next quote or blank; it is quoted only when empty or holding a blank or tab.
      const bool quote = program.empty() || program.find_first_of(u" \t") != std::u16string::npos;
      if (quote) line.push_back(u'"');
      line += program;
      if (quote) line.push_back(u'"');
    } else {
      line.push_back(u' ');
      AppendQuoted(line, words[i]);
    }
  }
  return line;
}

namespace {

// The words of /proc/self/cmdline, as UTF-16.
std::vector<std::u16string> ProcessWords() {
  std::string bytes;
  const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(got));
    close(fd);
  }
  std::vector<std::u16string> words;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    // A last word without a closing NUL is still taken whole.
    words.push_back(Utf8ToUtf16(std::string_view(bytes).substr(start, end - start)));
    start = end + 1;
  }
  return words;
}

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> words;
  size_t pos = 0;
  std::u16string program;
  // A quoted program ends at the next quote with no escapes; an unclosed quote takes the rest of
  // the line.
  if (pos < line.size() && line[pos] == u'"') {
    ++pos;
    while (pos < line.size() && line[pos] != u'"') program.push_back(line[pos++]);
    if (pos < line.size()) ++pos;  // the closing quote
  } else {
    while (pos < line.size() && !IsBlank(line[pos])) program.push_back(line[pos++]);
  }
  words.push_back(program);
  for (;;) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size()) break;
    std::u16string word;
    bool quoted = false;
    while (pos < line.size() && (quoted || !IsBlank(line[pos]))) {
      const char16_t c = line[pos];
      if (c == u'\\') {
        size_t backslashes = 0;
        while (pos < line.size() && line[pos] == u'\\') ++backslashes, ++pos;
        // 2n backslashes before a quote give n backslashes and leave the quote to toggle quoting;
        // 2n+1 give n backslashes and a literal quote.
        if (pos < line.size() && line[pos] == u'"') {
          word.append(backslashes / 2, u'\\');
          if (backslashes % 2 == 1) {
            word.push_back(u'"');
            ++pos;
          }
        } else {
          word.append(backslashes, u'\\');
        }
      } else if (c == u'"') {
        ++pos;
        // Inside quotes, "" yields one literal quote and ends the quoted stretch.
        if (quoted && pos < line.size() && line[pos] == u'"') {
          word.push_back(u'"');
          ++pos;
          quoted = false;
        } else {
          quoted = !quoted;
        }
      } else {
        word.push_back(c);
        ++pos;
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace

}  // namespace quarn

LPWSTR GetCommandLineW() {
  // Built once from the process's own words and never freed, so the returned pointer stays valid
  // for the life of the process.
  static std::u16string* line = new std::u16string(quarn::QuoteCommandLine(quarn::ProcessWords()));
  return line->data();
}

LPWSTR* CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs) {
  if (pNumArgs == nullptr || lpCmdLine == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> words;
  if (*lpCmdLine == 0) {
    WCHAR path[4096];
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    // An empty line yields the module path alone; a length of 4096 or more gives an empty word
    // instead.
    words.emplace_back(path, length < 4096 ? length : 0);
  } else {
    words = quarn::SplitCommandLine(lpCmdLine);
  }
  // One block: the pointer array (with a NULL after the last word), then the texts.
  size_t units = 0;
  for (const auto& word : words) units += word.size() + 1;
  const size_t table = (words.size() + 1) * sizeof(LPWSTR);
  // For the words "a" and "bc" with 8-byte pointers: units is 2+3 = 5, the table is 3*8 = 24
  // bytes, so 24 + 5*2 = 34 bytes in all.
  auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, table + units * sizeof(WCHAR)));
  if (block == nullptr) return nullptr;
  auto** argv = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<WCHAR*>(block + table);
  for (size_t i = 0; i < words.size(); ++i) {
    argv[i] = text;
    std::memcpy(text, words[i].c_str(), (words[i].size() + 1) * sizeof(WCHAR));
    text += words[i].size() + 1;
  }
  argv[words.size()] = nullptr;
  *pNumArgs = static_cast<int>(words.size());
  return argv;
}
