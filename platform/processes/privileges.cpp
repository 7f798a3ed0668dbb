// Process tokens and privileges: OpenProcessToken, LookupPrivilegeValueW,
// AdjustTokenPrivileges.
//
// The process has one token. A privilege is held when the process runs as
// root (effective uid 0), which may do on Linux what the privilege allows on
// Windows, or was started from BootExecute (boot_phase.h), which runs as the
// system; nobody else holds any. Held privileges start disabled, as
// Windows gives them, and calls such as ExitWindowsEx ask whether one is
// enabled.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <set>
#include <vector>

#include "quarn/boot_phase.h"
#include "sync/kernel_object.h"
#include "processes/process_object.h"
#include "processes/process_token.h"
#include "win/errors.h"
#include "win/files.h"
#include "win/system.h"

namespace quarn {
namespace {

struct Privilege {
  const char16_t* name;
  DWORD luid;
};

const Privilege kPrivileges[] = {
    {u"SeBackupPrivilege", kBackupPrivilege},
    {u"SeRestorePrivilege", kRestorePrivilege},
    {u"SeShutdownPrivilege", kShutdownPrivilege},
    {u"SeManageVolumePrivilege", kManageVolumePrivilege},
};

class TokenObject : public KernelObject {
 public:
  explicit TokenObject(DWORD granted) : access(granted) {}
  const DWORD access;
};

struct TokenState {
  std::mutex lock;
  std::set<DWORD> enabled;
  std::set<DWORD> removed;  // SE_PRIVILEGE_REMOVED: gone for the life of the process
};

TokenState& State() {
  static TokenState* state = new TokenState;  // outlives static destructors
  return *state;
}

bool IsKnown(const LUID& luid) {
  if (luid.HighPart != 0) return false;
  for (const Privilege& privilege : kPrivileges)
    if (privilege.luid == luid.LowPart) return true;
  return false;
}

bool IsHeldLocked(TokenState& state, DWORD luid) {
  return (geteuid() == 0 || IsBootExecuteProcess()) && !state.removed.count(luid);
}

char16_t FoldCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameName(const char16_t* a, const char16_t* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (FoldCase(*a) != FoldCase(*b)) return false;
  return *a == *b;
}

DWORD AttributesLocked(TokenState& state, DWORD luid) {
  return state.enabled.count(luid) ? SE_PRIVILEGE_ENABLED : 0;
}

}  // namespace

bool IsPrivilegeEnabled(DWORD luid) {
  TokenState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.enabled.count(luid) != 0 && IsHeldLocked(state, luid);
}

}  // namespace quarn

BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
  std::shared_ptr<quarn::ProcessObject> process =
      quarn::ProcessFromHandle(ProcessHandle, PROCESS_QUERY_INFORMATION);
  if (!process) return FALSE;
  if (process->pid() != getpid()) {
    SetLastError(ERROR_ACCESS_DENIED);  // other processes' tokens are not known here
    return FALSE;
  }
  if (TokenHandle == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // MAXIMUM_ALLOWED grants what the caller may have: all of its own token.
  const DWORD granted = (DesiredAccess & MAXIMUM_ALLOWED) ? TOKEN_ALL_ACCESS : DesiredAccess;
  HANDLE token = quarn::InsertHandle(std::make_shared<quarn::TokenObject>(granted));
  if (token == nullptr) return FALSE;
  *TokenHandle = token;
  return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid) {
  if (lpSystemName != nullptr && *lpSystemName != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);  // no other machine is reachable
    return FALSE;
  }
  if (lpName == nullptr || lpLuid == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const quarn::Privilege& privilege : quarn::kPrivileges) {
    if (quarn::SameName(privilege.name, lpName)) {
      lpLuid->LowPart = privilege.luid;
      lpLuid->HighPart = 0;
      return TRUE;
    }
  }
  SetLastError(ERROR_NO_SUCH_PRIVILEGE);
  return FALSE;
}

BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges,
                           PTOKEN_PRIVILEGES NewState, DWORD BufferLength,
                           PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength) {
  std::shared_ptr<quarn::TokenObject> token = quarn::LookupHandleAs<quarn::TokenObject>(TokenHandle);
  if (!token) return FALSE;
  if ((token->access & TOKEN_ADJUST_PRIVILEGES) == 0 ||
      (PreviousState != nullptr && (token->access & TOKEN_QUERY) == 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!DisableAllPrivileges && NewState == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  quarn::TokenState& state = quarn::State();
  std::lock_guard<std::mutex> guard(state.lock);

  // The privileges to change, each with the attributes it is to get.
  std::vector<std::pair<DWORD, DWORD>> changes;
  if (DisableAllPrivileges) {
    for (DWORD luid : state.enabled) changes.emplace_back(luid, 0);
  } else {
    const LUID_AND_ATTRIBUTES* entries = NewState->Privileges;  // PrivilegeCount of them
    for (DWORD i = 0; i < NewState->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& entry = entries[i];
      if (!quarn::IsKnown(entry.Luid)) {
        SetLastError(ERROR_NO_SUCH_PRIVILEGE);
        return FALSE;
      }
      changes.emplace_back(entry.Luid.LowPart, entry.Attributes);
    }
  }

  // The earlier state of every privilege whose state changes.
  std::vector<LUID_AND_ATTRIBUTES> previous;
  bool all_assigned = true;
  for (const auto& [luid, attributes] : changes) {
    bool enable = (attributes & SE_PRIVILEGE_ENABLED) != 0;
    bool remove = (attributes & SE_PRIVILEGE_REMOVED) != 0;
    if (!quarn::IsHeldLocked(state, luid)) {
      all_assigned = false;
      continue;
    }
    if (remove || enable != (state.enabled.count(luid) != 0))
      previous.push_back({{luid, 0}, quarn::AttributesLocked(state, luid)});
  }
  if (PreviousState != nullptr) {
    DWORD needed = static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) +
                                      std::max<size_t>(previous.size(), 1) * sizeof(LUID_AND_ATTRIBUTES));
    if (ReturnLength != nullptr) *ReturnLength = needed;
    if (BufferLength < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    PreviousState->PrivilegeCount = static_cast<DWORD>(previous.size());
    LUID_AND_ATTRIBUTES* out = PreviousState->Privileges;
    for (size_t i = 0; i < previous.size(); ++i) out[i] = previous[i];
  }
  for (const auto& [luid, attributes] : changes) {
    if (!quarn::IsHeldLocked(state, luid)) continue;
    if (attributes & SE_PRIVILEGE_REMOVED) {
      state.enabled.erase(luid);
      state.removed.insert(luid);
    } else if (attributes & SE_PRIVILEGE_ENABLED) {
      state.enabled.insert(luid);
    } else {
      state.enabled.erase(luid);
    }
  }
  SetLastError(all_assigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
  return TRUE;
}
