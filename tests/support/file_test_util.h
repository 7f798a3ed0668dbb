// Small helpers of the file-call tests: UTF-16 text from literals and back,
// whole-file writes and reads through the Win32 calls.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace quarn_test {

inline std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Creates (or replaces) a file with the given bytes; false on any failure.
inline bool WriteWhole(const std::u16string& path, const std::string& bytes,
                       DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  CloseHandle(h);
  return ok && done == bytes.size();
}

// The whole content of a file, or "<error N>" when it cannot be read.
inline std::string ReadWhole(const std::u16string& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<error " + std::to_string(GetLastError()) + ">";
  std::string out;
  char buffer[4096];
  DWORD done = 0;
  while (ReadFile(h, buffer, sizeof buffer, &done, nullptr) && done > 0) out.append(buffer, done);
  CloseHandle(h);
  return out;
}

// The names FindFirstFileW/FindNextFileW give for a pattern, in order; the
// error of the first call when it fails ("!N").
inline std::vector<std::string> FindNames(const std::u16string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return {"!" + std::to_string(GetLastError())};
  do names.push_back(Narrow(data.cFileName));
  while (FindNextFileW(h, &data));
  const DWORD end = GetLastError();
  FindClose(h);
  if (end != ERROR_NO_MORE_FILES) names.push_back("!end " + std::to_string(end));
  return names;
}

}  // namespace quarn_test
