// The registry: HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT and HKEY_CURRENT_USER,
// kept in the machine's registry.sqlite and shared by every program of the
// machine. Keys are case-insensitive and case-preserving; subkeys enumerate
// in case-insensitive order, values in the order they were first set; a
// value keeps its type and its exact bytes.
//
// The functions answer Win32 error codes as their result (they leave
// GetLastError alone, as Windows does). Beyond the codes of each function,
// every call can answer ERROR_INVALID_HANDLE (not an open key),
// ERROR_KEY_DELETED (the key was deleted while this handle was open),
// ERROR_ACCESS_DENIED (the handle was opened without the right the call
// needs), ERROR_FILE_NOT_FOUND (the machine folder does not exist),
// ERROR_REGISTRY_IO_FAILED (registry.sqlite cannot be opened, read or
// written) and ERROR_REGISTRY_CORRUPT (the file is not a registry); the last
// three also print a message naming the file on stderr.
#pragma once

#include "win/types.h"

// The predefined keys, with their Windows values.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000000))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000001))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000002))))

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_RESOURCE_LIST 8
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

// Options of RegCreateKeyExW; every key of this registry is kept on disk.
#define REG_OPTION_RESERVED 0x00000000L
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_OPTION_CREATE_LINK 0x00000002L
#define REG_OPTION_BACKUP_RESTORE 0x00000004L
#define REG_OPTION_OPEN_LINK 0x00000008L

// Dispositions of RegCreateKeyExW.
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// Access rights of a key handle (the standard and generic rights, DELETE,
// GENERIC_READ ..., are accepted too and belong to the headers of their areas).
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x00020019
#define KEY_WRITE 0x00020006
#define KEY_EXECUTE 0x00020019
#define KEY_ALL_ACCESS 0x000F003F

// Creates the key path lpSubKey below hKey, every missing level of it, or opens
// it when it exists (*lpdwDisposition, when given, tells which). An empty or
// NULL lpSubKey opens hKey itself; one trailing backslash is accepted. samDesired
// is recorded in the handle and checked by later calls. Answers
// ERROR_BAD_PATHNAME for a path with an empty level ("\\a", "a\\\\b"),
// ERROR_ACCESS_DENIED when a level must be created and hKey lacks
// KEY_CREATE_SUB_KEY, ERROR_INVALID_PARAMETER for a NULL phkResult.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                        DWORD dwOptions, REGSAM samDesired,
                        const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);

// Opens an existing key; ERROR_FILE_NOT_FOUND when some level of the path is
// missing (nothing is created). Path rules as RegCreateKeyExW.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult);

// Reads a value (NULL or empty name: the key's default value). lpType, when
// given, receives the type. With lpData NULL only the size is answered in
// *lpcbData. When *lpcbData is smaller than the data: ERROR_MORE_DATA with
// *lpcbData set to the size needed; what lpData then holds is unspecified, as on
// Windows (this layer leaves it untouched). ERROR_FILE_NOT_FOUND for a missing
// value; ERROR_INVALID_PARAMETER for lpData without lpcbData. Needs
// KEY_QUERY_VALUE.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData);

// Stores a value (NULL or empty name: the default value) with its type and
// exactly the cbData bytes given; an existing value of that name is replaced
// and keeps its place in the enumeration. ERROR_INVALID_PARAMETER for NULL
// lpData with a non-zero cbData. Needs KEY_SET_VALUE.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                       const BYTE* lpData, DWORD cbData);

// Deletes a value; ERROR_FILE_NOT_FOUND when there is none of that name.
// Needs KEY_SET_VALUE.
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);

// Deletes the key lpSubKey below hKey (empty: hKey itself) with its values.
// Only a key without subkeys can be deleted: ERROR_ACCESS_DENIED for one with
// subkeys and for a predefined key; ERROR_FILE_NOT_FOUND for a missing key;
// ERROR_INVALID_PARAMETER for NULL lpSubKey. Open handles to the deleted key
// answer ERROR_KEY_DELETED from then on.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);

// The dwIndex-th subkey in case-insensitive order. *lpcchName holds the
// capacity of lpName in characters, terminator included, and receives the
// name's length without the terminator. ERROR_NO_MORE_ITEMS past the last
// subkey; ERROR_MORE_DATA when the name does not fit, with *lpcchName set to
// the capacity needed (terminator included). Keys carry no class: lpClass
// receives "" when given. Needs KEY_ENUMERATE_SUB_KEYS.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                      LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                      PFILETIME lpftLastWriteTime);

// The dwIndex-th value in the order the values were first set. Name sizes as
// RegEnumKeyExW, data sizes as RegQueryValueExW: ERROR_MORE_DATA when the
// name or the data does not fit, with *lpcchValueName set to the capacity
// needed (terminator included) and *lpcbData to the data size; ERROR_NO_MORE_ITEMS
// past the last value. Needs KEY_QUERY_VALUE.
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

// Counts and largest sizes of a key's subkeys and values (name lengths in
// characters without the terminator, data in bytes) and its last write time;
// every output is optional. Keys carry no class and no security descriptor
// (both sizes 0). Needs KEY_QUERY_VALUE.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                         LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime);

// Makes every change made so far (by any process of the machine) durable on
// disk before it returns.
LSTATUS RegFlushKey(HKEY hKey);

// Closes a key handle; closing a predefined key does nothing and succeeds.
LSTATUS RegCloseKey(HKEY hKey);
