// Parsing the object names of the native calls (nt_names.h).

#include "nt/nt_names.h"

#include "nt/status.h"
#include "files/path_parse.h"
#include "win/registry.h"

namespace quarn {
namespace {

// Whether text starts with prefix, letter case ignored when insensitive.
bool StartsWith(std::u16string_view text, std::u16string_view prefix, bool insensitive) {
  // A text shorter than the prefix never matches.
  if (text.size() < prefix.size()) return false;
  const std::u16string_view head = text.substr(0, prefix.size());
  return insensitive ? NamesEqualNoCase(head, prefix) : head == prefix;
}

bool IsDriveLetter(char16_t unit) {
  // ASCII letters only.
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

// "C:" is the volume, "C:\..." a file; anything else names nothing here.
NTSTATUS ParseDosDevice(std::u16string_view rest, NtName* name) {
  if (rest.size() < 2 || !IsDriveLetter(rest[0]) || rest[1] != u':')
    return STATUS_OBJECT_NAME_INVALID;
  name->kind = NtNameKind::file;
  if (rest.size() == 2) {
    // "C:" becomes the volume path "\\.\C:".
    name->win32_path = u"\\\\.\\" + std::u16string(rest);
    return STATUS_SUCCESS;
  }
  // "C:\dir" is kept as it stands.
  if (rest[2] != u'\\') return STATUS_OBJECT_NAME_INVALID;  // "C:dir" is relative
  name->win32_path = std::u16string(rest);
  return STATUS_SUCCESS;
}

NTSTATUS ParseKeyboard(std::u16string_view number, NtName* name) {
  // Exactly one digit: "KeyboardClass0" opens keyboard 0, "KeyboardClass10" and a bare
  // "KeyboardClass" are invalid.
  if (number.size() != 1 || number[0] < u'0' || number[0] > u'9')
    return STATUS_OBJECT_NAME_INVALID;
  name->kind = NtNameKind::keyboard;
  name->keyboard = number[0] - u'0';
  return STATUS_SUCCESS;
}

// "\REGISTRY\MACHINE[\path]" or "\REGISTRY\USER[\path]".
NTSTATUS ParseRegistry(std::u16string_view rest, NtName* name) {
  struct Root {
    std::u16string_view word;
    HKEY key;
  };
  // Roots match in any case; "MACHINEX" is skipped because what follows the word must be empty or
  // start with a backslash.
  const Root roots[] = {{u"MACHINE", HKEY_LOCAL_MACHINE}, {u"USER", HKEY_CURRENT_USER}};
  for (const Root& root : roots) {
    if (!StartsWith(rest, root.word, true)) continue;
    std::u16string_view tail = rest.substr(root.word.size());
    if (!tail.empty() && tail[0] != u'\\') continue;
    name->kind = NtNameKind::registry;
    name->registry_root = root.key;
    // The separating backslash is dropped: "MACHINE\SOFTWARE\X" gives the path "SOFTWARE\X", and
    // "MACHINE" alone an empty path.
    name->key_path = std::u16string(tail.empty() ? tail : tail.substr(1));
    return STATUS_SUCCESS;
  }
  return STATUS_OBJECT_NAME_NOT_FOUND;
}

}  // namespace

std::u16string TextOf(const UNICODE_STRING* text) {
  if (text == nullptr || text->Buffer == nullptr) return {};
  // Length counts bytes, so 10 bytes give 5 units; an odd last byte is dropped, and no terminator
  // is needed.
  return std::u16string(text->Buffer, text->Length / sizeof(WCHAR));
}

NTSTATUS ParseNtName(const OBJECT_ATTRIBUTES* attributes, NtName* name) {
  if (attributes == nullptr || attributes->ObjectName == nullptr) return STATUS_INVALID_PARAMETER;
  const std::u16string text = TextOf(attributes->ObjectName);
  if (attributes->RootDirectory != nullptr) {
    // Only keys open below another key; file names are always full here.
    name->kind = NtNameKind::registry;
    // The root handle is taken as an HKEY and the whole name as a path below it; NtCreateFile
    // turns such names into STATUS_OBJECT_TYPE_MISMATCH.
    name->registry_root = reinterpret_cast<HKEY>(attributes->RootDirectory);
    name->key_path = text;
    return STATUS_SUCCESS;
  }
  const bool insensitive = (attributes->Attributes & OBJ_CASE_INSENSITIVE) != 0;
  const std::u16string_view view(text);
  if (StartsWith(view, u"\\??\\", insensitive)) return ParseDosDevice(view.substr(4), name);
  if (StartsWith(view, u"\\DosDevices\\", insensitive))
    return ParseDosDevice(view.substr(12), name);
  if (StartsWith(view, u"\\Device\\KeyboardClass", insensitive))
    return ParseKeyboard(view.substr(21), name);
  // The registry's names are case-insensitive whatever the attributes say.
  if (StartsWith(view, u"\\REGISTRY\\", true)) {
    // 10 is the length of "\REGISTRY\"; a root other than MACHINE or USER is not found.
    const NTSTATUS status = ParseRegistry(view.substr(10), name);
    return status == STATUS_SUCCESS ? status : STATUS_OBJECT_NAME_NOT_FOUND;
  }
  // A bare "\REGISTRY" is not found, while "\REGISTRYX" is invalid.
  if (StartsWith(view, u"\\REGISTRY", true) && view.size() == 9) return STATUS_OBJECT_NAME_NOT_FOUND;
  return STATUS_OBJECT_NAME_INVALID;
}

bool IsSoftwareBranch(const NtName& name) {
  if (name.kind != NtNameKind::registry || name.registry_root != HKEY_LOCAL_MACHINE) return false;
  const std::u16string_view path(name.key_path);
  // The first component of the key path, or the whole path when it has no backslash: "SOFTWARE\X"
  // and "software" count, "SOFTWAREX" does not.
  const std::u16string_view first = path.substr(0, path.find(u'\\'));
  return NamesEqualNoCase(first, u"SOFTWARE");
}

}  // namespace quarn
