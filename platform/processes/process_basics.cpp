// The running process: executable path, id, exit.

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "processes/process_id.h"
#include "quarn/process_ids.h"
#include "quarn/utf16_convert.h"
#include "win/errors.h"
#include "win/process.h"

// Only a null module, meaning the running executable, is answered. Its path is read from the
// /proc/self/exe link as UTF-8 and converted to UTF-16.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  if (hModule != nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::string target(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", target.data(), target.size());
  if (length <= 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // readlink writes no terminator, so the string is cut to the length it reports.
  target.resize(static_cast<size_t>(length));
  const std::u16string path = quarn::Utf8ToUtf16(target);
  if (nSize == 0 || lpFilename == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Truncation example: a 10-character path with nSize 10 copies 9 characters plus a terminator
  // and returns 10, so the caller can spot truncation by a result equal to nSize.
  if (path.size() >= nSize) {
    std::memcpy(lpFilename, path.data(), (nSize - 1) * sizeof(WCHAR));
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(path.size());
}

DWORD GetCurrentProcessId() { return quarn::WindowsProcessId(quarn::OwnProcessId()); }

void ExitProcess(UINT uExitCode) { std::exit(static_cast<int>(uExitCode)); }
