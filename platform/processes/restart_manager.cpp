// The restart manager's sessions: which processes hold a drive's volume.
// A process holds an NTFS drive while it has the volume mounted, that is
// while it keeps the exclusive flock on the drive's image; /proc/locks names
// the process that took each flock, by device and inode of the file.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/drive_map.h"
#include "files/path_parse.h"
#include "processes/proc_reader.h"
#include "quarn/process_ids.h"
#include "quarn/utf16_convert.h"
#include "win/errors.h"
#include "win/restart_manager.h"

namespace quarn {
namespace {

struct Sessions {
  std::mutex lock;
  DWORD next = 1;
  std::map<DWORD, std::vector<std::u16string>> files;
};

Sessions& TheSessions() {
  static Sessions* sessions = new Sessions();
  return *sessions;
}

// The image (or block device) under an NTFS drive the path lies on; empty
// for a folder drive or a path that names no drive.
std::filesystem::path ImageOf(const std::u16string& name) {
  Win32Path path;
  Drive drive;
  DWORD error = ERROR_SUCCESS;
  if (!ParseWin32Path(name, false, &path, &error)) return {};
  if (path.kind == PathKind::physical_drive) {
    if (!FindPhysicalDrive(path.disk, &drive, &error)) return {};
  } else if (!FindPathDrive(&path, &drive, &error)) {
    return {};
  }
  return drive.is_ntfs() ? drive.target : std::filesystem::path();
}

// The processes holding a flock on the file, from /proc/locks (a line:
// "N: FLOCK ADVISORY WRITE PID MAJOR:MINOR:INODE 0 EOF", numbers of the
// device in hex; a waiter's line has "->" there and holds nothing).
std::set<pid_t> FlockHolders(const std::filesystem::path& file) {
  std::set<pid_t> holders;
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return holders;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, kind, mode, access, owner, where;
    if (!(words >> number >> kind)) continue;
    if (kind != "FLOCK") continue;
    if (!(words >> mode >> access >> owner >> where)) continue;
    unsigned major_number = 0, minor_number = 0;
    unsigned long long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode) != 3) continue;
    // The lock is on the file's inode (for a block device: its node in /dev).
    if (inode == st.st_ino && makedev(major_number, minor_number) == st.st_dev)
      holders.insert(static_cast<pid_t>(std::atol(owner.c_str())));
  }
  return holders;
}

// One answer row for a process; false when it ended meanwhile.
bool DescribeProcess(pid_t pid, RM_PROCESS_INFO* info) {
  ProcStat stat;
  if (!ReadProcStat(pid, &stat)) return false;
  *info = RM_PROCESS_INFO{};
  info->Process.dwProcessId = WindowsProcessId(pid);
  const uint64_t start = StartAsFileTime(stat);
  info->Process.ProcessStartTime.dwLowDateTime = static_cast<DWORD>(start);
  info->Process.ProcessStartTime.dwHighDateTime = static_cast<DWORD>(start >> 32);
  std::u16string name = Utf8ToUtf16(ProcessImageName(pid, stat));
  if (name.size() > CCH_RM_MAX_APP_NAME) name.resize(CCH_RM_MAX_APP_NAME);
  name.copy(info->strAppName, name.size());
  info->ApplicationType = RmUnknownApp;
  return true;
}

}  // namespace
}  // namespace quarn

DWORD RmStartSession(DWORD* pSessionHandle, DWORD, WCHAR strSessionKey[]) {
  if (pSessionHandle == nullptr) return ERROR_INVALID_PARAMETER;
  quarn::Sessions& sessions = quarn::TheSessions();
  std::lock_guard<std::mutex> guard(sessions.lock);
  const DWORD handle = sessions.next++;
  sessions.files[handle];
  *pSessionHandle = handle;
  if (strSessionKey != nullptr) {
    // A key unique to the session on this host: the process and the handle.
    char key[CCH_RM_SESSION_KEY + 1];
    std::snprintf(key, sizeof key, "%016llx%016llx", static_cast<unsigned long long>(getpid()),
                  static_cast<unsigned long long>(handle));
    for (int i = 0; i <= CCH_RM_SESSION_KEY; ++i) strSessionKey[i] = static_cast<WCHAR>(key[i]);
  }
  return ERROR_SUCCESS;
}

DWORD RmRegisterResources(DWORD dwSessionHandle, UINT nFiles, LPCWSTR rgsFileNames[], UINT nApplications,
                          RM_UNIQUE_PROCESS[], UINT nServices, LPCWSTR[]) {
  if (nApplications != 0 || nServices != 0 || (nFiles != 0 && rgsFileNames == nullptr))
    return ERROR_INVALID_PARAMETER;
  quarn::Sessions& sessions = quarn::TheSessions();
  std::lock_guard<std::mutex> guard(sessions.lock);
  auto session = sessions.files.find(dwSessionHandle);
  if (session == sessions.files.end()) return ERROR_INVALID_HANDLE;
  for (UINT i = 0; i < nFiles; ++i) {
    if (rgsFileNames[i] != nullptr) session->second.emplace_back(rgsFileNames[i]);
  }
  return ERROR_SUCCESS;
}

DWORD RmGetList(DWORD dwSessionHandle, UINT* pnProcInfoNeeded, UINT* pnProcInfo, RM_PROCESS_INFO rgAffectedApps[],
                LPDWORD lpdwRebootReasons) {
  if (pnProcInfoNeeded == nullptr || pnProcInfo == nullptr) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> files;
  {
    quarn::Sessions& sessions = quarn::TheSessions();
    std::lock_guard<std::mutex> guard(sessions.lock);
    auto session = sessions.files.find(dwSessionHandle);
    if (session == sessions.files.end()) return ERROR_INVALID_HANDLE;
    files = session->second;
  }
  std::set<pid_t> holders;
  for (const std::u16string& file : files) {
    const std::filesystem::path image = quarn::ImageOf(file);
    if (image.empty()) continue;
    for (pid_t pid : quarn::FlockHolders(image)) holders.insert(pid);
  }
  std::vector<RM_PROCESS_INFO> found;
  for (pid_t pid : holders) {
    RM_PROCESS_INFO info;
    if (quarn::DescribeProcess(pid, &info)) found.push_back(info);
  }
  if (lpdwRebootReasons != nullptr) *lpdwRebootReasons = 0;
  *pnProcInfoNeeded = static_cast<UINT>(found.size());
  if (found.size() > *pnProcInfo || (!found.empty() && rgAffectedApps == nullptr)) {
    *pnProcInfo = 0;
    return ERROR_MORE_DATA;
  }
  for (size_t i = 0; i < found.size(); ++i) rgAffectedApps[i] = found[i];
  *pnProcInfo = static_cast<UINT>(found.size());
  return ERROR_SUCCESS;
}

DWORD RmEndSession(DWORD dwSessionHandle) {
  quarn::Sessions& sessions = quarn::TheSessions();
  std::lock_guard<std::mutex> guard(sessions.lock);
  return sessions.files.erase(dwSessionHandle) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
