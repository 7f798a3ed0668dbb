// Hand-made FILE records for the parser tests: a header, attributes laid
// out as on disk, the end marker and the update-sequence protection.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

namespace mft_test {

using Bytes = std::vector<BYTE>;

inline void Put(Bytes& b, size_t offset, const void* value, size_t width) {
  if (b.size() < offset + width) b.resize(offset + width, 0);
  std::memcpy(&b[offset], value, width);
}
template <typename T>
void PutValue(Bytes& b, size_t offset, T value) {
  Put(b, offset, &value, sizeof(T));
}

inline void PutName(Bytes& b, size_t offset, const std::u16string& name) {
  if (!name.empty()) Put(b, offset, name.data(), name.size() * 2);
}

// A resident attribute with the given value.
inline Bytes Resident(DWORD type, const Bytes& value, const std::u16string& name = u"") {
  Bytes a;
  const size_t nameOffset = 24;
  const size_t valueOffset = (nameOffset + name.size() * 2 + 7) / 8 * 8;
  PutValue<DWORD>(a, 0, type);
  PutValue<BYTE>(a, 8, 0);
  PutValue<BYTE>(a, 9, static_cast<BYTE>(name.size()));
  PutValue<WORD>(a, 10, static_cast<WORD>(nameOffset));
  PutValue<DWORD>(a, 16, static_cast<DWORD>(value.size()));
  PutValue<WORD>(a, 20, static_cast<WORD>(valueOffset));
  PutName(a, nameOffset, name);
  if (!value.empty()) Put(a, valueOffset, value.data(), value.size());
  a.resize((valueOffset + value.size() + 7) / 8 * 8, 0);
  PutValue<DWORD>(a, 4, static_cast<DWORD>(a.size()));
  return a;
}

// The value of a $FILE_NAME.
inline Bytes FileNameValue(ULONGLONG parent, const std::u16string& name, BYTE nameSpace = 1) {
  Bytes v(66, 0);
  PutValue<ULONGLONG>(v, 0, parent | (1ULL << 48));  // sequence number above the 48 bits
  PutValue<BYTE>(v, 64, static_cast<BYTE>(name.size()));
  PutValue<BYTE>(v, 65, nameSpace);
  PutName(v, 66, name);
  return v;
}

inline Bytes FileName(ULONGLONG parent, const std::u16string& name, BYTE nameSpace = 1) {
  return Resident(0x30, FileNameValue(parent, name, nameSpace));
}

// A non-resident attribute piece with the given run list.
inline Bytes NonResident(DWORD type, const Bytes& runList, ULONGLONG dataSize,
                         const std::u16string& name = u"", ULONGLONG lowestVcn = 0,
                         WORD flags = 0) {
  // A compressed or sparse piece's header holds its compressed size at 64.
  const size_t nameOffset = (flags & 0x8001) != 0 ? 72 : 64;
  Bytes a(nameOffset, 0);
  const size_t runOffset = (nameOffset + name.size() * 2 + 7) / 8 * 8;
  PutValue<DWORD>(a, 0, type);
  PutValue<BYTE>(a, 8, 1);
  PutValue<BYTE>(a, 9, static_cast<BYTE>(name.size()));
  PutValue<WORD>(a, 10, static_cast<WORD>(nameOffset));
  PutValue<WORD>(a, 12, flags);
  PutValue<ULONGLONG>(a, 16, lowestVcn);
  PutValue<WORD>(a, 32, static_cast<WORD>(runOffset));
  PutValue<ULONGLONG>(a, 40, dataSize);
  PutValue<ULONGLONG>(a, 48, dataSize);
  PutValue<ULONGLONG>(a, 56, dataSize);
  if (nameOffset == 72) PutValue<ULONGLONG>(a, 64, dataSize);
  PutName(a, nameOffset, name);
  Put(a, runOffset, runList.data(), runList.size());
  a.resize((a.size() + 7) / 8 * 8, 0);
  PutValue<DWORD>(a, 4, static_cast<DWORD>(a.size()));
  return a;
}

// One attribute-list entry: the attribute (type, name, first VCN of the
// piece) and the record that holds it.
inline Bytes ListEntry(DWORD type, ULONGLONG record, ULONGLONG lowestVcn = 0,
                       const std::u16string& name = u"") {
  Bytes e;
  const size_t nameOffset = 26;
  PutValue<DWORD>(e, 0, type);
  PutValue<BYTE>(e, 6, static_cast<BYTE>(name.size()));
  PutValue<BYTE>(e, 7, static_cast<BYTE>(nameOffset));
  PutValue<ULONGLONG>(e, 8, lowestVcn);
  PutValue<ULONGLONG>(e, 16, record | (1ULL << 48));
  PutName(e, nameOffset, name);
  e.resize((nameOffset + name.size() * 2 + 7) / 8 * 8, 0);
  PutValue<WORD>(e, 4, static_cast<WORD>(e.size()));
  return e;
}

// A resident $ATTRIBUTE_LIST of the entries, in their order.
inline Bytes AttributeList(const std::vector<Bytes>& entries) {
  Bytes value;
  for (const Bytes& e : entries) value.insert(value.end(), e.begin(), e.end());
  return Resident(0x20, value);
}

// A 1024-byte FILE record (in use; a directory when asked) holding the
// attributes, with its update-sequence array at 48.
inline Bytes FileRecordBytes(const std::vector<Bytes>& attributes, bool directory = false,
                             ULONGLONG base = 0) {
  Bytes r(1024, 0);
  std::memcpy(r.data(), "FILE", 4);
  PutValue<WORD>(r, 4, 48);
  PutValue<WORD>(r, 6, 3);
  PutValue<WORD>(r, 20, 56);
  PutValue<WORD>(r, 22, static_cast<WORD>(directory ? 3 : 1));
  PutValue<ULONGLONG>(r, 32, base);
  size_t offset = 56;
  for (const Bytes& a : attributes) {
    std::memcpy(&r[offset], a.data(), a.size());
    offset += a.size();
  }
  PutValue<DWORD>(r, offset, 0xFFFFFFFFu);
  PutValue<DWORD>(r, 24, static_cast<DWORD>(offset + 8));
  PutValue<DWORD>(r, 28, 1024);
  return r;
}

// Protects a record as it is written to disk: the last word of every
// 512-byte stride moves into the update-sequence array.
inline void Protect(Bytes& r) {
  const WORD check = 0x0042;
  PutValue<WORD>(r, 48, check);
  for (size_t i = 1; i <= r.size() / 512; ++i) {
    std::memcpy(&r[48 + 2 * i], &r[i * 512 - 2], 2);
    PutValue<WORD>(r, i * 512 - 2, check);
  }
}

}  // namespace mft_test
