// The rows of registry.sqlite: keys and values (see registry_store.h for the
// layout). Every function runs inside Store::Transact.

#include <sqlite3.h>
#include <time.h>

#include "registry/registry_paths.h"
#include "registry/registry_store.h"
#include "win/errors.h"

namespace quarn::registry {
namespace {

// Names as stored: UTF-16LE, whatever the byte order of this machine.
std::string NameBlob(const std::u16string& name) {
  // Writes each UTF-16 unit low byte first, so u'A' (0x0041) becomes the bytes 41 00;
  // NameFromColumn reads this order back.
  std::string bytes;
  bytes.reserve(name.size() * 2);
  for (char16_t unit : name) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Folded names as stored: UTF-16BE, so that blob order is UTF-16 unit order.
std::string FoldedBlob(const std::u16string& name) {
  // Writes each folded unit high byte first so that bytewise blob order matches unit order: units
  // 0x00FF and 0x0100 become 00 FF and 01 00, which sorts 0x00FF first, whereas low byte first
  // would give FF 00 and 00 01 and sort 0x0100 first.
  std::string bytes;
  bytes.reserve(name.size() * 2);
  for (char16_t unit : FoldName(name)) {
    bytes.push_back(static_cast<char>(unit >> 8));
    bytes.push_back(static_cast<char>(unit & 0xFF));
  }
  return bytes;
}

// Rebuilds a name from a NameBlob column, low byte first; a trailing odd byte is dropped, and a
// NULL or empty blob gives size 0, so the loop never reads the pointer and the name is empty.
std::u16string NameFromColumn(sqlite3_stmt* statement, int column) {
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
  int size = sqlite3_column_bytes(statement, column);
  std::u16string name;
  for (int i = 0; i + 1 < size; i += 2) name.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return name;
}

void BindBlob(sqlite3_stmt* statement, int index, const std::string& bytes) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which callers need because they pass temporaries
  // from NameBlob or FoldedBlob that are destroyed once the call returns.
  sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// The current time as a FILETIME count (100 ns units since 1601).
int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The constant is the count of 100 ns units from 1601 to the Unix epoch, to which the realtime
  // clock's seconds and nanoseconds are added: tv_sec 1 and tv_nsec 500 add 10000000 + 5.
  return 116444736000000000LL + static_cast<int64_t>(now.tv_sec) * 10000000LL + now.tv_nsec / 100;
}

FILETIME FileTimeOf(int64_t count) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(count) & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(count) >> 32);
  return time;
}

ValueRecord ValueFromRow(sqlite3_stmt* statement) {
  ValueRecord value;
  value.name = NameFromColumn(statement, 0);
  value.type = static_cast<DWORD>(sqlite3_column_int64(statement, 1));
  const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(statement, 2));
  value.data.assign(data, data + sqlite3_column_bytes(statement, 2));
  return value;
}

}  // namespace

LSTATUS Store::CheckKey(KeyId key) {
  sqlite3_stmt* statement;
  LSTATUS status = Prepare("SELECT 1 FROM keys WHERE id = ?", &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, key);
  int code = sqlite3_step(statement);
  if (code == SQLITE_ROW) return ERROR_SUCCESS;
  if (code == SQLITE_DONE) return ERROR_KEY_DELETED;
  return Failure(code, "looking up a key");
}

LSTATUS Store::FindChild(KeyId parent, const std::u16string& name, KeyId* child) {
  sqlite3_stmt* statement;
  // Matches on the folded blob, so names that FoldName folds alike find the same row.
  LSTATUS status = Prepare("SELECT id FROM keys WHERE parent = ? AND folded = ?", &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, parent);
  BindBlob(statement, 2, FoldedBlob(name));
  int code = sqlite3_step(statement);
  if (code == SQLITE_ROW) {
    *child = sqlite3_column_int64(statement, 0);
    return ERROR_SUCCESS;
  }
  // No match still succeeds, with *child set to 0; callers tell a miss by that 0, not by the
  // status.
  if (code == SQLITE_DONE) {
    *child = 0;
    return ERROR_SUCCESS;
  }
  return Failure(code, "looking up a subkey");
}

LSTATUS Store::AddChild(KeyId parent, const std::u16string& name, KeyId* child) {
  sqlite3_stmt* statement;
  // Stores the name twice: as spelled, for listing, and folded, for lookups and ordering; the new
  // key starts with the current time as its write time.
  LSTATUS status = Prepare("INSERT INTO keys(parent, name, folded, written) VALUES(?, ?, ?, ?)", &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, parent);
  BindBlob(statement, 2, NameBlob(name));
  BindBlob(statement, 3, FoldedBlob(name));
  sqlite3_bind_int64(statement, 4, Now());
  int code = sqlite3_step(statement);
  if (code != SQLITE_DONE) return Failure(code, "adding a key");
  *child = sqlite3_last_insert_rowid(db_);
  return Touch(parent);
}

LSTATUS Store::ChildAt(KeyId parent, DWORD index, std::u16string* name, FILETIME* written) {
  sqlite3_stmt* statement;
  // Each call reruns the query and skips index rows in folded order: with children folding to A, B
  // and C, index 2 answers C and index 3 ERROR_NO_MORE_ITEMS.
  LSTATUS status =
      Prepare("SELECT name, written FROM keys WHERE parent = ? ORDER BY folded LIMIT 1 OFFSET ?", &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, parent);
  sqlite3_bind_int64(statement, 2, index);
  int code = sqlite3_step(statement);
  if (code == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (code != SQLITE_ROW) return Failure(code, "listing subkeys");
  *name = NameFromColumn(statement, 0);
  *written = FileTimeOf(sqlite3_column_int64(statement, 1));
  return ERROR_SUCCESS;
}

LSTATUS Store::HasChildren(KeyId key, bool* has) {
  sqlite3_stmt* statement;
  LSTATUS status = Prepare("SELECT 1 FROM keys WHERE parent = ? LIMIT 1", &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, key);
  int code = sqlite3_step(statement);
  if (code != SQLITE_ROW && code != SQLITE_DONE) return Failure(code, "listing subkeys");
  *has = code == SQLITE_ROW;
  return ERROR_SUCCESS;
}

LSTATUS Store::RemoveKey(KeyId key) {
  sqlite3_stmt* statement;
  // The parent is read before the row goes because Touch needs it once the key is deleted; a
  // missing key answers ERROR_KEY_DELETED.
  LSTATUS status = Prepare("SELECT parent FROM keys WHERE id = ?", &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, key);
  int code = sqlite3_step(statement);
  if (code == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (code != SQLITE_ROW) return Failure(code, "looking up a key");
  KeyId parent = sqlite3_column_int64(statement, 0);
  sqlite3_reset(statement);
  // The key's values go first, then its own row; a failing step returns at once without touching
  // the parent.
  for (const char* sql : {"DELETE FROM vals WHERE key = ?", "DELETE FROM keys WHERE id = ?"}) {
    status = Prepare(sql, &statement);
    if (status != ERROR_SUCCESS) return status;
    sqlite3_bind_int64(statement, 1, key);
    code = sqlite3_step(statement);
    if (code != SQLITE_DONE) return Failure(code, "deleting a key");
  }
  return Touch(parent);
}

LSTATUS Store::GetValue(KeyId key, const std::u16string& name, ValueRecord* value) {
  sqlite3_stmt* statement;
  // Looks up by folded name, so the answer carries the value's stored spelling, not necessarily
  // the one asked for; no row answers ERROR_FILE_NOT_FOUND.
  LSTATUS status = Prepare("SELECT name, type, data FROM vals WHERE key = ? AND folded = ?", &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, key);
  BindBlob(statement, 2, FoldedBlob(name));
  int code = sqlite3_step(statement);
  if (code == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (code != SQLITE_ROW) return Failure(code, "reading a value");
  *value = ValueFromRow(statement);
  return ERROR_SUCCESS;
}

// An existing value keeps its row, and with it its place in the enumeration,
// but takes the spelling of the new name, as a rewrite does on Windows.
LSTATUS Store::PutValue(KeyId key, const std::u16string& name, DWORD type, const BYTE* data, DWORD size) {
  sqlite3_stmt* statement;
  // The upsert relies on a uniqueness over (key, folded) in vals: a new name inserts a row, while
  // a folded match updates name, type and data in place and keeps its id.
  LSTATUS status = Prepare(
      "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
      " ON CONFLICT(key, folded) DO UPDATE SET name = ?2, type = ?4, data = ?5",
      &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, key);
  BindBlob(statement, 2, NameBlob(name));
  BindBlob(statement, 3, FoldedBlob(name));
  sqlite3_bind_int64(statement, 4, type);
  // A zero-length blob must still be a blob, not NULL.
  static const BYTE kNothing = 0;
  // SQLITE_STATIC binds the caller's buffer without a copy, which holds because the statement is
  // stepped before this function returns.
  sqlite3_bind_blob(statement, 5, size ? data : &kNothing, static_cast<int>(size), SQLITE_STATIC);
  int code = sqlite3_step(statement);
  if (code != SQLITE_DONE) return Failure(code, "writing a value");
  return Touch(key);
}

LSTATUS Store::RemoveValue(KeyId key, const std::u16string& name) {
  sqlite3_stmt* statement;
  LSTATUS status = Prepare("DELETE FROM vals WHERE key = ? AND folded = ?", &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, key);
  BindBlob(statement, 2, FoldedBlob(name));
  int code = sqlite3_step(statement);
  if (code != SQLITE_DONE) return Failure(code, "deleting a value");
  // sqlite3_changes counts the rows the DELETE removed; zero means no value matched, answered as
  // ERROR_FILE_NOT_FOUND without touching the key.
  if (sqlite3_changes(db_) == 0) return ERROR_FILE_NOT_FOUND;
  return Touch(key);
}

LSTATUS Store::ValueAt(KeyId key, DWORD index, ValueRecord* value) {
  sqlite3_stmt* statement;
  // Values list by row id, that is in insertion order, which PutValue keeps for rewrites; deleting
  // a value moves each later one down an index.
  LSTATUS status =
      Prepare("SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?", &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, key);
  sqlite3_bind_int64(statement, 2, index);
  int code = sqlite3_step(statement);
  if (code == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (code != SQLITE_ROW) return Failure(code, "listing values");
  *value = ValueFromRow(statement);
  return ERROR_SUCCESS;
}

LSTATUS Store::Info(KeyId key, KeyInfo* info) {
  // Aggregates always yield one row, even with no children, and coalesce turns an empty max into
  // 0; length of a name blob is in bytes, halved to UTF-16 units, so a longest name of 6 bytes
  // gives 3.
  sqlite3_stmt* statement;
  LSTATUS status = Prepare("SELECT count(*), coalesce(max(length(name)), 0) / 2 FROM keys WHERE parent = ?",
                           &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, key);
  int code = sqlite3_step(statement);
  if (code != SQLITE_ROW) return Failure(code, "counting subkeys");
  info->subkeys = static_cast<DWORD>(sqlite3_column_int64(statement, 0));
  info->maxSubkeyName = static_cast<DWORD>(sqlite3_column_int64(statement, 1));

  status = Prepare(
      "SELECT count(*), coalesce(max(length(name)), 0) / 2, coalesce(max(length(data)), 0) FROM vals WHERE key = ?",
      &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, key);
  code = sqlite3_step(statement);
  if (code != SQLITE_ROW) return Failure(code, "counting values");
  info->values = static_cast<DWORD>(sqlite3_column_int64(statement, 0));
  info->maxValueName = static_cast<DWORD>(sqlite3_column_int64(statement, 1));
  info->maxValueData = static_cast<DWORD>(sqlite3_column_int64(statement, 2));

  status = Prepare("SELECT written FROM keys WHERE id = ?", &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, key);
  code = sqlite3_step(statement);
  // The key's existence is checked last, so a missing key answers ERROR_KEY_DELETED after counts
  // of 0 were already written into *info.
  if (code == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (code != SQLITE_ROW) return Failure(code, "reading a key");
  info->written = FileTimeOf(sqlite3_column_int64(statement, 0));
  return ERROR_SUCCESS;
}

// Records a change of the key's values or subkeys as its last write time.
LSTATUS Store::Touch(KeyId key) {
  sqlite3_stmt* statement;
  // A key id with no row updates nothing and still answers success, since the step ends in
  // SQLITE_DONE.
  LSTATUS status = Prepare("UPDATE keys SET written = ? WHERE id = ?", &statement);
  if (status != ERROR_SUCCESS) return status;
  sqlite3_bind_int64(statement, 1, Now());
  sqlite3_bind_int64(statement, 2, key);
  int code = sqlite3_step(statement);
  return code == SQLITE_DONE ? ERROR_SUCCESS : Failure(code, "recording a write time");
}

}  // namespace quarn::registry
