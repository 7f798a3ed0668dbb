// The Session Manager key of the test machine's registry, which holds the
// boot-time program's entries (BootExecute) and the list saved before a
// request (BootExecuteBak).
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace quarn_test {

inline constexpr char16_t kSessionManager[] =
    u"System\\CurrentControlSet\\Control\\Session Manager";

// The bytes of a REG_MULTI_SZ list: each entry ended by a NUL, the list by
// one more.
std::vector<BYTE> MultiStringBytes(const std::vector<std::u16string>& entries);

// Writes a REG_MULTI_SZ value of the key, the bytes as they stand, creating
// the key; a test failure when that cannot be done.
void WriteSessionManagerBytes(const char16_t* name, const std::vector<BYTE>& data);
// The same for every unit of a list as it stands.
void WriteSessionManagerList(const char16_t* name, const std::u16string& list);

// Every byte of a value of the key (at most 64 KiB), *type its type when
// given; empty when it cannot be read.
std::vector<BYTE> ReadSessionManagerBytes(const char16_t* name, DWORD* type = nullptr);
// Every unit of a REG_MULTI_SZ value of the key; empty when it cannot be read
// or is of another type.
std::u16string ReadSessionManagerList(const char16_t* name);

}  // namespace quarn_test
