// The system's operations for the engine, with every range it asks the
// volume to read ahead noted, for the tests of what the MFT scan reads
// ahead. Install with SetEngineIo around the scan; one recording at a time.
#pragma once

#include <cstring>
#include <vector>

#include <windows.h>

#include "engine_io.h"
#include "win/read_ahead.h"
#include "win32_io.h"

namespace mft_test {

inline std::vector<QUARN_READ_AHEAD_RANGE>*& ReadAheadsNoted() {
  static std::vector<QUARN_READ_AHEAD_RANGE>* noted = nullptr;
  return noted;
}

// Operations that note the read-aheads into *noted and pass every call on.
inline EngineIo ReadAheadRecordingIo(std::vector<QUARN_READ_AHEAD_RANGE>* noted) {
  ReadAheadsNoted() = noted;
  EngineIo io = Win32EngineIo();
  io.control = [](HANDLE handle, DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes,
                  DWORD* returned) {
    if (code == FSCTL_QUARN_READ_AHEAD && in != nullptr && ReadAheadsNoted() != nullptr) {
      for (DWORD at = 0; at + sizeof(QUARN_READ_AHEAD_RANGE) <= inBytes; at += sizeof(QUARN_READ_AHEAD_RANGE)) {
        QUARN_READ_AHEAD_RANGE range;
        std::memcpy(&range, static_cast<const BYTE*>(in) + at, sizeof range);
        ReadAheadsNoted()->push_back(range);
      }
    }
    return Win32EngineIo().control(handle, code, in, inBytes, out, outBytes, returned);
  };
  return io;
}

}  // namespace mft_test
