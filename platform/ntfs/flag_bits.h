// The library declares the flag fields of its on-disk structures (file
// attributes, file-name namespaces) as enums. A damaged or foreign volume may
// hold any bits there, and loading a value outside an enum's range through
// the enum type is undefined; these read and write such fields as the plain
// unsigned bits they are.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quarn::ntfs {

// The unsigned integer as wide as Field.
template <typename Field>
using FlagBitsOf = std::conditional_t<
    sizeof(Field) == 1, uint8_t,
    std::conditional_t<sizeof(Field) == 2, uint16_t,
                       std::conditional_t<sizeof(Field) == 4, uint32_t, uint64_t>>>;

// The bits stored in field, as they lie in memory (little-endian on disk).
template <typename Field>
FlagBitsOf<Field> FlagBits(const Field& field) {
  static_assert(sizeof(Field) <= 8);
  FlagBitsOf<Field> bits;
  std::memcpy(&bits, &field, sizeof bits);
  return bits;
}

// Stores bits into field without passing them through the enum type.
template <typename Field>
void SetFlagBits(Field* field, FlagBitsOf<Field> bits) {
  std::memcpy(field, &bits, sizeof bits);
}

// The same for a field of a packed structure, given by its address (a
// typed reference to it could be unaligned).
template <typename Bits>
Bits FlagBitsAt(const void* field) {
  Bits bits;
  std::memcpy(&bits, field, sizeof bits);
  return bits;
}

template <typename Bits>
void SetFlagBitsAt(void* field, Bits bits) {
  std::memcpy(field, &bits, sizeof bits);
}

}  // namespace quarn::ntfs
