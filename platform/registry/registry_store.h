// The registry's file: registry.sqlite in the machine folder, shared by every
// process of the machine.
//
// Layout (SQLite, WAL journal):
//   meta(name PRIMARY KEY, value)      -- "format" = "quarn-registry", "fold" = 1
//   keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent, name BLOB, folded BLOB,
//        written)                      -- UNIQUE(parent, folded)
//   vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key, name BLOB, folded BLOB,
//        type, data BLOB)              -- UNIQUE(key, folded)
// Names are UTF-16LE exactly as given; folded names are the upper-cased names
// in UTF-16BE, so that the byte order of the blobs is the order of the UTF-16
// units and subkeys sort case-insensitively. The three roots are the keys 1 to
// 3 with parent 0 (their names are plain ASCII blobs, never shown). Key ids are never reused, so a handle to a deleted key
// finds no row and answers ERROR_KEY_DELETED. `written` is a FILETIME count.
//
// Every call of the Win32 functions is one transaction: writes take the write
// lock at their start (BEGIN IMMEDIATE) and wait for other processes through
// the busy timeout, so no write is lost; reads see one consistent snapshot.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win/types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quarn::registry {

using KeyId = int64_t;

constexpr KeyId kClassesRootId = 1;
constexpr KeyId kCurrentUserId = 2;
constexpr KeyId kLocalMachineId = 3;

struct ValueRecord {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct KeyInfo {
  DWORD subkeys = 0;
  DWORD maxSubkeyName = 0;  // characters
  DWORD values = 0;
  DWORD maxValueName = 0;  // characters
  DWORD maxValueData = 0;  // bytes
  FILETIME written{};
};

class Store {
 public:
  // The store of the current machine (quarn::MachineDir()), created on first
  // use when the machine folder exists. On failure answers nullptr with *error
  // ERROR_FILE_NOT_FOUND (no machine folder), ERROR_REGISTRY_IO_FAILED (the file
  // cannot be opened) or ERROR_REGISTRY_CORRUPT (it is not a registry), after a
  // message naming the file on stderr; the file is left as it was.
  static std::shared_ptr<Store> OfMachine(LSTATUS* error);

  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Runs body as one transaction (a write transaction when write is true) and
  // commits it when body answers ERROR_SUCCESS, else rolls it back. Answers
  // body's result, or the store's error when the transaction itself fails.
  // Calls of this process are serialised.
  LSTATUS Transact(bool write, const std::function<LSTATUS()>& body);

  // The operations below run inside Transact. Each answers ERROR_SUCCESS or
  // an error named with it, or the store's error when SQLite fails.

  // ERROR_SUCCESS when the key exists, else ERROR_KEY_DELETED.
  LSTATUS CheckKey(KeyId key);
  // The child of that name (case-insensitive), or *child = 0 when none.
  LSTATUS FindChild(KeyId parent, const std::u16string& name, KeyId* child);
  // Adds a child of that name (known to be missing).
  LSTATUS AddChild(KeyId parent, const std::u16string& name, KeyId* child);
  // The index-th child in folded order; ERROR_NO_MORE_ITEMS past the last.
  LSTATUS ChildAt(KeyId parent, DWORD index, std::u16string* name, FILETIME* written);
  // Whether the key has children.
  LSTATUS HasChildren(KeyId key, bool* has);
  // Removes the key and its values (its children are known to be none).
  LSTATUS RemoveKey(KeyId key);
  // The value of that name; ERROR_FILE_NOT_FOUND when missing.
  LSTATUS GetValue(KeyId key, const std::u16string& name, ValueRecord* value);
  // Stores a value, replacing one of the same name in its place.
  LSTATUS PutValue(KeyId key, const std::u16string& name, DWORD type, const BYTE* data, DWORD size);
  // Removes a value; ERROR_FILE_NOT_FOUND when missing.
  LSTATUS RemoveValue(KeyId key, const std::u16string& name);
  // The index-th value in the order values were first set; ERROR_NO_MORE_ITEMS past the last.
  LSTATUS ValueAt(KeyId key, DWORD index, ValueRecord* value);
  // Counts and largest sizes of the key's children and values.
  LSTATUS Info(KeyId key, KeyInfo* info);

  // Makes every committed transaction durable on disk.
  LSTATUS Flush();

  const std::string& file() const { return file_; }

 private:
  Store(sqlite3* db, std::string file);
  static LSTATUS Open(const std::string& file, std::shared_ptr<Store>* store);
  LSTATUS Initialise();
  LSTATUS Verify();
  LSTATUS Exec(const char* sql);
  // The prepared statement of sql, kept for the store's life; reset and
  // cleared of bindings when it is handed out.
  LSTATUS Prepare(const char* sql, sqlite3_stmt** statement);
  LSTATUS Failure(int code, const char* where);
  LSTATUS Touch(KeyId key);

  sqlite3* db_;
  std::string file_;
  std::mutex lock_;
  std::map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace quarn::registry
