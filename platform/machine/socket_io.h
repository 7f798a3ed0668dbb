// Whole messages over a connected socket: the service controls and the
// window messages the programs of a machine send each other.
#pragma once

#include <cstddef>

namespace quarn {

// Sends every byte, again after a signal; false when the connection fails
// (a peer that went away raises no SIGPIPE).
bool SendAll(int fd, const void* data, size_t size);

// Receives exactly size bytes, again after a signal; false when the peer
// closes first or the connection fails, with *timed_out (when given) telling
// whether the socket's receive timeout ran out.
bool ReceiveAll(int fd, void* data, size_t size, bool* timed_out = nullptr);

}  // namespace quarn
