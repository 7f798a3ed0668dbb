// A service's configuration in the registry, in the values Windows keeps
// under HKLM "SYSTEM\CurrentControlSet\Services\<name>".

#include "quarn/service_config.h"

#include <vector>

#include "win/errors.h"
#include "win/registry.h"

namespace quarn {
namespace {

// Ends in a backslash so KeyPathOf can append a service name directly; SpellingOf drops it to open
// Services itself.
constexpr char16_t kServicesKey[] = u"SYSTEM\\CurrentControlSet\\Services\\";

std::u16string KeyPathOf(const std::u16string& name) { return kServicesKey + name; }

// Registry errors as the manager answers them.
DWORD ManagerError(LSTATUS status) {
  // A missing key means no such service; every other status passes through as its number.
  return status == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST)
                                        : static_cast<DWORD>(status);
}

bool ReadNumber(HKEY key, const char16_t* value, DWORD* number) {
  // Succeeds only for a REG_DWORD of exactly four bytes; a longer value does not fit the four-byte
  // buffer and the query answers ERROR_MORE_DATA.
  DWORD type = 0, size = sizeof(*number);
  LSTATUS status = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(number), &size);
  return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(*number);
}

// A text value, empty when missing or not a text.
std::u16string ReadText(HKEY key, const char16_t* value) {
  DWORD type = 0, size = 0;
  // This first query passes no buffer, so it only learns the type and the byte size.
  if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return u"";
  if (type != REG_SZ && type != REG_EXPAND_SZ) return u"";
  // One unit more than the data holds, all zeros, so the text ends in a terminator even when the
  // stored bytes lack one: 10 bytes give 6 units; the string then stops at the first terminator.
  std::vector<char16_t> text(size / sizeof(char16_t) + 1, u'\0');
  if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
      ERROR_SUCCESS)
    return u"";
  return std::u16string(text.data());
}

LSTATUS WriteNumber(HKEY key, const char16_t* value, DWORD number) {
  return RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
}

LSTATUS WriteText(HKEY key, const char16_t* value, DWORD type, const std::u16string& text) {
  // The size counts the terminator: "abc" is written as 8 bytes.
  return RegSetValueExW(key, value, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// The key's own spelling of the name: the subkey of Services that matches.
std::u16string SpellingOf(const std::u16string& name) {
  HKEY services = nullptr;
  std::u16string parent(kServicesKey);
  parent.pop_back();
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, parent.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &services) !=
      ERROR_SUCCESS)
    return name;
  std::u16string spelled = name;
  char16_t buffer[256];
  // Compares only ASCII letters without case; any enumeration error, ERROR_NO_MORE_ITEMS at the
  // end included, stops the search and the given spelling stays.
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    if (RegEnumKeyExW(services, index, buffer, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    std::u16string candidate(buffer, length);
    if (candidate.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      char16_t a = candidate[i], b = name[i];
      if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
      if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
      same = a == b;
    }
    if (same) {
      spelled = candidate;
      break;
    }
  }
  RegCloseKey(services);
  return spelled;
}

}  // namespace

DWORD ReadServiceConfig(const std::u16string& name, ServiceConfig* config) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPathOf(name).c_str(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return ManagerError(status);
  ServiceConfig read;
  // The key's own spelling replaces the caller's, so asking for "eventlog" reports a stored
  // "EventLog".
  read.name = SpellingOf(name);
  DWORD number = 0;
  // A key without a service type is no service (Windows keeps other keys
  // under Services too).
  if (!ReadNumber(key, u"Type", &read.type)) {
    RegCloseKey(key);
    return ERROR_SERVICE_DOES_NOT_EXIST;
  }
  // Start and ErrorControl keep ServiceConfig's initial values when absent; DeleteFlag counts only
  // as a nonzero DWORD.
  if (ReadNumber(key, u"Start", &number)) read.start = number;
  if (ReadNumber(key, u"ErrorControl", &number)) read.error_control = number;
  read.delete_flag = ReadNumber(key, u"DeleteFlag", &number) && number != 0;
  read.image_path = ReadText(key, u"ImagePath");
  read.display_name = ReadText(key, u"DisplayName");
  read.object_name = ReadText(key, u"ObjectName");
  // The caller's *config is assigned only after this, so each failure leaves it as it was.
  RegCloseKey(key);
  *config = read;
  return 0;
}

DWORD WriteServiceConfig(const ServiceConfig& config, bool create) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPathOf(config.name).c_str(), 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, &key, &disposition);
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  // With create set, an existing key counts as a service only when it has a Type value; a key
  // without one is taken over and filled in.
  if (create && disposition == REG_OPENED_EXISTING_KEY) {
    DWORD type = 0;
    bool exists = ReadNumber(key, u"Type", &type);
    if (exists) {
      RegCloseKey(key);
      return ERROR_SERVICE_EXISTS;
    }
  }
  // A braced list runs its writes left to right and all of them are tried even after one fails;
  // the first failure in that order is answered once the key is closed.
  LSTATUS results[] = {
      WriteNumber(key, u"Type", config.type),
      WriteNumber(key, u"Start", config.start),
      WriteNumber(key, u"ErrorControl", config.error_control),
      WriteText(key, u"ImagePath", REG_EXPAND_SZ, config.image_path),
      WriteText(key, u"DisplayName", REG_SZ, config.display_name),
      WriteText(key, u"ObjectName", REG_SZ, config.object_name),
      config.delete_flag ? WriteNumber(key, u"DeleteFlag", 1) : LSTATUS{ERROR_SUCCESS},
  };
  RegCloseKey(key);
  for (LSTATUS result : results) {
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
  }
  return 0;
}

DWORD DeleteServiceKey(const std::u16string& name) {
  return static_cast<DWORD>(RegDeleteKeyW(HKEY_LOCAL_MACHINE, KeyPathOf(name).c_str()));
}

void RemoveIfMarkedAndStopped(const std::u16string& name) {
  ServiceConfig config;
  // Deletes the key only when the config reads, DeleteFlag is set, and ReadServiceStatus answers
  // false.
  if (ReadServiceConfig(name, &config) != 0 || !config.delete_flag) return;
  SERVICE_STATUS_PROCESS status;
  if (!ReadServiceStatus(name, &status)) DeleteServiceKey(name);
}

}  // namespace quarn
