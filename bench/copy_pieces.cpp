// The copy a defragmentation is measured against: the very bytes its moves
// copied, from the same places to the same places of the image, with one
// sync at the end. As the layer does, each source piece is read on its own
// and pieces whose destinations follow one another are gathered into one
// write of up to 1 MiB (the layer's copy buffer, move.cpp), so that the copy
// makes no more and no smaller writes than the moves do. The pieces come from a
// run with QUARN_MOVE_PIECES_FILE set (one "<from> <to> <bytes>" line per
// piece, byte offsets in the image).
//
//   bench_copy_pieces IMAGE PIECES
//
// Meant to be timed as a whole process, as QuarnDC is. Prints
// "pieces=N bytes=B writes=W"; exits 0, or 1 with a message when the image
// cannot be read or written or the list is not sound.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBufferBytes = 1u << 20;

int Fail(const std::string& message) {
  std::fprintf(stderr, "bench_copy_pieces: %s\n", message.c_str());
  return 1;
}

// Reads length bytes at offset (retrying short reads); false at an error or
// the file's end.
bool ReadAll(int fd, unsigned char* buffer, size_t length, uint64_t offset) {
  for (size_t done = 0; done < length;) {
    ssize_t n = ::pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes length bytes at offset (retrying short writes); false at an error.
bool WriteAll(int fd, const unsigned char* buffer, size_t length, uint64_t offset) {
  for (size_t done = 0; done < length;) {
    ssize_t n = ::pwrite(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_copy_pieces IMAGE PIECES\n");
    return 2;
  }
  std::FILE* list = std::fopen(argv[2], "r");
  if (list == nullptr) return Fail(std::string("cannot read ") + argv[2] + ": " + std::strerror(errno));
  int fd = ::open(argv[1], O_RDWR);
  if (fd < 0) {
    std::fclose(list);
    return Fail(std::string("cannot open ") + argv[1] + ": " + std::strerror(errno));
  }
  std::vector<unsigned char> buffer(kBufferBytes);
  size_t held = 0;        // bytes gathered in the buffer
  uint64_t held_to = 0;   // where they go
  unsigned long long writes = 0;
  // Writes what the buffer holds; false when the image cannot be written.
  auto flush = [&]() {
    if (held == 0) return true;
    if (!WriteAll(fd, buffer.data(), held, held_to)) return false;
    ++writes;
    held = 0;
    return true;
  };
  unsigned long long from = 0, to = 0, bytes = 0, pieces = 0, total = 0;
  int fields = 0;
  bool copied = true;
  while (copied && (fields = std::fscanf(list, "%llu %llu %llu", &from, &to, &bytes)) == 3) {
    for (unsigned long long done = 0; copied && done < bytes;) {
      if (held != 0 && (held_to + held != to + done || held == kBufferBytes)) copied = flush();
      size_t n = static_cast<size_t>(std::min<unsigned long long>(kBufferBytes - held, bytes - done));
      // A piece that reads what an earlier one is still to write (a file
      // moved twice) waits for that write, as the later move does.
      if (held != 0 && from + done < held_to + held && held_to < from + done + n) {
        copied = copied && flush();
        n = static_cast<size_t>(std::min<unsigned long long>(kBufferBytes, bytes - done));
      }
      if (held == 0) held_to = to + done;
      copied = copied && ReadAll(fd, buffer.data() + held, n, from + done);
      held += n;
      done += n;
    }
    ++pieces;
    total += bytes;
  }
  copied = copied && flush();
  if (!copied) {
    std::fclose(list);
    ::close(fd);
    return Fail(std::string("cannot copy a piece of ") + argv[1] + ": " + std::strerror(errno));
  }
  const bool whole = fields == EOF && !std::ferror(list);
  std::fclose(list);
  if (!whole) {
    ::close(fd);
    return Fail(std::string("a line of ") + argv[2] + " is not \"FROM TO BYTES\"");
  }
  if (fdatasync(fd) != 0) {
    ::close(fd);
    return Fail(std::string("cannot sync ") + argv[1] + ": " + std::strerror(errno));
  }
  ::close(fd);
  std::printf("pieces=%llu bytes=%llu writes=%llu\n", pieces, total, writes);
  return 0;
}
