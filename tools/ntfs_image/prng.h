// The builder's pseudo-random numbers: everything a built image holds follows
// from the seed, so that its digests are the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn::ntfs_image {

// splitmix64 step, used to derive independent seeds.
inline uint64_t MixSeed(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// xoshiro256** generator.
class Prng {
 public:
  explicit Prng(uint64_t seed) {
    for (uint64_t& word : state_) word = seed = MixSeed(seed);
  }
  uint64_t Next() {
    uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }
  // Uniform in [low, high]; answers low when high <= low.
  uint64_t Between(uint64_t low, uint64_t high) {
    if (high <= low) return low;
    return low + Next() % (high - low + 1);
  }
  void Fill(void* buffer, size_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (length >= 8) {
      uint64_t word = Next();
      for (int i = 0; i < 8; ++i) *out++ = static_cast<unsigned char>(word >> (8 * i));
      length -= 8;
    }
    uint64_t word = Next();
    while (length--) *out++ = static_cast<unsigned char>(word), word >>= 8;
  }

 private:
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t state_[4];
};

}  // namespace quarn::ntfs_image
