// The formatter: parses conversion specifications and renders them into a
// growing string of the output's width.

#include "text/format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "quarn/utf16_convert.h"

namespace quarn {

namespace {

// The length modifier as ParseSpec reads it; ReadUnsigned and RenderSigned choose the va_arg type
// from it, and IsWideText chooses the text width.
enum class Size { kDefault, kChar, kShort, k32, k64, kPointer, kLongDouble, kNarrow, kWide };

// One parsed conversion, filled by ParseSpec and only read by Render and its helpers.
struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;  // -1: none given
  Size size = Size::kDefault;
  char conversion = 0;
};

// Char is char for the narrow functions and char16_t for the wide ones; one Formatter serves one
// call, taking arguments strictly in the order the format names them.
template <class Char>
class Formatter {
 public:
  using String = std::basic_string<Char>;
  static constexpr bool kWide = std::is_same_v<Char, char16_t>;

  // va_copy gives the formatter its own list to advance with va_arg, which the destructor ends
  // with va_end; copying is deleted so no second object ends the same list.
  Formatter(String& out, va_list args) : out_(out) { va_copy(args_, args); }
  ~Formatter() { va_end(args_); }
  Formatter(const Formatter&) = delete;
  Formatter& operator=(const Formatter&) = delete;

  // Literal units are copied one at a time; each % starts a specification that is parsed and
  // rendered before scanning goes on. A null format or the first refused specification answers
  // false, leaving the earlier output in out_.
  bool Run(const Char* format) {
    if (format == nullptr) return false;
    for (const Char* p = format; *p != 0;) {
      if (*p != '%') {
        out_.push_back(*p++);
        continue;
      }
      ++p;
      Spec spec;
      if (!ParseSpec(p, spec)) return false;
      if (!Render(spec)) return false;
    }
    return true;
  }

 private:
  // Reads flags, width, precision, size and conversion in that order and leaves p just past the
  // conversion letter: "%-08.3lld" gives flags - and 0, width 8, precision 3, size k64 and
  // conversion d.
  bool ParseSpec(const Char*& p, Spec& spec) {
    for (;; ++p) {
      if (*p == '-') spec.left = true;
      else if (*p == '+') spec.plus = true;
      else if (*p == ' ') spec.space = true;
      else if (*p == '0') spec.zero = true;
      else if (*p == '#') spec.alternate = true;
      else break;
    }
    if (*p == '*') {
      ++p;
      spec.width = va_arg(args_, int);
      // A negative * width means left alignment with its magnitude; INT32_MIN has no positive int,
      // so it becomes INT32_MAX instead of overflowing.
      if (spec.width < 0) {
        spec.left = true;
        spec.width = spec.width == INT32_MIN ? INT32_MAX : -spec.width;
      }
    } else if (!ReadNumber(p, spec.width)) {
      return false;
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        spec.precision = va_arg(args_, int);
        // A negative * precision counts as none given, so -1 stays the marker.
        if (spec.precision < 0) spec.precision = -1;
      } else {
        // A bare '.' means precision 0, so "%.d" of 0 prints no digits (see Digits).
        spec.precision = 0;
        if (!ReadNumber(p, spec.precision)) return false;
      }
    }
    switch (*p) {
      case 'h':
        ++p;
        if (*p == 'h') ++p, spec.size = Size::kChar;
        else spec.size = Size::kShort;
        break;
      case 'l':
        ++p;
        if (*p == 'l') ++p, spec.size = Size::k64;
        else spec.size = Size::k32;
        break;
      case 'w':
        ++p, spec.size = Size::kWide;
        break;
      case 'L':
        ++p, spec.size = Size::kLongDouble;
        break;
      case 'q':
        ++p, spec.size = Size::k64;
        break;
      case 'z':
      case 't':
      case 'j':
        ++p, spec.size = Size::k64;
        break;
      case 'I':
        ++p;
        if (p[0] == '6' && p[1] == '4') p += 2, spec.size = Size::k64;
        else if (p[0] == '3' && p[1] == '2') p += 2, spec.size = Size::k32;
        else spec.size = Size::kPointer;
        break;
      default:
        break;
    }
    // A format ending right after % or a size modifier is refused instead of being read past its
    // terminator.
    if (*p == 0) return false;
    const Char c = *p++;
    // For char16_t, a unit above 0x7F is refused so that narrowing it to char cannot make it a
    // conversion letter: 0x164 would otherwise become 'd'.
    if (c > 0x7F) return false;
    spec.conversion = static_cast<char>(c);
    return true;
  }

  // Reads decimal digits (none is fine); false when the number exceeds INT_MAX.
  static bool ReadNumber(const Char*& p, int& value) {
    while (*p >= '0' && *p <= '9') {
      const int digit = *p++ - '0';
      // Tests before multiplying so value * 10 + digit never exceeds INT32_MAX: from 214748364,
      // digit 7 gives 2147483647 while digit 8 is refused.
      if (value > (INT32_MAX - digit) / 10) return false;
      value = value * 10 + digit;
    }
    return true;
  }

  bool Render(const Spec& spec) {
    switch (spec.conversion) {
      // %% ignores any flags and width and reads no argument.
      case '%':
        out_.push_back('%');
        return true;
      case 'd':
      case 'i':
        return RenderSigned(spec);
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        return RenderUnsigned(spec, ReadUnsigned(spec));
      case 'p':
        return RenderPointer(spec);
      case 'c':
      case 'C':
        return RenderChar(spec);
      case 's':
      case 'S':
        return RenderText(spec);
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        return RenderFloat(spec);
      default:
        return false;  // %n and unknown conversions
    }
  }

  // Whether a text or character conversion is wide: h narrow, l/w wide, else
  // the function's own width for lower case and the other for upper case.
  static bool IsWideText(const Spec& spec) {
    if (spec.size == Size::kShort) return false;
    if (spec.size == Size::k32 || spec.size == Size::kWide) return true;
    const bool upper = spec.conversion == 'S' || spec.conversion == 'C';
    return upper ? !kWide : kWide;
  }

  uint64_t ReadUnsigned(const Spec& spec) {
    switch (spec.size) {
      case Size::k64:
      case Size::kPointer:
        return va_arg(args_, uint64_t);
      case Size::kShort:
        // short and char arguments arrive promoted to int, so they are read at that size and cut
        // back: -1 passed to %hu prints 65535.
        return static_cast<uint16_t>(va_arg(args_, unsigned));
      case Size::kChar:
        return static_cast<uint8_t>(va_arg(args_, unsigned));
      default:
        return va_arg(args_, unsigned);
    }
  }

  bool RenderSigned(const Spec& spec) {
    int64_t value;
    switch (spec.size) {
      case Size::k64:
      case Size::kPointer:
        value = va_arg(args_, int64_t);
        break;
      case Size::kShort:
        // The cast back restores the narrow sign: 255 passed to %hhd prints -1.
        value = static_cast<int16_t>(va_arg(args_, int));
        break;
      case Size::kChar:
        value = static_cast<int8_t>(va_arg(args_, int));
        break;
      default:
        value = va_arg(args_, int);
        break;
    }
    // The magnitude is taken in unsigned arithmetic, so INT64_MIN yields 9223372036854775808
    // without signed overflow.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // A negative value always shows -; otherwise + outranks the space flag.
    const char* sign = value < 0 ? "-" : spec.plus ? "+" : spec.space ? " " : "";
    return RenderDigits(spec, Digits(magnitude, 10, false, spec.precision), sign);
  }

  bool RenderUnsigned(const Spec& spec, uint64_t value) {
    const char c = spec.conversion;
    const unsigned base = c == 'o' ? 8 : (c == 'x' || c == 'X') ? 16 : 10;
    std::string digits = Digits(value, base, c == 'X', spec.precision);
    const char* prefix = "";
    // # adds 0x or 0X only for a nonzero value, so %#x of 0 prints 0.
    if (spec.alternate && base == 16 && value != 0) prefix = c == 'X' ? "0X" : "0x";
    // For octal, # makes the first digit 0 unless it already is; with precision 0 and value 0 the
    // empty digits become "0".
    if (spec.alternate && base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
    return RenderDigits(spec, digits, prefix);
  }

  bool RenderPointer(const Spec& spec) {
    const auto value = reinterpret_cast<uintptr_t>(va_arg(args_, void*));
    Spec padded = spec;
    // A pointer always has 16 digits; setting a precision also turns off zero padding in
    // RenderDigits, while a width still pads with spaces.
    padded.precision = 16;
    return RenderDigits(padded, Digits(value, 16, true, 16), "");
  }

  // The digits of value in base, at least `precision` of them; precision 0
  // with value 0 gives no digits at all.
  static std::string Digits(uint64_t value, unsigned base, bool upper, int precision) {
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    // Digits come least significant first and each is inserted at the front: 255 in base 16 gives
    // "ff".
    while (value != 0) {
      digits.insert(digits.begin(), symbols[value % base]);
      value /= base;
    }
    // Without a precision zero still shows one digit; with one, short results get leading zeros,
    // 255 at precision 4 in base 16 giving "00ff".
    if (precision < 0 && digits.empty()) digits = "0";
    if (precision > 0 && digits.size() < static_cast<size_t>(precision)) {
      digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    }
    return digits;
  }

  // Sign or prefix, then the digits, padded to the width: spaces, or zeros
  // behind the prefix when 0 was given without a precision and without -.
  bool RenderDigits(const Spec& spec, const std::string& digits, std::string_view prefix) {
    const size_t length = prefix.size() + digits.size();
    // The width counts the prefix too: "-" and "42" at width 8 leave 5 units, giving "     -42",
    // or "-0000042" with the 0 flag.
    const size_t pad = static_cast<size_t>(spec.width) > length ? spec.width - length : 0;
    const bool zeros = spec.zero && !spec.left && spec.precision < 0;
    if (!spec.left && !zeros) Pad(pad, ' ');
    Append(prefix);
    if (zeros) Pad(pad, '0');
    Append(digits);
    if (spec.left) Pad(pad, ' ');
    return true;
  }

  bool RenderChar(const Spec& spec) {
    const int value = va_arg(args_, int);
    String text;
    if (IsWideText(spec)) {
      // value comes in as int because char and char16_t are promoted; it is cut to one unit of the
      // chosen width and then converted to the output's width.
      AppendConverted(text, std::u16string(1, static_cast<char16_t>(value)));
    } else {
      AppendConverted(text, std::string(1, static_cast<char>(value)));
    }
    return RenderPadded(spec, text);
  }

  bool RenderText(const Spec& spec) {
    const void* pointer = va_arg(args_, const void*);
    String text;
    // The precision bounds the source units read, so text without a terminator within that many
    // units is still read only up to the limit.
    const size_t limit = spec.precision < 0 ? SIZE_MAX : static_cast<size_t>(spec.precision);
    if (pointer == nullptr) {
      // A null pointer prints "(null)", also cut to the precision.
      AppendConverted(text, std::string("(null)").substr(0, limit));
    } else if (IsWideText(spec)) {
      const auto* wide = static_cast<const char16_t*>(pointer);
      size_t length = 0;
      while (length < limit && wide[length] != 0) ++length;
      AppendConverted(text, std::u16string_view(wide, length));
    } else {
      const auto* narrow = static_cast<const char*>(pointer);
      size_t length = 0;
      while (length < limit && narrow[length] != 0) ++length;
      AppendConverted(text, std::string_view(narrow, length));
    }
    // A converted text may have grown past the precision: cut it, but never
    // inside a character.
    if (text.size() > limit) text.resize(CutPoint(text, limit));
    return RenderPadded(spec, text);
  }

  // The largest length <= limit that does not split a character of text.
  static size_t CutPoint(const String& text, size_t limit) {
    // text[cut] is the first unit dropped: in UTF-8 the cut moves back while that unit is a
    // continuation byte (10xxxxxx), landing before the character's lead byte; in UTF-16 a high
    // surrogate as the last kept unit would lose its partner, so it is dropped.
    size_t cut = limit;
    if constexpr (kWide) {
      if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
    } else {
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    }
    return cut;
  }

  bool RenderPadded(const Spec& spec, const String& text) {
    const size_t pad = static_cast<size_t>(spec.width) > text.size() ? spec.width - text.size() : 0;
    // Text and characters are zero-filled when 0 is given without -, and here a precision does not
    // cancel it.
    const char fill = spec.zero && !spec.left ? '0' : ' ';
    if (!spec.left) Pad(pad, fill);
    out_ += text;
    if (spec.left) Pad(pad, ' ');
    return true;
  }

  bool RenderFloat(const Spec& spec) {
    // The C library renders finite values exactly as the run-time does; the
    // conversion is rebuilt from its parsed parts, so it is always well formed.
    char format[16];
    // The rebuilt conversion needs at most 12 chars (%, five flags, *.*, L, the letter and the
    // terminator), within the 16 of format.
    size_t n = 0;
    format[n++] = '%';
    if (spec.left) format[n++] = '-';
    if (spec.plus) format[n++] = '+';
    if (spec.space) format[n++] = ' ';
    if (spec.zero) format[n++] = '0';
    if (spec.alternate) format[n++] = '#';
    // Width and precision travel as * arguments; a precision of -1 is negative, which snprintf
    // treats as none given.
    format[n++] = '*';
    format[n++] = '.';
    format[n++] = '*';
    if (spec.size == Size::kLongDouble) format[n++] = 'L';
    format[n++] = spec.conversion;
    format[n] = 0;
    std::string text;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (spec.size == Size::kLongDouble) {
      const long double value = va_arg(args_, long double);
      // The first call only measures; the text is then sized one larger for the terminator the
      // second call writes.
      const int length = std::snprintf(nullptr, 0, format, spec.width, spec.precision, value);
      if (length < 0) return false;
      text.resize(static_cast<size_t>(length) + 1);
      std::snprintf(text.data(), text.size(), format, spec.width, spec.precision, value);
    } else {
      const double value = va_arg(args_, double);
      const int length = std::snprintf(nullptr, 0, format, spec.width, spec.precision, value);
      if (length < 0) return false;
      text.resize(static_cast<size_t>(length) + 1);
      std::snprintf(text.data(), text.size(), format, spec.width, spec.precision, value);
    }
#pragma GCC diagnostic pop
    // Drops that terminator, so only the rendered characters remain.
    text.pop_back();
    // Width and padding were already applied by snprintf; Append widens each byte to one output
    // unit.
    Append(text);
    return true;
  }

  void Pad(size_t count, char fill) { out_.append(count, static_cast<Char>(fill)); }

  // Each char becomes one Char unit unchanged, with no UTF-8 decoding.
  void Append(std::string_view ascii) {
    for (const char c : ascii) out_.push_back(static_cast<Char>(c));
  }

  // The two overloads bring text of either width to the formatter's own width, copying when the
  // widths match; the argument's type selects the overload.
  static void AppendConverted(String& text, std::u16string_view wide) {
    if constexpr (kWide) text.append(wide);
    else text += Utf16ToUtf8(wide);
  }

  static void AppendConverted(String& text, std::string_view narrow) {
    if constexpr (kWide) text += Utf8ToUtf16(narrow);
    else text.append(narrow);
  }

  String& out_;
  va_list args_;
};

}  // namespace

// Both entry points run one Formatter per call, appending to out without clearing it.
bool FormatWide(std::u16string& out, const WCHAR* format, va_list args) {
  Formatter<char16_t> formatter(out, args);
  return formatter.Run(format);
}

bool FormatNarrow(std::string& out, const char* format, va_list args) {
  Formatter<char> formatter(out, args);
  return formatter.Run(format);
}

}  // namespace quarn
