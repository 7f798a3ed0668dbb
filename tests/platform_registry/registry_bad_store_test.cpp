// A registry file that cannot be used: every call fails with a message naming
// the file, and the file is left exactly as it was.

#include <sqlite3.h>

#include <fstream>

#include "machine_fixture.h"

namespace {

// Reads the whole file as raw bytes into a string sized up front from file_size, so tests can
// compare it byte for byte with what they wrote; the file must exist, or file_size throws.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(std::filesystem::file_size(file), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Replaces the file's contents with exactly these bytes; binary mode keeps newlines untranslated,
// so later byte comparisons see what was written.
void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// Tries a write and a read on HKLM; answers both results and what was printed.
struct Attempt {
  // Result of opening HKLM\Software for reading, the read half of the attempt.
  LSTATUS open;
  // Result of creating HKLM\Software\New, the write half of the attempt.
  LSTATUS create;
  // Everything written to stderr during both calls, where the message naming the registry file is
  // looked for.
  std::string printed;
};

// The create runs before the open, so on a usable store Software exists by the time it is opened.
// Each key is closed only when its call succeeded, and stderr is captured around both calls so a
// message from either one is caught.
Attempt TryRegistry() {
  testing::internal::CaptureStderr();
  HKEY key = nullptr;
  Attempt attempt;
  attempt.create = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   &key, nullptr);
  if (attempt.create == ERROR_SUCCESS) RegCloseKey(key);
  attempt.open = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key);
  if (attempt.open == ERROR_SUCCESS) RegCloseKey(key);
  attempt.printed = testing::internal::GetCapturedStderr();
  return attempt;
}

using RegistryBadStoreTest = MachineTest;

// A text line plus 5000 padding bytes gives a file that is plainly no database; both calls must
// report corruption, name the file, and leave every byte as written.
TEST_F(RegistryBadStoreTest, GarbageFileIsReportedAndKept) {
  std::string garbage = "this is not a database\n";
  garbage.append(5000, '\x5A');
  WriteAll(RegistryFile(), garbage);
  Attempt attempt = TryRegistry();
  EXPECT_EQ(attempt.open, ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(attempt.create, ERROR_REGISTRY_CORRUPT);
  EXPECT_NE(attempt.printed.find(RegistryFile().string()), std::string::npos) << attempt.printed;
  EXPECT_EQ(ReadAll(RegistryFile()), garbage);
}

// A well-formed SQLite database holding an unrelated table is still refused as corrupt, and the
// byte comparison with before shows the registry added nothing to it.
TEST_F(RegistryBadStoreTest, ForeignDatabaseIsReportedAndKept) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(RegistryFile().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE photos(id INTEGER); INSERT INTO photos VALUES(7);", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Taken after sqlite3_close, so the snapshot holds the database as completely written.
  std::string before = ReadAll(RegistryFile());
  Attempt attempt = TryRegistry();
  EXPECT_EQ(attempt.open, ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(attempt.create, ERROR_REGISTRY_CORRUPT);
  EXPECT_NE(attempt.printed.find(RegistryFile().string()), std::string::npos) << attempt.printed;
  EXPECT_EQ(ReadAll(RegistryFile()), before);
}

// A directory at the registry file's path is an I/O failure rather than corruption, and the
// directory and its contents must survive the attempt.
TEST_F(RegistryBadStoreTest, DirectoryInPlaceOfTheFileIsReported) {
  std::filesystem::create_directory(RegistryFile());
  // The file inside makes the directory non-empty, so replacing or clearing it would show as a
  // lost or changed "keep".
  WriteAll(RegistryFile() / "keep", "kept");
  Attempt attempt = TryRegistry();
  EXPECT_EQ(attempt.open, ERROR_REGISTRY_IO_FAILED);
  EXPECT_EQ(attempt.create, ERROR_REGISTRY_IO_FAILED);
  EXPECT_NE(attempt.printed.find(RegistryFile().string()), std::string::npos) << attempt.printed;
  EXPECT_TRUE(std::filesystem::is_directory(RegistryFile()));
  EXPECT_EQ(ReadAll(RegistryFile() / "keep"), "kept");
}

// With QUARN_MACHINE naming a folder that does not exist, both calls fail with
// ERROR_FILE_NOT_FOUND, the message names registry.sqlite inside that folder, and the folder is
// not created.
TEST_F(RegistryBadStoreTest, MissingMachineFolderIsReportedAndNotCreated) {
  std::filesystem::path missing = machine_.path() / "no-such-machine";
  // The last argument 1 replaces any value already set, so this folder is the one the registry
  // sees.
  setenv("QUARN_MACHINE", missing.c_str(), 1);
  Attempt attempt = TryRegistry();
  EXPECT_EQ(attempt.open, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(attempt.create, ERROR_FILE_NOT_FOUND);
  EXPECT_NE(attempt.printed.find((missing / "registry.sqlite").string()), std::string::npos) << attempt.printed;
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// QUARN_MACHINE naming an empty folder or a file: no registry file is made
// in or beside it, and the message says what the folder is.
TEST_F(RegistryBadStoreTest, FolderOrFileThatIsNoMachineGetsNoRegistry) {
  const std::filesystem::path empty = machine_.path() / "empty";
  std::filesystem::create_directory(empty);
  setenv("QUARN_MACHINE", empty.c_str(), 1);
  Attempt attempt = TryRegistry();
  EXPECT_EQ(attempt.open, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(attempt.create, ERROR_FILE_NOT_FOUND);
  // The message must say the folder is not a machine and also mention qmachine init.
  EXPECT_NE(attempt.printed.find(empty.string() + " is not a machine"), std::string::npos) << attempt.printed;
  EXPECT_NE(attempt.printed.find("qmachine init"), std::string::npos) << attempt.printed;
  EXPECT_TRUE(std::filesystem::is_empty(empty));

  // Second case in the same test: QUARN_MACHINE names a regular file instead of a folder.
  const std::filesystem::path file = machine_.path() / "a-file";
  WriteAll(file, "text");
  setenv("QUARN_MACHINE", file.c_str(), 1);
  attempt = TryRegistry();
  // Only the create result is checked for this case.
  EXPECT_EQ(attempt.create, ERROR_FILE_NOT_FOUND);
  EXPECT_NE(attempt.printed.find(file.string() + " is a file, not a folder"), std::string::npos)
      << attempt.printed;
  // A file must be reported as a file, not with the wording used for a path that is missing.
  EXPECT_EQ(attempt.printed.find("does not exist"), std::string::npos) << attempt.printed;
  EXPECT_EQ(ReadAll(file), "text");
}

// Once the file is mended (here: removed), the registry works again in the
// same process.
TEST_F(RegistryBadStoreTest, WorksAgainOnceTheFileIsMended) {
  // The first attempt meets a corrupt file; after removal the next attempt in the same process
  // must succeed, so nothing from the failed attempt may stay in effect.
  WriteAll(RegistryFile(), std::string(4096, '\x01'));
  EXPECT_EQ(TryRegistry().open, ERROR_REGISTRY_CORRUPT);
  std::filesystem::remove(RegistryFile());
  Attempt attempt = TryRegistry();
  EXPECT_EQ(attempt.open, ERROR_SUCCESS);
  EXPECT_EQ(attempt.create, ERROR_SUCCESS);
}

}  // namespace
