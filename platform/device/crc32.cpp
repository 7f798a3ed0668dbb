// CRC-32 (polynomial 0x04C11DB7, bits reflected, inverted before and after:
// the checksum of zlib and of the journal, journal.h). Every cluster a move
// copies is digested for the journal's data checks, so the checksum runs at
// memory speed where the processor multiplies without carries (PCLMULQDQ,
// and 64 bytes at a time with VPCLMULQDQ), and falls back on zlib's crc32, which gives the same values, elsewhere.
//
// Folding: the CRC of a message is its polynomial times x^32 modulo P. Four
// 16-byte lanes hold the message read so far, each as a polynomial of 128
// terms; moving a lane 512 bits further on multiplies it by x^512, which,
// modulo P, is two carry-less products of its 64-bit halves by x^(512+63)
// and x^(512-1) reduced modulo P (the extra -1 undoes the one-bit shift of a
// product of reflected operands). The next 64 bytes are added to the lanes;
// at the end the lanes fold into one, and the 16 bytes it holds, followed
// by the message's last few bytes, have the CRC of the whole message, which
// zlib then takes.
#include <immintrin.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "device/journal.h"

namespace quarn::ntfs {

namespace {

// x^power modulo P, bits reflected, in the upper half of 64 bits (where a
// carry-less product with a reflected 64-bit half lands as a 128-bit lane).
uint64_t FoldFactor(unsigned power) {
  uint64_t value = 1;
  for (unsigned i = 0; i < power; ++i) {
    value <<= 1;
    if (value & (uint64_t{1} << 32)) value ^= 0x104C11DB7ull;
  }
  uint64_t reflected = 0;
  for (unsigned bit = 0; bit < 32; ++bit) {
    if (value & (uint64_t{1} << bit)) reflected |= uint64_t{1} << (31 - bit);
  }
  return reflected << 32;
}

// The factors that move a lane `bits` further on: for its first half (the
// higher powers) and for its second.
__attribute__((target("pclmul,sse2"))) __m128i FoldFactors(unsigned bits) {
  return _mm_set_epi64x(static_cast<long long>(FoldFactor(bits - 1)),
                        static_cast<long long>(FoldFactor(bits + 63)));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i lane, __m128i factors) {
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, factors, 0x00),
                       _mm_clmulepi64_si128(lane, factors, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// zlib's crc32 over any length (one call takes at most 4 GiB - 1).
uint32_t ZlibCrc32(const uint8_t* p, size_t length, uint32_t crc) {
  uLong value = crc;
  while (length > 0) {
    const uInt n = static_cast<uInt>(length < (size_t{1} << 30) ? length : size_t{1} << 30);
    value = crc32(value, p, n);
    p += n;
    length -= n;
  }
  return static_cast<uint32_t>(value);
}

// The CRC of the message whose start is folded into x and whose last length
// bytes are at p.
__attribute__((target("pclmul,sse2"))) uint32_t FoldedTail(__m128i x, const uint8_t* p, size_t length) {
  static const __m128i by128 = FoldFactors(128);
  for (; length >= 16; p += 16, length -= 16) x = _mm_xor_si128(Fold(x, by128), Load(p));
  alignas(16) uint8_t folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded), x);
  // zlib inverts before and after: started from all ones it takes the
  // folded bytes as they are, and its result is the inverted CRC wanted.
  return ZlibCrc32(p, length, ZlibCrc32(folded, sizeof folded, 0xFFFFFFFFu));
}

__attribute__((target("pclmul,sse2"))) uint32_t FoldedCrc32(const uint8_t* p, size_t length,
                                                             uint32_t crc) {
  static const __m128i by512 = FoldFactors(512), by384 = FoldFactors(384),
                       by256 = FoldFactors(256), by128 = FoldFactors(128);
  __m128i x0 = Load(p), x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
  // The inverted starting value goes over the message's first 32 bits.
  x0 = _mm_xor_si128(x0, _mm_cvtsi32_si128(static_cast<int>(~crc)));
  p += 64;
  length -= 64;
  for (; length >= 64; p += 64, length -= 64) {
    x0 = _mm_xor_si128(Fold(x0, by512), Load(p));
    x1 = _mm_xor_si128(Fold(x1, by512), Load(p + 16));
    x2 = _mm_xor_si128(Fold(x2, by512), Load(p + 32));
    x3 = _mm_xor_si128(Fold(x3, by512), Load(p + 48));
  }
  return FoldedTail(_mm_xor_si128(_mm_xor_si128(Fold(x0, by384), Fold(x1, by256)),
                                  _mm_xor_si128(Fold(x2, by128), x3)),
                    p, length);
}

#define QUARN_WIDE_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse2")))

// FoldFactors in each 16-byte lane.
QUARN_WIDE_TARGET __m512i WideFactors(unsigned bits) {
  const auto high = static_cast<long long>(FoldFactor(bits - 1));
  const auto low = static_cast<long long>(FoldFactor(bits + 63));
  return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

QUARN_WIDE_TARGET inline __m512i WideFold(__m512i lane, __m512i factors) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(lane, factors, 0x00),
                          _mm512_clmulepi64_epi128(lane, factors, 0x11));
}

QUARN_WIDE_TARGET inline __m512i WideLoad(const uint8_t* p) { return _mm512_loadu_si512(p); }

// The folding above with lanes of 64 bytes (four 16-byte lanes side by side
// in one register, VPCLMULQDQ multiplying each), four registers at a time:
// 256 bytes a step where the processor has it. At the end the four registers
// fold into one, its four 16-byte lanes into one, and FoldedTail ends as the
// narrow form does. length is at least 256.
QUARN_WIDE_TARGET uint32_t WideFoldedCrc32(const uint8_t* p, size_t length, uint32_t crc) {
  static const __m512i by2048 = WideFactors(2048);
  static const __m512i by1536 = WideFactors(1536);
  static const __m512i by1024 = WideFactors(1024);
  static const __m512i by512 = WideFactors(512);
  static const __m128i by384 = FoldFactors(384), by256 = FoldFactors(256), by128 = FoldFactors(128);
  __m512i x0 = WideLoad(p), x1 = WideLoad(p + 64), x2 = WideLoad(p + 128), x3 = WideLoad(p + 192);
  // The inverted starting value goes over the message's first 32 bits.
  x0 = _mm512_xor_si512(x0, _mm512_inserti32x4(_mm512_setzero_si512(),
                                                _mm_cvtsi32_si128(static_cast<int>(~crc)), 0));
  p += 256;
  length -= 256;
  for (; length >= 256; p += 256, length -= 256) {
    x0 = _mm512_xor_si512(WideFold(x0, by2048), WideLoad(p));
    x1 = _mm512_xor_si512(WideFold(x1, by2048), WideLoad(p + 64));
    x2 = _mm512_xor_si512(WideFold(x2, by2048), WideLoad(p + 128));
    x3 = _mm512_xor_si512(WideFold(x3, by2048), WideLoad(p + 192));
  }
  const __m512i z = _mm512_xor_si512(_mm512_xor_si512(WideFold(x0, by1536), WideFold(x1, by1024)),
                                     _mm512_xor_si512(WideFold(x2, by512), x3));
  alignas(64) __m128i lanes[4];
  _mm512_store_si512(lanes, z);
  const __m128i x = _mm_xor_si128(_mm_xor_si128(Fold(lanes[0], by384), Fold(lanes[1], by256)),
                                  _mm_xor_si128(Fold(lanes[2], by128), lanes[3]));
  return FoldedTail(x, p, length);
}

}  // namespace

uint32_t Crc32(const void* data, size_t length, uint32_t crc) {
  static const bool folds = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  static const bool folds_wide =
      folds && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
  const auto* p = static_cast<const uint8_t*>(data);
  if (!folds || length < 64) return ZlibCrc32(p, length, crc);
  if (folds_wide && length >= 256) return WideFoldedCrc32(p, length, crc);
  return FoldedCrc32(p, length, crc);
}

}  // namespace quarn::ntfs
