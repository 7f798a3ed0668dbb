// Streams over byte devices (fopencookie), the table of their codings, and
// wide reading and writing in each coding.

#include "text/text_stream.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>

#include "quarn/utf16_convert.h"

namespace quarn {

namespace {

// What the layer knows of one stream; it is also the cookie of the FILE.
struct StreamState {
  std::unique_ptr<ByteDevice> device;
  StreamMode mode;
  FILE* file = nullptr;
  bool markChecked = false;  // reading has looked for the byte-order mark
  bool hasPending = false;   // a unit read ahead after a lone CR
  char16_t pending = 0;
};

std::mutex table_mutex;
std::unordered_map<FILE*, StreamState*> table;

StreamState* FindStream(FILE* stream) {
  std::lock_guard lock(table_mutex);
  const auto found = table.find(stream);
  return found == table.end() ? nullptr : found->second;
}

ssize_t CookieRead(void* cookie, char* buffer, size_t size) {
  return static_cast<StreamState*>(cookie)->device->Read(buffer, size);
}

// Appending streams write at the end whatever the position was, as "a" asks.
ssize_t CookieWrite(void* cookie, const char* buffer, size_t size) {
  auto* state = static_cast<StreamState*>(cookie);
  if (state->mode.append) {
    int64_t position;
    if (!state->device->Seek(0, SEEK_END, position)) return -1;
  }
  return state->device->Write(buffer, size);
}

int CookieSeek(void* cookie, off64_t* offset, int whence) {
  int64_t position;
  if (!static_cast<StreamState*>(cookie)->device->Seek(*offset, whence, position)) {
    errno = EINVAL;
    return -1;
  }
  *offset = position;
  return 0;
}

int CookieClose(void* cookie) {
  auto* state = static_cast<StreamState*>(cookie);
  {
    std::lock_guard lock(table_mutex);
    table.erase(state->file);
  }
  const bool closed = state->device->Close();
  delete state;
  return closed ? 0 : EOF;
}

bool WriteBytes(FILE* stream, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

void AppendUnitLe(std::string& bytes, char16_t unit) {
  bytes.push_back(static_cast<char>(unit & 0xFF));
  bytes.push_back(static_cast<char>(unit >> 8));
}

// One raw little-endian unit, or WEOF (a lone last byte counts as the end).
wint_t ReadUnitLe(FILE* stream) {
  unsigned char bytes[2];
  if (std::fread(bytes, 1, 2, stream) != 2) return WEOF;
  return static_cast<wint_t>(bytes[0] | (bytes[1] << 8));
}

// A character of UTF-8 from a stream; what UTF-16 cannot give in one unit
// (invalid bytes, characters beyond U+FFFF) reads as U+FFFD.
wint_t ReadUtf8Char(FILE* stream) {
  const int lead = std::getc(stream);
  if (lead == EOF) return WEOF;
  std::string bytes(1, static_cast<char>(lead));
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  while (bytes.size() < length) {
    const int next = std::getc(stream);
    if (next == EOF) break;
    if ((next & 0xC0) != 0x80) {
      std::ungetc(next, stream);
      break;
    }
    bytes.push_back(static_cast<char>(next));
  }
  size_t pos = 0;
  const char32_t cp = DecodeUtf8(bytes, pos);
  return (cp == kInvalidCodePoint || cp > 0xFFFF) ? 0xFFFD : cp;
}

}  // namespace

FILE* OpenDeviceStream(std::unique_ptr<ByteDevice> device, const StreamMode& mode) {
  auto* state = new StreamState{std::move(device), mode};
  const cookie_io_functions_t functions{CookieRead, CookieWrite, CookieSeek, CookieClose};
  const char* cookieMode = mode.read && mode.write ? "r+" : mode.write ? "w" : "r";
  FILE* file = fopencookie(state, cookieMode, functions);
  if (file == nullptr) {
    const int error = errno;
    state->device->Close();
    delete state;
    errno = error;
    return nullptr;
  }
  state->file = file;
  {
    std::lock_guard lock(table_mutex);
    table[file] = state;
  }
  // The device is measured before the FILE has read or written anything, so
  // moving it back to the start keeps the FILE's idea of its position true.
  int64_t size = 0;
  int64_t start = 0;
  const bool measured = state->device->Seek(0, SEEK_END, size) &&
                        state->device->Seek(0, SEEK_SET, start);
  if (measured && mode.write && size == 0 && mode.coding == StreamCoding::kUtf16Le) {
    std::string mark;
    AppendUnitLe(mark, 0xFEFF);
    WriteBytes(file, mark);
  }
  return file;
}

bool PutWideText(FILE* stream, std::u16string_view text) {
  const StreamState* state = FindStream(stream);
  const StreamCoding coding = state ? state->mode.coding : StreamCoding::kNarrowText;
  if (coding == StreamCoding::kNarrowText) return WriteBytes(stream, Utf16ToUtf8(text));
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    if (unit == u'\n' && coding == StreamCoding::kUtf16Le) AppendUnitLe(bytes, u'\r');
    AppendUnitLe(bytes, unit);
  }
  return WriteBytes(stream, bytes);
}

wint_t GetWideChar(FILE* stream) {
  StreamState* state = FindStream(stream);
  if (state == nullptr || state->mode.coding == StreamCoding::kNarrowText) {
    return ReadUtf8Char(stream);
  }
  if (state->hasPending) {
    state->hasPending = false;
    return state->pending;
  }
  if (state->mode.coding == StreamCoding::kBinary) return ReadUnitLe(stream);
  wint_t unit = ReadUnitLe(stream);
  if (!state->markChecked) {
    state->markChecked = true;
    if (unit == 0xFEFF) unit = ReadUnitLe(stream);
  }
  if (unit != u'\r') return unit;
  const wint_t next = ReadUnitLe(stream);
  if (next == u'\n') return next;
  if (next != WEOF) {
    state->hasPending = true;
    state->pending = static_cast<char16_t>(next);
  }
  return unit;
}

}  // namespace quarn
