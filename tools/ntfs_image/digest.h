// SHA-256 of a stream read piece by piece.
#pragma once

#include <cstddef>
#include <string>

namespace quarn::ntfs_image {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(const void* data, size_t length);
  // The digest in lower-case hex; the object is spent afterwards.
  std::string FinishHex();

 private:
  void* context_;
};

}  // namespace quarn::ntfs_image
