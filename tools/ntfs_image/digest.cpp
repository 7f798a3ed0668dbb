/*
 * Sha256 wraps an OpenSSL EVP digest context: the constructor allocates it and sets it up for
 * SHA-256 or throws, Update feeds bytes into it, FinishHex completes the digest as lowercase hex,
 * and the destructor frees the context. FinishHex ends the digest, so one object yields one
 * result.
 */
#include "digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace quarn::ntfs_image {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (!context_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("Sha256: the digest cannot be set up");
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256::Update(const void* data, size_t length) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, length);
}

std::string Sha256::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &length);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte becomes two hex digits, high nibble first, so 0xA7 gives "a7" and SHA-256's 32
    // bytes give 64 characters.
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

}  // namespace quarn::ntfs_image
