// The process snapshot: CreateToolhelp32Snapshot, Process32FirstW,
// Process32NextW over the machine's own processes (quarn/machine_processes.h):
// a process of the host or of another machine is in none of its snapshots.
// Every snapshot begins with the machine's "System" process, the kernel's
// work for the whole machine, as Windows' begin with its own; the machine's
// processes follow in the order of their ids (quarn/process_ids.h: none of
// them has System's id, wherever the machine runs).

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "sync/kernel_object.h"
#include "processes/proc_reader.h"
#include "processes/process_object.h"
#include "quarn/machine_processes.h"
#include "quarn/process_ids.h"
#include "quarn/utf16_convert.h"
#include "win/errors.h"
#include "win/system.h"

namespace quarn {
namespace {

// Windows' base priority of each class, by the nice value Linux shows.
LONG BasePriority(int nice) {
  return nice >= 15 ? 4 : nice >= 5 ? 6 : nice > -3 ? 8 : nice > -8 ? 10 : nice > -15 ? 13 : 24;
}

class SnapshotObject : public KernelObject {
 public:
  std::vector<PROCESSENTRY32W> entries;
  size_t next = 0;  // the entry Process32NextW answers
};

// The entry of the machine's "System" process: a child of no process, one
// thread for each processor, at the base priority of the normal class.
PROCESSENTRY32W SystemEntry() {
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  entry.th32ProcessID = kSystemProcessId;
  entry.th32ParentProcessID = kIdleProcessId;
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  entry.cntThreads = processors > 0 ? static_cast<DWORD>(processors) : 1;
  entry.pcPriClassBase = 8;
  const std::u16string name = u"System";
  name.copy(entry.szExeFile, name.size());
  return entry;
}

BOOL Answer(HANDLE snapshot, LPPROCESSENTRY32W entry, bool first) {
  std::shared_ptr<SnapshotObject> object = LookupHandleAs<SnapshotObject>(snapshot);
  if (!object) return FALSE;
  if (entry == nullptr || entry->dwSize < sizeof(PROCESSENTRY32W)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  if (first) object->next = 0;
  if (object->next >= object->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  DWORD size = entry->dwSize;
  *entry = object->entries[object->next++];
  entry->dwSize = size;
  return TRUE;
}

}  // namespace
}  // namespace quarn

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID) {
  (void)th32ProcessID;  // only module and heap snapshots use it
  if (dwFlags != TH32CS_SNAPPROCESS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto snapshot = std::make_shared<quarn::SnapshotObject>();
  snapshot->entries.push_back(quarn::SystemEntry());
  for (pid_t pid : quarn::MachineProcesses()) {
    quarn::ProcStat stat;
    if (!quarn::ReadProcStat(pid, &stat)) continue;  // ended meanwhile
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    entry.th32ProcessID = quarn::WindowsProcessId(pid);
    entry.th32ParentProcessID = quarn::WindowsProcessId(stat.ppid);
    entry.cntThreads = stat.threads;
    entry.pcPriClassBase = quarn::BasePriority(stat.nice);
    std::u16string name = quarn::Utf8ToUtf16(quarn::ProcessImageName(pid, stat));
    if (name.size() >= MAX_PATH) name.resize(MAX_PATH - 1);
    name.copy(entry.szExeFile, name.size());
    snapshot->entries.push_back(entry);
  }
  // A process whose Linux id is System's is known by an id above all others.
  std::sort(snapshot->entries.begin() + 1, snapshot->entries.end(),
            [](const PROCESSENTRY32W& a, const PROCESSENTRY32W& b) { return a.th32ProcessID < b.th32ProcessID; });
  HANDLE handle = quarn::InsertHandle(std::move(snapshot));
  return handle != nullptr ? handle : INVALID_HANDLE_VALUE;
}

BOOL Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
  return quarn::Answer(hSnapshot, lppe, true);
}

BOOL Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
  return quarn::Answer(hSnapshot, lppe, false);
}
