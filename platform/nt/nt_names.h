// Object names of the native calls (nt/objects.h): what a name in an
// OBJECT_ATTRIBUTES stands for, in the terms the shared code takes.
#pragma once

#include <string>

#include "nt/objects.h"
#include "win/types.h"

namespace quarn {

enum class NtNameKind { file, keyboard, registry };

struct NtName {
  NtNameKind kind = NtNameKind::file;
  std::u16string win32_path;  // file: "\\.\C:" for a volume, "C:\dir\file" otherwise
  int keyboard = 0;           // keyboard: N of \Device\KeyboardClassN
  HKEY registry_root = nullptr;  // registry: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or a key handle
  std::u16string key_path;       // registry: the levels below it ("" for the root itself)
};

// The text of a counted string (its Length bytes, never past them).
std::u16string TextOf(const UNICODE_STRING* text);

// What the attributes name. Answers STATUS_SUCCESS, STATUS_INVALID_PARAMETER
// for missing attributes, STATUS_OBJECT_NAME_INVALID for a name of no known
// form or a relative file name, STATUS_OBJECT_NAME_NOT_FOUND for a name
// under \REGISTRY that is neither MACHINE nor USER.
NTSTATUS ParseNtName(const OBJECT_ATTRIBUTES* attributes, NtName* name);

// True when a registry name lies in the machine's SOFTWARE branch (\REGISTRY\MACHINE\SOFTWARE and below).
bool IsSoftwareBranch(const NtName& name);

}  // namespace quarn
