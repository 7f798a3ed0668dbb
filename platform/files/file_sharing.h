// The share modes between the handles of this process.
//
// Every open of a file or stream is entered here, under the identity of the
// stream it names, and leaves when its handle object goes. An open that asks
// for data access (read, write, append, execute or delete) is checked against
// the other opens of the same stream as Windows checks it: it must share what
// they do and they must share what it does. An open with attribute rights
// only takes part in no check, either way. Opens between processes are kept
// apart by the volume's own lock.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>

#include "win/types.h"

namespace quarn {

// One stream of one file, as every open of it in the process names it.
struct ShareKey {
  std::string store;       // what holds the file: a volume's device path, a folder drive's folder
  uint64_t file = 0;       // the MFT record number, or the Linux inode number
  uint32_t stream_type = 0;  // the NTFS attribute type; 0 on a folder drive
  std::u16string stream;   // the stream name in upper case; empty for the unnamed one

  auto operator<=>(const ShareKey&) const = default;
};

// An open's entry in the table; the entry goes with the object.
class ShareGrant {
 public:
  explicit ShareGrant(uint64_t id) : id_(id) {}
  ~ShareGrant();
  ShareGrant(const ShareGrant&) = delete;
  ShareGrant& operator=(const ShareGrant&) = delete;

 private:
  uint64_t id_;
};

// Enters an open of key with the given (file-specific) access and share mode.
// Answers nullptr with *error = ERROR_SHARING_VIOLATION when it conflicts
// with an open of the same stream.
std::unique_ptr<ShareGrant> AcquireShare(const ShareKey& key, ACCESS_MASK access, DWORD share,
                                         DWORD* error);

// Whether any handle of the process, attribute-only ones included, has the
// file open: any of its streams when whole_file, else the one stream named.
bool IsFileOpen(const std::string& store, uint64_t file, uint32_t stream_type,
                const std::u16string& stream, bool whole_file);

// Whether deleting the file would break an open's share mode: an open of
// any of its streams with data access that does not share deletion.
bool DeleteWouldViolateSharing(const std::string& store, uint64_t file);

}  // namespace quarn
