/*
 * Sends and receives whole buffers over a connected socket. Each loop advances the pointer by the
 * bytes one call moved and retries after EINTR, until nothing is left or the call fails.
 */
#include "machine/socket_io.h"

#include <sys/socket.h>

#include <cerrno>

namespace quarn {

bool SendAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // A send that moves zero bytes counts as a failure too, so the loop cannot spin without
    // progress.
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool ReceiveAll(int fd, void* data, size_t size, bool* timed_out) {
  if (timed_out != nullptr) *timed_out = false;
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    ssize_t got = recv(fd, bytes, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A receive of 0, meaning the peer closed, reports no timeout.
      if (timed_out != nullptr) *timed_out = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      return false;
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace quarn
