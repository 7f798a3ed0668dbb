// Opening, creating and checking registry.sqlite; transactions, durability
// and the reporting of store failures (see registry_store.h).

#include "registry/registry_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "quarn/machine_paths.h"
#include "win/errors.h"

namespace quarn::registry {
namespace {

constexpr const char* kFormat = "quarn-registry";
// Long enough for any other process's transaction on a loaded machine; a
// call that still finds the file locked after it fails with a message.
constexpr int kBusyTimeoutMs = 30000;

// Prints a store failure once per process, so that a program that reads
// many settings from a broken registry does not repeat itself.
void Report(const std::string& message) {
  static std::mutex lock;
  static std::set<std::string>* printed = new std::set<std::string>;
  std::lock_guard<std::mutex> guard(lock);
  if (printed->insert(message).second) std::fprintf(stderr, "%s\n", message.c_str());
}

LSTATUS ErrorOf(int code) {
  int primary = code & 0xFF;
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return ERROR_REGISTRY_CORRUPT;
  return ERROR_REGISTRY_IO_FAILED;
}

struct Cache {
  std::mutex lock;
  std::string file;
  std::shared_ptr<Store> store;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // outlives static destructors
  return *cache;
}

}  // namespace

Store::Store(sqlite3* db, std::string file) : db_(db), file_(std::move(file)) {}

Store::~Store() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close_v2(db_);
}

// Keeps one open store for the machine folder in use; a test that points
// QUARN_MACHINE elsewhere gets a store of its own, while handles opened before
// keep the store they were opened in.
std::shared_ptr<Store> Store::OfMachine(LSTATUS* error) {
  std::filesystem::path dir = MachineDir();
  std::string file = (dir / "registry.sqlite").string();
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> guard(cache.lock);
  if (cache.store && cache.file == file) return cache.store;
  // A registry is made only in a machine (or by qmachine init making one):
  // a folder named by mistake gets no registry files.
  std::error_code ignored;
  if (!std::filesystem::exists(file, ignored) && !MayCreateRegistryIn(dir)) {
    Report("registry: cannot open " + file + ": " + MachineFolderProblem(dir));
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  std::shared_ptr<Store> store;
  *error = Open(file, &store);
  if (*error != ERROR_SUCCESS) return nullptr;
  cache.file = file;
  cache.store = store;
  return store;
}

// Opens the file, creating it when missing; an empty database becomes a new
// registry, anything else must carry the registry's format mark.
LSTATUS Store::Open(const std::string& file, std::shared_ptr<Store>* store) {
  std::error_code ignored;
  if (std::filesystem::exists(file, ignored) && !std::filesystem::is_regular_file(file, ignored)) {
    Report("registry: cannot open " + file + ": it is not a regular file");
    return ERROR_REGISTRY_IO_FAILED;
  }
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
  if (code != SQLITE_OK) {
    Report("registry: cannot open " + file + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
    sqlite3_close_v2(db);
    return ErrorOf(code);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  std::shared_ptr<Store> opened(new Store(db, file));
  LSTATUS status = opened->Verify();
  if (status != ERROR_SUCCESS) return status;
  *store = std::move(opened);
  return ERROR_SUCCESS;
}

// Checks the format mark of an existing registry, or lays out a new one in an
// empty database. A file of another kind is reported and not touched.
LSTATUS Store::Verify() {
  const std::string foreign = "registry: " + file_ + " is not a registry (";
  const std::string untouched = "); it is left as it is";
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr);
  if (code == SQLITE_OK) code = sqlite3_step(statement);
  bool empty = code == SQLITE_ROW && sqlite3_column_int64(statement, 0) == 0;
  sqlite3_finalize(statement);
  if ((code & 0xFF) == SQLITE_NOTADB) {
    Report(foreign + "not an SQLite database" + untouched);
    return ERROR_REGISTRY_CORRUPT;
  }
  if (code != SQLITE_ROW) return Failure(code, "reading its schema");
  if (empty) return Initialise();

  code = sqlite3_prepare_v2(db_, "SELECT value FROM meta WHERE name = 'format'", -1, &statement, nullptr);
  bool marked = false;
  if (code == SQLITE_OK) {
    marked = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_TEXT &&
             std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), kFormat) == 0;
  }
  sqlite3_finalize(statement);
  if (!marked) {
    Report(foreign + "an SQLite database of another kind" + untouched);
    return ERROR_REGISTRY_CORRUPT;
  }
  return Exec("PRAGMA synchronous = NORMAL");
}

// Lays out a new registry. Two processes may do this at once on a new file:
// the write lock orders them and the second finds the tables in place.
LSTATUS Store::Initialise() {
  // Switching to WAL needs the file to itself for a moment; the busy handler
  // is not consulted for it, so wait here.
  for (int waited = 0;; waited += 10) {
    int code = sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) break;
    if ((code & 0xFF) != SQLITE_BUSY || waited >= kBusyTimeoutMs) return Failure(code, "switching it to WAL");
    usleep(10000);
  }
  LSTATUS status = Exec("PRAGMA synchronous = NORMAL");
  if (status != ERROR_SUCCESS) return status;
  return Transact(true, [this]() {
    return Exec(
        "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
        " name BLOB NOT NULL, folded BLOB NOT NULL, written INTEGER NOT NULL, UNIQUE(parent, folded));"
        "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
        " name BLOB NOT NULL, folded BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
        " UNIQUE(key, folded));"
        "INSERT OR IGNORE INTO meta VALUES('format', 'quarn-registry'), ('fold', '1');"
        "INSERT OR IGNORE INTO keys VALUES"
        " (1, 0, CAST('HKEY_CLASSES_ROOT' AS BLOB), CAST('HKEY_CLASSES_ROOT' AS BLOB), 0),"
        " (2, 0, CAST('HKEY_CURRENT_USER' AS BLOB), CAST('HKEY_CURRENT_USER' AS BLOB), 0),"
        " (3, 0, CAST('HKEY_LOCAL_MACHINE' AS BLOB), CAST('HKEY_LOCAL_MACHINE' AS BLOB), 0);");
  });
}

LSTATUS Store::Transact(bool write, const std::function<LSTATUS()>& body) {
  std::lock_guard<std::mutex> guard(lock_);
  LSTATUS status = Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
  if (status != ERROR_SUCCESS) return status;
  status = body();
  // A statement left on a row would keep this connection's snapshot alive
  // past the transaction's end.
  for (auto& [sql, statement] : statements_) sqlite3_reset(statement);
  if (status == ERROR_SUCCESS) {
    status = Exec("COMMIT");
    if (status == ERROR_SUCCESS) return status;
  }
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return status;
}

// Every commit is already in the WAL file; syncing that file makes them all
// durable, whatever other processes are reading. The checkpoint then keeps the
// WAL from growing without end.
LSTATUS Store::Flush() {
  std::lock_guard<std::mutex> guard(lock_);
  std::string wal = file_ + "-wal";
  int fd = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    int synced = ::fsync(fd);
    int error = errno;
    ::close(fd);
    if (synced != 0) {
      Report("registry: cannot flush " + wal + ": " + std::strerror(error));
      return ERROR_REGISTRY_IO_FAILED;
    }
  }
  sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return ERROR_SUCCESS;
}

LSTATUS Store::Exec(const char* sql) {
  int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return code == SQLITE_OK ? ERROR_SUCCESS : Failure(code, sql);
}

LSTATUS Store::Prepare(const char* sql, sqlite3_stmt** statement) {
  auto found = statements_.find(sql);
  if (found != statements_.end()) {
    sqlite3_reset(found->second);
    sqlite3_clear_bindings(found->second);
    *statement = found->second;
    return ERROR_SUCCESS;
  }
  int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
  if (code != SQLITE_OK) return Failure(code, sql);
  statements_[sql] = *statement;
  return ERROR_SUCCESS;
}

LSTATUS Store::Failure(int code, const char* where) {
  std::string what = sqlite3_errmsg(db_);
  if (what.empty() || what == "not an error") what = sqlite3_errstr(code);
  Report("registry: " + file_ + ": " + what + " (" + where + ")");
  return ErrorOf(code);
}

}  // namespace quarn::registry
