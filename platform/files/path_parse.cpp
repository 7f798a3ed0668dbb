// Parsing and formatting of Win32 path names (path_parse.h).

#include "files/path_parse.h"

#include "win/errors.h"

namespace quarn {
namespace {

// These are the Win32 limits on a whole path and on one component, in UTF-16 units.
constexpr size_t kMaxPath = 32767;
constexpr size_t kMaxComponent = 255;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Only called on ASCII letters.
char UpperLetter(char16_t c) { return static_cast<char>(c >= u'a' ? c - u'a' + u'A' : c); }

// Characters no file name may hold; the wildcards only in a search pattern.
bool IsForbidden(char16_t c, bool allow_wildcards) {
  if (c < 0x20) return true;
  switch (c) {
    case u'<': case u'>': case u'"': case u'|': return true;
    case u'*': case u'?': return !allow_wildcards;
    default: return false;
  }
}

// A simple one-to-one upper-casing for ASCII, Latin-1, Latin Extended-A, basic Greek and Cyrillic;
// every other unit is returned unchanged. For example, 0xE9 becomes 0xC9, and 0xF7 (a sign, not a
// letter) stays.
char16_t UpperUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 0x20;
  if (c < 0x80) return c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Latin Extended-A pairs: even upper, odd lower, except where the
    // alternation shifts (0x139..0x148, 0x179..0x17E).
    const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // For example, 0x101 is odd outside the shifted ranges, so it becomes 0x100; 0x13A is even
    // inside one, so it becomes 0x139.
    const bool lower = shifted ? (c % 2 == 0) : (c % 2 == 1);
    return lower ? c - 1 : c;
  }
  // Final sigma (0x3C2) is left as it is.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  // This range maps to 0x400..0x40F, 0x50 below.
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" at the start of text.
bool TakeGuid(std::u16string_view text, std::u16string* guid) {
  // Checks braces at 0 and 37 and dashes at 9, 14, 19 and 24, with hex digits everywhere else.
  if (text.size() < 38 || text[0] != u'{' || text[37] != u'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const char16_t c = text[i];
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                             (c >= u'A' && c <= u'F')))
      return false;
  }
  guid->clear();
  for (size_t i = 0; i < 38; ++i) {
    const char16_t c = text[i];
    // Hex letters are lowered, so the same GUID in any case parses to one string.
    guid->push_back(c >= u'A' && c <= u'F' ? c + 0x20 : c);
  }
  return true;
}

// Splits what follows the root into names, resolving "." and "..", and
// takes the stream part off the last one.
bool ParseComponents(std::u16string_view rest, bool literal, bool allow_wildcards,
                     Win32Path* parsed, DWORD* error) {
  std::vector<std::u16string>& names = parsed->components;
  // Room for every name at once: the vector is not grown name by name.
  size_t separators = 0;
  // Literal paths split only on backslashes; other paths split on both separators.
  for (char16_t c : rest) separators += literal ? c == u'\\' : IsSeparator(c);
  names.reserve(separators + 1);
  size_t pos = 0;
  parsed->trailing_separator = false;
  while (pos < rest.size()) {
    size_t end = pos;
    while (end < rest.size() && !(literal ? rest[end] == u'\\' : IsSeparator(rest[end]))) ++end;
    std::u16string name(rest.substr(pos, end - pos));
    // A name followed only by a trailing separator also counts as last, so wildcards stay allowed
    // in the final name even when a separator ends the path.
    const bool last = end >= rest.size() || end + 1 >= rest.size();
    if (literal && (name == u"." || name == u"..")) {
      *error = ERROR_INVALID_NAME;  // taken literally, they would name no entry safely
      return false;
    }
    if (!literal) {
      if (name == u"." || name == u"..") {
        // ".." at the root is dropped silently, so "C:\..\x" gives ["x"].
        if (name == u".." && !names.empty()) names.pop_back();
        pos = end + 1;
        continue;
      }
      // A name of blanks alone names nothing: dropping its blanks below would
      // make " " the current folder, the drive's root.
      if (!name.empty() && name.find_first_not_of(u' ') == std::u16string::npos) {
        *error = ERROR_INVALID_NAME;
        return false;
      }
      // Windows drops trailing dots and blanks of a name (not of "." itself).
      while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
    }
    // Empty names, as between doubled separators, are skipped.
    if (!name.empty()) {
      if (name.size() > kMaxComponent) {
        *error = ERROR_FILENAME_EXCED_RANGE;
        return false;
      }
      for (char16_t c : name) {
        if (IsForbidden(c, allow_wildcards && last)) {
          *error = ERROR_INVALID_NAME;
          return false;
        }
      }
      names.push_back(std::move(name));
    }
    // A trailing separator is recorded only after some name, so "C:\" has none.
    if (end < rest.size() && end + 1 == rest.size() && !names.empty())
      parsed->trailing_separator = true;
    pos = end + 1;
  }
  // Colons: only in the last name, as name:stream[:$TYPE].
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t colon = names[i].find(u':');
    if (colon == std::u16string::npos) continue;
    // A colon is accepted only in the last name, never as its first character, and never with a
    // trailing separator.
    if (i + 1 != names.size() || colon == 0 || parsed->trailing_separator) {
      *error = ERROR_INVALID_NAME;
      return false;
    }
    std::u16string full = names[i];
    const size_t second = full.find(u':', colon + 1);
    std::u16string stream = full.substr(colon + 1, second == std::u16string::npos
                                                       ? std::u16string::npos
                                                       : second - colon - 1);
    std::u16string type;
    if (second != std::u16string::npos) {
      // The type is upper-cased, so "a:s:$data" gives the type "$DATA".
      type = UpperName(full.substr(second + 1));
      if (type.size() < 2 || type[0] != u'$' || type.find(u':') != std::u16string::npos) {
        *error = ERROR_INVALID_NAME;
        return false;
      }
    } else if (stream.empty()) {
      *error = ERROR_INVALID_NAME;  // "file:" names no stream
      return false;
    }
    for (char16_t c : stream) {
      if (c == u'*' || c == u'?') {
        *error = ERROR_INVALID_NAME;
        return false;
      }
    }
    // For example, "a.txt:s" leaves the name "a.txt", the stream "s" and an empty type.
    names[i] = full.substr(0, colon);
    parsed->has_stream = true;
    parsed->stream = std::move(stream);
    parsed->stream_type = std::move(type);
  }
  return true;
}

}  // namespace

bool NamesEqualNoCase(std::u16string_view a, std::u16string_view b) {
  // UpperUnit never changes the length, so names of different lengths can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperUnit(a[i]) != UpperUnit(b[i])) return false;
  return true;
}

std::u16string UpperName(std::u16string_view name) {
  std::u16string upper(name);
  for (char16_t& c : upper) c = UpperUnit(c);
  return upper;
}

bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name) {
  // "*.*" matches every name, including names without a dot.
  if (pattern == u"*" || pattern == u"*.*") return true;
  // Iterative match with one backtrack point for the last '*'.
  size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      // Remembers the star; if a later mismatch occurs, matching resumes with the star taking one
      // more character.
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == u'?' || UpperUnit(pattern[p]) == UpperUnit(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      // For example, with the pattern "*b" against "ab", the first try fails at 'a', so the star
      // takes "a" and 'b' then matches 'b'.
      n = ++resume;
    } else {
      return false;
    }
  }
  // What is left of the pattern must match nothing: stars, and '?' at the end.
  while (p < pattern.size() && (pattern[p] == u'*' || pattern[p] == u'?')) ++p;
  return p == pattern.size();
}

bool ParseWin32Path(std::u16string_view path, bool allow_wildcards, Win32Path* parsed,
                    DWORD* error) {
  *parsed = Win32Path();
  if (path.empty()) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (path.size() > kMaxPath) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  // "\\?\" paths keep "." and ".." refused and trailing dots and blanks; "\\.\" paths are
  // normalized like plain ones.
  const bool literal = StartsWith(path, u"\\\\?\\");
  const bool device = StartsWith(path, u"\\\\.\\");
  std::u16string_view rest = path;
  if (literal || device) {
    rest = path.substr(4);
    // The volume or disk itself.
    if (rest.size() == 2 && IsLetter(rest[0]) && rest[1] == u':') {
      parsed->kind = PathKind::volume;
      parsed->letter = UpperLetter(rest[0]);
      return true;
    }
    std::u16string guid;
    if (rest.size() >= 6 && NamesEqualNoCase(rest.substr(0, 6), u"Volume") &&
        TakeGuid(rest.substr(6), &guid)) {
      parsed->volume_guid = guid;
      // The 6 units of "Volume" plus the 38 of the GUID come before the rest.
      std::u16string_view after = rest.substr(44);
      if (after.empty()) {
        parsed->kind = PathKind::volume;
        return true;
      }
      if (after[0] != u'\\') {
        *error = ERROR_INVALID_NAME;
        return false;
      }
      return ParseComponents(after.substr(1), literal, allow_wildcards, parsed, error);
    }
    if (device && rest.size() > 13 && NamesEqualNoCase(rest.substr(0, 13), u"PhysicalDrive")) {
      uint64_t n = 0;
      for (char16_t c : rest.substr(13)) {
        // The check comes before each multiply, so at most four digits pass:
        // "\\.\PhysicalDrive12345" fails on its fifth digit.
        if (c < u'0' || c > u'9' || n > 999) {
          *error = ERROR_FILE_NOT_FOUND;
          return false;
        }
        n = n * 10 + (c - u'0');
      }
      parsed->kind = PathKind::physical_drive;
      parsed->disk = static_cast<uint32_t>(n);
      return true;
    }
    if (rest.size() >= 3 && IsLetter(rest[0]) && rest[1] == u':' && rest[2] == u'\\') {
      parsed->letter = UpperLetter(rest[0]);
      return ParseComponents(rest.substr(3), literal, allow_wildcards, parsed, error);
    }
    *error = device ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    return false;
  }
  if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    *error = ERROR_PATH_NOT_FOUND;  // network paths are not served
    return false;
  }
  if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == u':') {
    // "C:\x" and "C:x" alike: the current directory of every drive is its root.
    parsed->letter = UpperLetter(rest[0]);
    return ParseComponents(rest.substr(2), false, allow_wildcards, parsed, error);
  }
  // "\x" and "x": on the current drive, C:.
  parsed->letter = 'C';
  return ParseComponents(rest, false, allow_wildcards, parsed, error);
}

std::u16string FormatWin32Path(const Win32Path& parsed) {
  std::u16string text;
  // A letter of 0 means the path was named by volume GUID.
  if (parsed.letter) {
    text.push_back(static_cast<char16_t>(parsed.letter));
    text += u":";
  } else {
    text = u"\\\\?\\Volume" + parsed.volume_guid;
  }
  if (parsed.kind == PathKind::volume) {
    // A lettered volume formats as "\\.\C:"; a GUID volume keeps the "\\?\Volume{...}" form.
    if (parsed.letter) text = u"\\\\.\\" + text;
    return text;
  }
  text += u"\\";
  for (size_t i = 0; i < parsed.components.size(); ++i) {
    if (i) text += u"\\";
    text += parsed.components[i];
  }
  if (parsed.has_stream) {
    text += u":" + parsed.stream;
    if (!parsed.stream_type.empty()) text += u":" + parsed.stream_type;
  }
  if (parsed.trailing_separator) text += u"\\";
  return text;
}

}  // namespace quarn
