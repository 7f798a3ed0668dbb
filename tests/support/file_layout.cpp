/*
 * Finds where a file's clusters lie and moves some of them, through volume control codes on a file
 * handle opened for attributes only. RunsOfPath asks for retrieval pointers page by page, and
 * MoveFileClusters hands its file handle to the volume handle's move request and closes it
 * afterwards.
 */
#include "file_layout.h"

namespace quarn_test {
namespace {

// The file opened for its layout only, shared with every other user.
HANDLE OpenForLayout(const std::u16string& path) {
  // Sharing every mode lets a file that is held open elsewhere still be examined, and backup
  // semantics let directories open too.
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::vector<std::pair<uint64_t, uint64_t>> RunsOfPath(const std::u16string& path) {
  std::vector<std::pair<uint64_t, uint64_t>> runs;
  HANDLE file = OpenForLayout(path);
  if (file == INVALID_HANDLE_VALUE) return runs;
  STARTING_VCN_INPUT_BUFFER start{};
  // Each page has room for a 16-byte header plus 256 extents of 16 bytes each.
  alignas(8) BYTE answer[16 + 16 * 256];
  for (;;) {
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(file, FSCTL_GET_RETRIEVAL_POINTERS, &start, sizeof start,
                                    answer, sizeof answer, &returned, nullptr);
    if (!ok && GetLastError() != ERROR_MORE_DATA) break;
    const auto* pointers = reinterpret_cast<const RETRIEVAL_POINTERS_BUFFER*>(answer);
    for (DWORD i = 0; i < pointers->ExtentCount; ++i) {
      // Each pair is a run's LCN and the VCN just after it: {(100,4),(500,10)} puts VCN 0-3 at LCN
      // 100 and VCN 4-9 at LCN 500.
      runs.emplace_back(static_cast<uint64_t>(pointers->Extents[i].Lcn.QuadPart),
                        static_cast<uint64_t>(pointers->Extents[i].NextVcn.QuadPart));
    }
    if (ok || pointers->ExtentCount == 0) break;
    start.StartingVcn = pointers->Extents[pointers->ExtentCount - 1].NextVcn;
  }
  CloseHandle(file);
  return runs;
}

bool MoveFileClusters(HANDLE volume, const std::u16string& path, uint64_t vcn, uint64_t lcn,
                      uint64_t count) {
  HANDLE file = OpenForLayout(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  MOVE_FILE_DATA move{};
  move.FileHandle = file;
  move.StartingVcn.QuadPart = static_cast<LONGLONG>(vcn);
  move.StartingLcn.QuadPart = static_cast<LONGLONG>(lcn);
  move.ClusterCount = static_cast<DWORD>(count);
  DWORD returned = 0;
  const BOOL ok =
      DeviceIoControl(volume, FSCTL_MOVE_FILE, &move, sizeof move, nullptr, 0, &returned, nullptr);
  CloseHandle(file);
  return ok != FALSE;
}

}  // namespace quarn_test
