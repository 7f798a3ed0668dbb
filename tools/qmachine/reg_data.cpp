// Registry data for `qmachine reg` (see reg_data.h).

#include "reg_data.h"

#include <cerrno>
#include <cstdio>

namespace qmachine::reg {
namespace {

struct TypeWord {
  const char* name;
  DWORD type;
};

// Seven names in one table serve both directions: ParseType looks a word up by name and TypeName
// looks a type up by value, so a row added here is accepted by /t and shown by query alike.
constexpr TypeWord kTypes[] = {
    {"REG_SZ", REG_SZ},         {"REG_EXPAND_SZ", REG_EXPAND_SZ}, {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_DWORD", REG_DWORD},   {"REG_QWORD", REG_QWORD},         {"REG_BINARY", REG_BINARY},
    {"REG_NONE", REG_NONE},
};

// Upper-cases only the ASCII letters a to z of a before comparing with b, which holds upper-case
// names, so "reg_sz" matches "REG_SZ"; true only when both end together, so "REG_S" and "REG_SZX"
// fail.
bool SameWord(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != b[i]) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// Writes each UTF-16 unit low byte first, then two zero bytes as the terminator; "A" becomes 41 00
// 00 00.
void AppendText(std::vector<BYTE>* bytes, const std::u16string& text) {
  for (char16_t unit : text) {
    bytes->push_back(static_cast<BYTE>(unit & 0xFF));
    bytes->push_back(static_cast<BYTE>(unit >> 8));
  }
  bytes->push_back(0);
  bytes->push_back(0);
}

// Pairs bytes little-endian into units; an odd last byte is dropped, so 41 00 42 gives just "A".
std::u16string UnitsOf(const std::vector<BYTE>& bytes) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return units;
}

// A number in decimal or 0x hex, at most max; false for anything else.
bool ParseNumber(const std::u16string& text, ULONGLONG max, ULONGLONG* value) {
  size_t pos = 0;
  int base = 10;
  // Only a prefix followed by at least one more character switches to hex: "0x" alone stays
  // decimal and then fails on the 'x'.
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    pos = 2;
  }
  if (pos == text.size()) return false;
  ULONGLONG result = 0;
  for (; pos < text.size(); ++pos) {
    char16_t c = text[pos];
    int digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return false;
    // Refuses a digit before result * base + digit could pass max, and the test itself cannot
    // overflow: for a DWORD, "4294967295" is taken and "4294967296" refused.
    if (result > (max - static_cast<ULONGLONG>(digit)) / static_cast<ULONGLONG>(base)) return false;
    result = result * static_cast<ULONGLONG>(base) + static_cast<ULONGLONG>(digit);
  }
  *value = result;
  return true;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

std::string Hex(ULONGLONG value, int width) {
  char text[32];
  // Width 0 means no padding, and digits are lower case, so Hex(26, 0) gives "1a" and Hex(5, 2)
  // gives "05".
  std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(value));
  return text;
}

ULONGLONG LittleEndian(const std::vector<BYTE>& bytes) {
  ULONGLONG value = 0;
  // Reads from the last byte down, so 78 56 34 12 gives 0x12345678; callers pass 4 or 8 bytes.
  for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A .reg string: backslashes and quotes escaped.
std::u16string Quoted(const std::u16string& text) {
  std::u16string quoted = u"\"";
  for (char16_t unit : text) {
    if (unit == u'\\' || unit == u'"') quoted.push_back(u'\\');
    quoted.push_back(unit);
  }
  quoted.push_back(u'"');
  return quoted;
}

// A text that a .reg string gives back exactly: whole units, one final NUL
// and no other.
bool IsPlainText(const std::vector<BYTE>& bytes) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return false;
  std::u16string units = UnitsOf(bytes);
  // "A" with its terminator (41 00 00 00) passes; with no terminator, or with a NUL inside, the
  // quoted form would not give the same bytes back, so ExportValue falls back to hex.
  return units.back() == u'\0' && units.find(u'\0') == units.size() - 1;
}

}  // namespace

bool ParseType(const std::string& word, DWORD* type) {
  for (const TypeWord& known : kTypes) {
    if (SameWord(word, known.name)) {
      *type = known.type;
      return true;
    }
  }
  return false;
}

std::string TypeName(DWORD type) {
  for (const TypeWord& known : kTypes)
    if (known.type == type) return known.name;
  // A type missing from the table, such as 0x20, shows as "0x20".
  return "0x" + Hex(type, 0);
}

bool EncodeData(DWORD type, const std::u16string& text, const std::u16string& separator, std::vector<BYTE>* bytes,
                std::string* error) {
  bytes->clear();
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      AppendText(bytes, text);
      return true;
    case REG_MULTI_SZ: {
      // The default separator is the two characters backslash and zero, not a NUL unit.
      std::u16string sep = separator.empty() ? std::u16string(u"\\0") : separator;
      std::vector<std::u16string> entries;
      size_t start = 0;
      // The <= lets a text ending in a separator yield a final empty entry: "a\0b" gives "a","b",
      // and "a\0" gives "a","" before the pop below.
      while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::u16string::npos) end = text.size();
        entries.push_back(text.substr(start, end - start));
        start = end + sep.size();
      }
      // One separator at the end closes the list; an empty data is an empty list.
      if (!entries.empty() && entries.back().empty()) entries.pop_back();
      // After the pop, any empty entry left came from two separators in a row, as in "a\0\0b" or
      // "a\0\0", and its lone terminator would read as the end of the list.
      for (const std::u16string& entry : entries) {
        if (entry.empty()) {
          *error = "an empty entry inside a multi-string would end the list there";
          return false;
        }
        AppendText(bytes, entry);
      }
      // The list terminator follows the entries' own: "a","b" gives 61 00 00 00 62 00 00 00 00 00,
      // and an empty list gives just 00 00.
      bytes->push_back(0);
      bytes->push_back(0);
      return true;
    }
    case REG_DWORD:
    case REG_QWORD: {
      ULONGLONG value = 0;
      ULONGLONG max = type == REG_DWORD ? 0xFFFFFFFFull : ~0ull;
      // Empty data is stored as 0.
      if (!ParseNumber(text.empty() ? u"0" : text, max, &value)) {
        *error = std::string("the data is not a ") + (type == REG_DWORD ? "32" : "64") +
                 "-bit number (decimal or 0x hex)";
        return false;
      }
      // Low byte first: 0x12345678 is stored as 78 56 34 12, with eight bytes for a QWORD.
      for (int i = 0; i < (type == REG_DWORD ? 4 : 8); ++i) bytes->push_back(static_cast<BYTE>(value >> (8 * i)));
      return true;
    }
    default: {
      // REG_BINARY, REG_NONE and any unnamed type take pairs of hex digits in either case: "0aFF"
      // gives 0A FF, and empty text gives no bytes.
      if (text.size() % 2 != 0) {
        *error = "binary data needs two hex digits per byte";
        return false;
      }
      for (size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
          *error = "binary data takes hex digits only";
          return false;
        }
        bytes->push_back(static_cast<BYTE>(high * 16 + low));
      }
      return true;
    }
  }
}

std::string DisplayData(DWORD type, const std::vector<BYTE>& bytes) {
  std::u16string units = UnitsOf(bytes);
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      // Text stops at the first NUL; with none, find gives npos and substr keeps every unit.
      return ToUtf8(units.substr(0, units.find(u'\0')));
    case REG_MULTI_SZ: {
      while (!units.empty() && units.back() == u'\0') units.pop_back();
      std::string shown;
      size_t start = 0;
      // Units "a", NUL, "b" show as a\0b; no units at all show as an empty string.
      while (start <= units.size() && !units.empty()) {
        size_t end = units.find(u'\0', start);
        if (end == std::u16string::npos) end = units.size();
        if (start > 0) shown += "\\0";
        shown += ToUtf8(units.substr(start, end - start));
        start = end + 1;
      }
      return shown;
    }
    case REG_DWORD:
    case REG_QWORD:
      // A number shows as one only at its exact size, lower case and unpadded, such as 0x1a; other
      // sizes fall through to the hex dump.
      if (bytes.size() == (type == REG_DWORD ? 4u : 8u)) return "0x" + Hex(LittleEndian(bytes), 0);
      break;
    default:
      break;
  }
  // Upper-case pairs with nothing between them: bytes 0A FF show as 0AFF.
  std::string hex;
  for (BYTE byte : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    hex += pair;
  }
  return hex;
}

std::u16string ExportValue(const std::u16string& name, DWORD type, const std::vector<BYTE>& bytes) {
  // The default value has an empty name and is written as @.
  std::u16string line = name.empty() ? std::u16string(u"@") : Quoted(name);
  line += u"=";
  if (type == REG_SZ && IsPlainText(bytes)) {
    std::u16string units = UnitsOf(bytes);
    // Drops the terminator that IsPlainText has checked is there.
    units.pop_back();
    return line + Quoted(units) + u"\r\n";
  }
  // A DWORD of another size takes the hex form, which keeps every byte.
  if (type == REG_DWORD && bytes.size() == 4) return line + Widen("dword:" + Hex(LittleEndian(bytes), 8)) + u"\r\n";

  std::u16string out;
  // Other types name their number in lower-case hex: hex(7): for REG_MULTI_SZ, hex(b): for
  // REG_QWORD.
  line += type == REG_BINARY ? std::u16string(u"hex:") : Widen("hex(" + Hex(type, 0) + "):");
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::u16string pair = Widen(Hex(bytes[i], 2));
    if (i + 1 < bytes.size()) pair += u",";
    // Lines stay within 80 characters, the backslash of a continuation included.
    if (line.size() + pair.size() > 79 && i > 0) {
      out += line + u"\\\r\n";
      line = u"  ";
    }
    line += pair;
  }
  // Empty data still gives a full line, such as "x"=hex:.
  return out + line + u"\r\n";
}

std::string ToUtf8(const std::u16string& text) {
  // Unpaired surrogates have no UTF-8 form; they are shown as U+FFFD.
  std::u16string clean = text;
  for (size_t i = 0; i < clean.size(); ++i) {
    char16_t unit = clean[i];
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // A high surrogate followed by a low one is a valid pair; both are kept and i skips the low
    // half.
    if (high && i + 1 < clean.size() && clean[i + 1] >= 0xDC00 && clean[i + 1] <= 0xDFFF) {
      ++i;
    } else if (high || low) {
      clean[i] = 0xFFFD;
    }
  }
  // Inner NULs would end the conversion; texts here have none.
  size_t size = wcstombs(static_cast<char*>(nullptr), clean.c_str(), 0);
  if (size == static_cast<size_t>(-1)) return std::string();
  std::string narrow(size, '\0');
  wcstombs(narrow.data(), clean.c_str(), size);
  return narrow;
}

bool FromUtf8(const std::string& text, std::u16string* wide) {
  // Same count-then-convert pattern; the count leaves out a terminator, so wide ends up holding
  // exactly the converted units.
  size_t size = mbstowcs(static_cast<WCHAR*>(nullptr), text.c_str(), 0);
  if (size == static_cast<size_t>(-1)) return false;
  wide->assign(size, u'\0');
  mbstowcs(wide->data(), text.c_str(), size);
  return true;
}

}  // namespace qmachine::reg
