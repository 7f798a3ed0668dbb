// Streams of the C run-time over a byte device, as _wfopen opens them.
//
// A stream is a real FILE* of the C library (built with fopencookie), so
// fclose, fflush, fread, fwrite, fseek and ftell work on it as usual; the
// layer keeps beside it how wide text is coded in it:
//   UTF-16LE text (mode "..., ccs=UTF-16LE"): a byte-order mark is written
//     when the open creates or empties the file and skipped when reading
//     starts; "\n" is written as CR LF, and CR LF reads back as "\n".
//   binary ("b"): wide characters are stored as their two bytes, unchanged.
//   narrow text (neither): bytes as they are (line ends are not translated);
//     wide text written to it is UTF-8, as on stdout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string_view>

#include <sys/types.h>

#include "win/types.h"

namespace quarn {

// What a stream reads from and writes to: an open file handle, or memory in
// tests. Each call answers false (Read/Write: -1) on failure.
class ByteDevice {
 public:
  ByteDevice() = default;
  ByteDevice(const ByteDevice&) = delete;
  ByteDevice& operator=(const ByteDevice&) = delete;
  virtual ~ByteDevice() = default;
  // Bytes read (0 at the end), or -1.
  virtual ssize_t Read(char* buffer, size_t size) = 0;
  // Bytes written (all of them unless it failed), or -1.
  virtual ssize_t Write(const char* buffer, size_t size) = 0;
  // Moves to offset from SEEK_SET, SEEK_CUR or SEEK_END; the new position.
  virtual bool Seek(int64_t offset, int whence, int64_t& position) = 0;
  virtual bool Close() = 0;
};

enum class StreamCoding { kNarrowText, kBinary, kUtf16Le };

// A mode string of _wfopen, taken apart.
struct StreamMode {
  bool read = false;
  bool write = false;
  bool create = false;    // w, a: created when missing
  bool truncate = false;  // w
  bool append = false;    // a: every write goes to the end
  StreamCoding coding = StreamCoding::kNarrowText;
};

// Parses "r", "w", "a" with optional "+", "b" or "t", and an optional
// ", ccs=UTF-16LE" (with or without blanks around it; UNICODE means the same).
// False for anything else, and for ccs together with "b".
bool ParseStreamMode(std::u16string_view mode, StreamMode& parsed);

// A stream over the device, positioned at its start (the writes of an
// appending stream go to the end).
// The byte-order mark is written here when the coding asks for it and the
// device is empty. nullptr when the C library refuses (errno set); the device
// is closed then.
FILE* OpenDeviceStream(std::unique_ptr<ByteDevice> device, const StreamMode& mode);

// Writes wide text to any stream in that stream's coding (UTF-8 for stdout and
// every stream that is not a UTF-16LE or binary stream of ours). False when
// writing fails.
bool PutWideText(FILE* stream, std::u16string_view text);

// The next wide character of a stream in its coding, or WEOF at the end or
// on a read error.
wint_t GetWideChar(FILE* stream);

}  // namespace quarn
