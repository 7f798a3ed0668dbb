// The file operations under a volume: those of its image or block device and
// of its journal. Every write, sync, size change, creation and removal of
// these files goes through here, so that the fault layer (fault_injection.h)
// sees each one: it counts the writes for its stop point and, when it models
// a power loss, knows what was synced and what was not.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarn::ntfs {

// open(2) of path; a file the call creates (flags with O_CREAT) is noted as
// new, its folder entry not durable before DeviceSyncFolder. -1 with errno
// set on failure.
int DeviceOpen(const std::string& path, int flags, mode_t mode);

// Writes all of the bytes at offset (retrying interrupted and short writes);
// counts one device write. False with errno set (EIO for a write that makes
// no progress; the fault layer's errno for a write it makes fail).
bool DeviceWrite(int fd, const void* buffer, size_t length, uint64_t offset);

// Makes the file's writes and size durable (fdatasync, or fsync where the
// file does not support it). False with errno set.
bool DeviceSync(int fd);

// Cuts or grows the file to size bytes. False with errno set.
bool DeviceTruncate(int fd, uint64_t size);

// Removes the file at path (its folder entry is durable after
// DeviceSyncFolder). False with errno set.
bool DeviceRemove(const std::string& path);

// Makes the entries of the folder that holds path durable (the folder's
// fsync). False with errno set.
bool DeviceSyncFolder(const std::string& path);

}  // namespace quarn::ntfs
