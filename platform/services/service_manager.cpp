// The manager's calls on configurations and status: OpenSCManager,
// CreateService, OpenService, CloseServiceHandle, QueryServiceConfig,
// ChangeServiceConfig, DeleteService and the status queries. Starting is in
// service_start.cpp, controls in service_control.cpp.

#include <cstring>

#include "quarn/service_config.h"
#include "services/service_handle.h"
#include "win/errors.h"
#include "win/services.h"

#ifndef ERROR_INVALID_LEVEL
// Defined here only when the included error headers lack it; QueryServiceStatusEx answers it for
// any info level other than SC_STATUS_PROCESS_INFO.
#define ERROR_INVALID_LEVEL 124L
#endif

namespace quarn {
namespace {

// The longest name ValidName accepts, counted in UTF-16 units without the terminator: a name of
// 256 units passes and one of 257 fails.
constexpr size_t kMaxServiceNameUnits = 256;
// Both Map functions clear these four bits first and then add the specific rights each one stands
// for, so the access stored in a handle keeps only specific rights.
constexpr DWORD kGenericRead = 0x80000000u;
constexpr DWORD kGenericWrite = 0x40000000u;
constexpr DWORD kGenericExecute = 0x20000000u;
constexpr DWORD kGenericAll = 0x10000000u;

// Generic rights mapped to a service's rights, as Windows maps them.
DWORD MapServiceAccess(DWORD access) {
  // Specific rights in the request pass through unchanged; for example, GENERIC_READ|DELETE yields
  // DELETE plus the query, interrogate and enumerate rights added next.
  DWORD mapped = access & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
  if (access & kGenericRead) mapped |= 0x00020000u | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS |
                                       SERVICE_INTERROGATE | SERVICE_ENUMERATE_DEPENDENTS;
  if (access & kGenericWrite) mapped |= 0x00020000u | SERVICE_CHANGE_CONFIG;
  if (access & kGenericExecute)
    mapped |= 0x00020000u | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
              SERVICE_USER_DEFINED_CONTROL;
  if (access & kGenericAll) mapped |= SERVICE_ALL_ACCESS;
  return mapped;
}

// Maps manager requests the same way, but always adds SC_MANAGER_CONNECT, so even a request of 0
// gives a handle that OpenServiceW accepts.
DWORD MapManagerAccess(DWORD access) {
  DWORD mapped = access & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
  if (access & kGenericRead) mapped |= SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
  if (access & kGenericWrite) mapped |= SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG;
  if (access & kGenericExecute) mapped |= SC_MANAGER_CONNECT | SC_MANAGER_LOCK;
  if (access & kGenericAll) mapped |= SC_MANAGER_ALL_ACCESS;
  return mapped | SC_MANAGER_CONNECT;
}

// The object of a manager handle (manager true) or a service handle that
// holds the right; nullptr with ERROR_INVALID_HANDLE for a handle of the
// other kind, with ERROR_ACCESS_DENIED without the right, and for a handle
// that names no service object.
std::shared_ptr<ServiceObject> ObjectWithRight(SC_HANDLE handle, bool manager, DWORD right) {
  // LookupHandleAs yields nullptr for a handle that holds no ServiceObject, and the checks below
  // pass that nullptr straight through.
  std::shared_ptr<ServiceObject> object = LookupHandleAs<ServiceObject>(handle);
  // A service handle passed where a manager is expected, or the reverse, fails here before any
  // rights are compared.
  if (object && object->manager() != manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Every bit of right must be present: with access QUERY_CONFIG|QUERY_STATUS, asking for
  // QUERY_CONFIG passes, but asking for QUERY_CONFIG|CHANGE_CONFIG fails.
  if (object && (object->access() & right) != right) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return object;
}

std::shared_ptr<ServiceObject> ManagerWithRight(SC_HANDLE handle, DWORD right) {
  return ObjectWithRight(handle, true, right);
}

// Scans the name once and fails at the first forward or back slash, so only a slash-free name of 1
// to 256 units passes.
bool ValidName(const WCHAR* name) {
  if (name == nullptr || *name == u'\0') return false;
  size_t length = 0;
  for (const WCHAR* unit = name; *unit != u'\0'; ++unit, ++length) {
    if (*unit == u'/' || *unit == u'\\') return false;
  }
  return length <= kMaxServiceNameUnits;
}

// SERVICE_INTERACTIVE_PROCESS may accompany either Win32 kind. Any other combination fails:
// own-process|interactive passes, but own-process|share-process matches neither value after
// masking.
bool ValidType(DWORD type) {
  DWORD kind = type & ~SERVICE_INTERACTIVE_PROCESS;
  return kind == SERVICE_WIN32_OWN_PROCESS || kind == SERVICE_WIN32_SHARE_PROCESS;
}

// Boot and system starts, which lie below SERVICE_AUTO_START, fail; auto, demand and disabled
// pass.
bool ValidStart(DWORD start) { return start >= SERVICE_AUTO_START && start <= SERVICE_DISABLED; }

// DWORD is unsigned, so this single bound admits exactly the levels from SERVICE_ERROR_IGNORE to
// SERVICE_ERROR_CRITICAL.
bool ValidErrorControl(DWORD error_control) { return error_control <= SERVICE_ERROR_CRITICAL; }

bool Empty(LPCWSTR text) { return text == nullptr || *text == u'\0'; }

// Only LocalSystem runs services here: no account, or LocalSystem by name.
bool LocalSystem(LPCWSTR account) {
  // An absent or empty account counts as LocalSystem, which is what lets CreateServiceW accept a
  // null start name.
  if (Empty(account)) return true;
  std::u16string name(account);
  // The comparison is case-sensitive, so "localsystem" is refused.
  return name == u"LocalSystem" || name == u".\\LocalSystem";
}

// Sets the thread's last error and returns FALSE, so the BOOL entry points can fail in one
// statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Copies a text behind the structure; advances *next.
LPWSTR Place(const std::u16string& text, BYTE** next) {
  // The caller must already have sized the buffer for every text; QueryServiceConfigW does that.
  // Copies size+1 units so the terminator comes along: a 3-unit text takes 8 bytes and moves *next
  // by 8.
  LPWSTR at = reinterpret_cast<LPWSTR>(*next);
  std::memcpy(at, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  *next += (text.size() + 1) * sizeof(char16_t);
  return at;
}

}  // namespace

std::shared_ptr<ServiceObject> ServiceWithRight(SC_HANDLE handle, DWORD right) {
  return ObjectWithRight(handle, false, right);
}

}  // namespace quarn

// Only the local machine and the active database are served: any machine name fails, and so does
// any database name other than ServicesActive, while null or empty means the default.
SC_HANDLE OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD dwDesiredAccess) {
  if (!quarn::Empty(lpMachineName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (!quarn::Empty(lpDatabaseName) && std::u16string(lpDatabaseName) != u"ServicesActive") {
    SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
    return nullptr;
  }
  // A manager object has an empty name, and its access is mapped once here, so later checks
  // compare specific rights only.
  return quarn::InsertHandle(
      std::make_shared<quarn::ServiceObject>(true, u"", quarn::MapManagerAccess(dwDesiredAccess)));
}

SC_HANDLE CreateServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, LPCWSTR lpDisplayName,
                         DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType,
                         DWORD dwErrorControl, LPCWSTR lpBinaryPathName, LPCWSTR lpLoadOrderGroup,
                         LPDWORD lpdwTagId, LPCWSTR lpDependencies, LPCWSTR lpServiceStartName,
                         LPCWSTR lpPassword) {
  // The error for a bad handle or a missing right comes from the handle check, so none is set
  // here.
  if (!quarn::ManagerWithRight(hSCManager, SC_MANAGER_CREATE_SERVICE)) return nullptr;
  if (!quarn::ValidName(lpServiceName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (!quarn::ValidType(dwServiceType) || !quarn::ValidStart(dwStartType) ||
      !quarn::ValidErrorControl(dwErrorControl) || quarn::Empty(lpBinaryPathName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Load order groups, tags, dependencies, accounts other than LocalSystem and passwords are all
  // refused with ERROR_NOT_SUPPORTED.
  if (!quarn::Empty(lpLoadOrderGroup) || lpdwTagId != nullptr || !quarn::Empty(lpDependencies) ||
      !quarn::LocalSystem(lpServiceStartName) || !quarn::Empty(lpPassword)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  std::u16string name(lpServiceName);
  quarn::RemoveIfMarkedAndStopped(name);
  quarn::ServiceConfig existing;
  // If the name still reads back after the call above, a set delete_flag gives
  // ERROR_SERVICE_MARKED_FOR_DELETE, and otherwise ERROR_SERVICE_EXISTS.
  if (quarn::ReadServiceConfig(name, &existing) == 0) {
    SetLastError(existing.delete_flag ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
    return nullptr;
  }
  quarn::ServiceConfig config;
  config.name = name;
  config.type = dwServiceType;
  config.start = dwStartType;
  config.error_control = dwErrorControl;
  config.image_path = lpBinaryPathName;
  // An absent or empty display name falls back to the service name, so a newly written config
  // never has an empty display name.
  config.display_name = quarn::Empty(lpDisplayName) ? name : std::u16string(lpDisplayName);
  // WriteServiceConfig is passed true only here, where the service is new; ChangeServiceConfigW
  // and DeleteService pass false.
  if (DWORD error = quarn::WriteServiceConfig(config, true); error != 0) {
    SetLastError(error);
    return nullptr;
  }
  // The new handle's access comes from dwDesiredAccess alone; creating the service grants nothing
  // beyond what was asked for.
  return quarn::InsertHandle(
      std::make_shared<quarn::ServiceObject>(false, name, quarn::MapServiceAccess(dwDesiredAccess)));
}

SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess) {
  if (!quarn::ManagerWithRight(hSCManager, SC_MANAGER_CONNECT)) return nullptr;
  if (!quarn::ValidName(lpServiceName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::u16string name(lpServiceName);
  quarn::RemoveIfMarkedAndStopped(name);
  quarn::ServiceConfig config;
  if (DWORD error = quarn::ReadServiceConfig(name, &config); error != 0) {
    SetLastError(error);
    return nullptr;
  }
  // The object keeps config.name as read back, not the caller's text, and every later call on this
  // handle reads and writes by that name.
  return quarn::InsertHandle(std::make_shared<quarn::ServiceObject>(
      false, config.name, quarn::MapServiceAccess(dwDesiredAccess)));
}

// Closes manager and service handles alike; a handle to any other kind of object stays open, and
// FALSE is returned.
BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
  if (!quarn::LookupHandleAs<quarn::ServiceObject>(hSCObject)) return FALSE;
  quarn::RemoveHandle(hSCObject);
  return TRUE;
}

BOOL QueryServiceConfigW(SC_HANDLE hService, LPQUERY_SERVICE_CONFIGW lpServiceConfig, DWORD cbBufSize,
                         LPDWORD pcbBytesNeeded) {
  std::shared_ptr<quarn::ServiceObject> service = quarn::ServiceWithRight(hService, SERVICE_QUERY_CONFIG);
  if (!service) return FALSE;
  if (pcbBytesNeeded == nullptr) return quarn::Fail(ERROR_INVALID_ADDRESS);
  quarn::ServiceConfig config;
  if (DWORD error = quarn::ReadServiceConfig(service->name(), &config); error != 0) return quarn::Fail(error);
  // The empty group and the empty dependency list (a double terminator).
  const std::u16string image = config.image_path, group, dependencies(1, u'\0'),
                       account = config.object_name, display = config.display_name;
  // The size is the fixed structure plus five texts with one terminator each (the +5). Example:
  // image 10 units, group 0, dependencies 1, account 11, display 6 give
  // sizeof(QUERY_SERVICE_CONFIGW) + 33*2 bytes.
  DWORD needed = static_cast<DWORD>(sizeof(QUERY_SERVICE_CONFIGW) +
                                    (image.size() + group.size() + dependencies.size() + account.size() +
                                     display.size() + 5) * sizeof(char16_t));
  *pcbBytesNeeded = needed;
  // The needed size is stored before this check, so a first call with a null buffer learns how
  // much to allocate.
  if (lpServiceConfig == nullptr || cbBufSize < needed) return quarn::Fail(ERROR_INSUFFICIENT_BUFFER);
  // The texts go directly after the structure in the caller's buffer, so every returned pointer
  // points into that same buffer.
  BYTE* next = reinterpret_cast<BYTE*>(lpServiceConfig + 1);
  lpServiceConfig->dwServiceType = config.type;
  lpServiceConfig->dwStartType = config.start;
  lpServiceConfig->dwErrorControl = config.error_control;
  lpServiceConfig->dwTagId = 0;
  lpServiceConfig->lpBinaryPathName = quarn::Place(image, &next);
  lpServiceConfig->lpLoadOrderGroup = quarn::Place(group, &next);
  // dependencies already holds one NUL, and Place adds another, so the list ends in two NULs: the
  // form of an empty multi-string.
  lpServiceConfig->lpDependencies = quarn::Place(dependencies, &next);
  lpServiceConfig->lpServiceStartName = quarn::Place(account, &next);
  lpServiceConfig->lpDisplayName = quarn::Place(display, &next);
  return TRUE;
}

BOOL ChangeServiceConfigW(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType,
                          DWORD dwErrorControl, LPCWSTR lpBinaryPathName, LPCWSTR lpLoadOrderGroup,
                          LPDWORD lpdwTagId, LPCWSTR lpDependencies, LPCWSTR lpServiceStartName,
                          LPCWSTR lpPassword, LPCWSTR lpDisplayName) {
  std::shared_ptr<quarn::ServiceObject> service = quarn::ServiceWithRight(hService, SERVICE_CHANGE_CONFIG);
  if (!service) return FALSE;
  quarn::ServiceConfig config;
  if (DWORD error = quarn::ReadServiceConfig(service->name(), &config); error != 0) return quarn::Fail(error);
  if (config.delete_flag) return quarn::Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
  // SERVICE_NO_CHANGE skips the check for that field. A null binary path keeps the current one,
  // but an empty path is refused.
  if ((dwServiceType != SERVICE_NO_CHANGE && !quarn::ValidType(dwServiceType)) ||
      (dwStartType != SERVICE_NO_CHANGE && !quarn::ValidStart(dwStartType)) ||
      (dwErrorControl != SERVICE_NO_CHANGE && !quarn::ValidErrorControl(dwErrorControl)) ||
      (lpBinaryPathName != nullptr && *lpBinaryPathName == u'\0'))
    return quarn::Fail(ERROR_INVALID_PARAMETER);
  // Unlike CreateServiceW, a null start name means no change here; a non-null one must still be
  // LocalSystem, and an empty string counts as LocalSystem.
  if (!quarn::Empty(lpLoadOrderGroup) || lpdwTagId != nullptr || !quarn::Empty(lpDependencies) ||
      (lpServiceStartName != nullptr && !quarn::LocalSystem(lpServiceStartName)) || !quarn::Empty(lpPassword))
    return quarn::Fail(ERROR_NOT_SUPPORTED);
  if (dwServiceType != SERVICE_NO_CHANGE) config.type = dwServiceType;
  if (dwStartType != SERVICE_NO_CHANGE) config.start = dwStartType;
  if (dwErrorControl != SERVICE_NO_CHANGE) config.error_control = dwErrorControl;
  if (lpBinaryPathName != nullptr) config.image_path = lpBinaryPathName;
  // A null or empty display name keeps the current one.
  if (lpDisplayName != nullptr && *lpDisplayName != u'\0') config.display_name = lpDisplayName;
  // Every field is validated before any is applied, so a rejected call leaves the stored config
  // untouched.
  if (DWORD error = quarn::WriteServiceConfig(config, false); error != 0) return quarn::Fail(error);
  return TRUE;
}

BOOL DeleteService(SC_HANDLE hService) {
  std::shared_ptr<quarn::ServiceObject> service = quarn::ServiceWithRight(hService, DELETE);
  if (!service) return FALSE;
  quarn::ServiceConfig config;
  if (DWORD error = quarn::ReadServiceConfig(service->name(), &config); error != 0) return quarn::Fail(error);
  // A second DeleteService on the same service fails here with ERROR_SERVICE_MARKED_FOR_DELETE.
  if (config.delete_flag) return quarn::Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
  SERVICE_STATUS_PROCESS status;
  // While the service runs, only the delete flag is written and the key stays; a stopped service
  // has its key deleted at once.
  if (quarn::ReadServiceStatus(config.name, &status)) {
    config.delete_flag = true;
    if (DWORD error = quarn::WriteServiceConfig(config, false); error != 0) return quarn::Fail(error);
    return TRUE;
  }
  if (DWORD error = quarn::DeleteServiceKey(config.name); error != 0) return quarn::Fail(error);
  return TRUE;
}

BOOL QueryServiceStatusEx(SC_HANDLE hService, DWORD InfoLevel, LPBYTE lpBuffer, DWORD cbBufSize,
                          LPDWORD pcbBytesNeeded) {
  std::shared_ptr<quarn::ServiceObject> service = quarn::ServiceWithRight(hService, SERVICE_QUERY_STATUS);
  if (!service) return FALSE;
  if (InfoLevel != SC_STATUS_PROCESS_INFO) return quarn::Fail(ERROR_INVALID_LEVEL);
  if (pcbBytesNeeded == nullptr) return quarn::Fail(ERROR_INVALID_ADDRESS);
  *pcbBytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
  // The size is reported before this check, as in QueryServiceConfigW.
  if (lpBuffer == nullptr || cbBufSize < sizeof(SERVICE_STATUS_PROCESS))
    return quarn::Fail(ERROR_INSUFFICIENT_BUFFER);
  SERVICE_STATUS_PROCESS status;
  // The result is ignored: for a service that is not running, ReadServiceStatus still fills in a
  // stopped status, and that is what gets returned.
  quarn::ReadServiceStatus(service->name(), &status);
  std::memcpy(lpBuffer, &status, sizeof(status));
  return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
  SERVICE_STATUS_PROCESS status;
  DWORD needed = 0;
  // Builds on the Ex call with a local buffer, so it needs the same SERVICE_QUERY_STATUS right and
  // reports the same errors.
  if (!QueryServiceStatusEx(hService, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                            sizeof(status), &needed))
    return FALSE;
  if (lpServiceStatus == nullptr) return quarn::Fail(ERROR_INVALID_ADDRESS);
  // Copies only sizeof(SERVICE_STATUS) bytes, the leading fields that SERVICE_STATUS_PROCESS
  // shares with it; the process id and flags are dropped.
  std::memcpy(lpServiceStatus, &status, sizeof(*lpServiceStatus));
  return TRUE;
}
