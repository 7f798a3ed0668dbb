// Named mappings and mutexes: sharing, lifetime across processes,
// abandonment by a dying owner, and names that cannot leave run/.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "sync/named_object_store.h"
#include "child_process.h"
#include "status_record.h"
#include "temp_dir.h"
#include "test_event.h"

namespace {

using named_test::Child;
using named_test::kMappingName;
using named_test::kMutexName;
using named_test::StatusRecord;

// Every test runs on a machine of its own.
class NamedObjects : public ::testing::Test {
 protected:
  // Each test gets a fresh machine folder, so named objects left by one test are never found by
  // the next.
  void SetUp() override { setenv("QUARN_MACHINE", machine_.path().c_str(), 1); }
  void TearDown() override { unsetenv("QUARN_MACHINE"); }

  quarn_test::TempDir machine_{"quarn-named"};
};

HANDLE CreateRecordMapping() {
  return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(StatusRecord),
                            kMappingName);
}

// The argument must point to a std::function that outlives the thread.
DWORD WINAPI RunBody(LPVOID argument) {
  (*static_cast<std::function<void()>*>(argument))();
  return 0;
}

void OnOtherThread(std::function<void()> body) {
  // OnOtherThread waits for the thread to finish, which keeps its by-value body alive for the
  // whole run.
  HANDLE thread = CreateThread(nullptr, 0, RunBody, &body, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

int32_t WordAt(const void* view, size_t offset) {
  int32_t word;
  std::memcpy(&word, static_cast<const char*>(view) + offset, sizeof word);
  return word;
}

TEST_F(NamedObjects, SecondProcessSeesTheRecordAndGetsTheMutexAbandoned) {
  for (bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "owner killed" : "owner exits");
    Child service("service");
    // Waiting for "ready" ensures the child has already created the mapping, written the record
    // and taken the mutex.
    ASSERT_EQ(service.ReadLine(), "ready");

    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, kMappingName);
    ASSERT_NE(mapping, nullptr) << GetLastError();
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kMutexName);
    ASSERT_NE(mutex, nullptr) << GetLastError();
    // Creating an existing mutex with initial ownership only opens it: it sets
    // ERROR_ALREADY_EXISTS, and the mutex stays owned by the child.
    HANDLE again = CreateMutexW(nullptr, TRUE, kMutexName);  // exists: not taken
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(mutex, 10), WAIT_TIMEOUT);  // the child owns it
    // Clearing the error first ensures that ERROR_NOT_OWNER comes from ReleaseMutex and not from
    // an earlier call.
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(StatusRecord));
    ASSERT_NE(view, nullptr);
    // The offsets follow the fields the service writes, in order: quitTray at 0, statusText from
    // 4, idle at 2052 and running at 2056.
    EXPECT_EQ(WordAt(view, 0), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(static_cast<const char*>(view) + 4)),
              u"Inactive...");
    EXPECT_EQ(WordAt(view, 2052), 0);
    EXPECT_EQ(WordAt(view, 2056), 1);

    // The owner ends while this thread is blocked waiting for the mutex.
    std::function<void()> end_owner = [&] {
      // The delay gives the main thread time to block in WaitForSingleObject before the owner
      // ends.
      Sleep(30);
      if (crash) {
        service.Kill();
      } else {
        service.WriteLine("exit");
      }
    };
    HANDLE ender = CreateThread(nullptr, 0, RunBody, &end_owner, 0, nullptr);
    // Whether the child is killed or calls exit(), it ends while owning the mutex, so the waiter
    // gets WAIT_ABANDONED and becomes the owner.
    EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_ABANDONED);
    WaitForSingleObject(ender, INFINITE);
    CloseHandle(ender);
    int status = service.Wait();
    // Only the kill case ends by a signal; exit(0) is a normal end.
    EXPECT_EQ(crash, WIFSIGNALED(status));
    EXPECT_TRUE(ReleaseMutex(mutex));
    // again names the same mutex, so once this thread releases it, again can take it at once.
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);  // a handle of the same mutex
    EXPECT_TRUE(ReleaseMutex(again));

    // This process still holds both: they live on, with the stale record.
    HANDLE reused = CreateRecordMapping();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WordAt(view, 2056), 1);

    EXPECT_TRUE(UnmapViewOfFile(view));
    for (HANDLE handle : {mapping, mutex, again, reused}) EXPECT_TRUE(CloseHandle(handle));
    // Once the last view and handle are closed, the name no longer resolves.
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, kMappingName), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, kMutexName), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
}

TEST_F(NamedObjects, ObjectsOfAKilledOnlyHolderAreGoneAndComeBackZeroed) {
  {
    Child service("service");
    ASSERT_EQ(service.ReadLine(), "ready");
    service.Kill();
    service.Wait();
  }
  // The child was the only holder, so killing it removes both names.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_WRITE, FALSE, kMappingName), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, kMutexName), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Presetting an error shows that creating a new object resets the last error to 0 instead of
  // leaving it untouched.
  SetLastError(ERROR_INVALID_DATA);
  HANDLE mapping = CreateRecordMapping();
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  // A size of 0 maps the whole object.
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  // The re-created mapping is zero-filled and does not carry the dead child's data.
  EXPECT_EQ(WordAt(view, 2056), 0);  // not the dead child's record
  EXPECT_EQ(WordAt(view, 4), 0);
  SetLastError(ERROR_INVALID_DATA);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // fresh, not abandoned
  EXPECT_TRUE(ReleaseMutex(mutex));
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(mutex);
}

TEST_F(NamedObjects, MappingHandlesShareBytesAndKeepTheirAccess) {
  HANDLE first = CreateRecordMapping();
  ASSERT_NE(first, nullptr);
  HANDLE reader = OpenFileMappingW(FILE_MAP_READ, FALSE, u"Local\\QuarnApplicationSpecificSharedMem");
  ASSERT_NE(reader, nullptr);  // Local\ and Global\ are one namespace here
  auto* writable = static_cast<char*>(MapViewOfFile(first, FILE_MAP_WRITE, 0, 0, sizeof(StatusRecord)));
  const void* readable = MapViewOfFile(reader, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(writable, nullptr);
  ASSERT_NE(readable, nullptr);
  int32_t idle = 1;
  // A write through the writable view shows through the read-only one, so both handles share the
  // same bytes.
  std::memcpy(writable + 2052, &idle, sizeof idle);
  EXPECT_EQ(WordAt(readable, 2052), 1);

  // Each request must fail with its own error. "Beyond the end" asks for one byte more than the
  // mapping holds. An offset of 4096 counts as unaligned, while the 65536 used in
  // UnnamedMappingIsPrivateMemory is accepted.
  struct {
    const char* name;
    HANDLE handle;
    DWORD access;
    DWORD offset;
    SIZE_T bytes;
    DWORD error;
  } refused[] = {
      {"write through a read handle", reader, FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
      {"beyond the end", first, FILE_MAP_READ, 0, sizeof(StatusRecord) + 1, ERROR_ACCESS_DENIED},
      {"unaligned offset", first, FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT},
      {"not a mapping", nullptr, FILE_MAP_READ, 0, 0, ERROR_INVALID_HANDLE},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(c.handle, c.access, 0, c.offset, c.bytes), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // An address inside a view, but not at its start, is not a view that can be unmapped.
  EXPECT_FALSE(UnmapViewOfFile(writable + 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));

  // A view outlives the handles: the object stays while the view exists.
  CloseHandle(first);
  CloseHandle(reader);
  HANDLE opened = OpenFileMappingW(FILE_MAP_READ, FALSE, kMappingName);
  EXPECT_NE(opened, nullptr);
  CloseHandle(opened);
  EXPECT_TRUE(UnmapViewOfFile(writable));
  EXPECT_TRUE(UnmapViewOfFile(readable));
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, kMappingName), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(NamedObjects, BadMappingRequestsAreRefused) {
  struct {
    const char* name;
    DWORD protect;
    DWORD size;
    DWORD error;
  } cases[] = {
      {"size 0", PAGE_READWRITE, 0, ERROR_INVALID_PARAMETER},
      {"no such protection", PAGE_NOACCESS, 16, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a backing file, a size of 0 is refused, and so is PAGE_NOACCESS.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, c.protect, 0, c.size, kMappingName), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A name of MAX_PATH + 1 characters is one longer than the limit.
  std::u16string too_long(MAX_PATH + 1, u'x');
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, too_long.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(NamedObjects, UnnamedMappingIsPrivateMemory) {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100000, nullptr);
  ASSERT_NE(mapping, nullptr);
  auto* first = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  // This view starts 65536 bytes in, so second[10] is the same byte as first[65536 + 10].
  auto* second = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 0));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first[65536 + 10] = 'q';
  EXPECT_EQ(second[10], 'q');
  // The last byte of a new 100000-byte mapping reads as zero.
  EXPECT_EQ(first[99999], 0);
  UnmapViewOfFile(first);
  UnmapViewOfFile(second);
  CloseHandle(mapping);
}

TEST_F(NamedObjects, NamedMutexIsOwnedByAThreadRecursively) {
  // Created with initial ownership, the mutex is held at depth 1; the wait takes it again, to
  // depth 2.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);  // depth 2
  OnOtherThread([&] {
    HANDLE other = OpenMutexW(SYNCHRONIZE, FALSE, kMutexName);
    // A thread that does not own the mutex can neither take it while it is held nor release it.
    EXPECT_EQ(WaitForSingleObject(other, 20), WAIT_TIMEOUT);
    EXPECT_FALSE(ReleaseMutex(other));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(other);
  });
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  // Two releases undo the two acquisitions; a third release fails.
  EXPECT_FALSE(ReleaseMutex(mutex));
  // A thread that ends owning it abandons it to the next taker.
  OnOtherThread([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); });
  HANDLE event = quarn_test::MakeEvent(true, false);
  HANDLE both[] = {event, mutex};
  // The event is unsignaled, so wait-any returns the mutex, index 1, as abandoned, and this thread
  // now owns it.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 1000), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(mutex));
  // With the event still unsignaled, wait-all times out even though the mutex is free.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
  quarn_test::SignalEvent(event);
  // With both signaled, wait-all succeeds and takes the mutex, which is then released.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(event);
  CloseHandle(mutex);
}

TEST_F(NamedObjects, ALiveObjectOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  std::filesystem::path folder = machine_.path() / "run" / "named";
  std::filesystem::create_directories(folder);
  // NamedObjectFileName gives the file name that a mapping of this name uses under run/named.
  std::filesystem::path file = folder / quarn::NamedObjectFileName("mapping", kMappingName);
  int fd = open(file.c_str(), O_RDWR | O_CREAT, 0660);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, sizeof(StatusRecord)), 0);
  // The file is made to belong to a user and group other than root.
  ASSERT_EQ(fchown(fd, 65534, 65534), 0);
  // The squatter holds it, as a live object's holder does.
  struct flock range{};
  range.l_type = F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_len = 1;
  // An open-file-description read lock on the first byte stands for a live holder, so the file
  // cannot be treated as stale and replaced.
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &range), 0);
  EXPECT_EQ(CreateRecordMapping(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, kMappingName), nullptr);
  close(fd);
}

TEST_F(NamedObjects, NamesStayInsideTheRunFolder) {
  using quarn::NamedObjectFileName;
  EXPECT_EQ(NamedObjectFileName("mutex", u"Global\\A.b_c-9"), "mutex-A.b_c-9");
  EXPECT_EQ(NamedObjectFileName("mutex", u"Local\\A.b_c-9"), "mutex-A.b_c-9");
  EXPECT_NE(NamedObjectFileName("mutex", u"name"), NamedObjectFileName("mutex", u"Name"));
  EXPECT_NE(NamedObjectFileName("mutex", u"x"), NamedObjectFileName("mapping", u"x"));
  // The backslash and slash are escaped as '%' plus four hex digits, so a name cannot form a path.
  EXPECT_EQ(NamedObjectFileName("mutex", u"Global\\a\\b/.."), "mutex-a%005cb%002f..");
  // MAX_PATH copies of é exceed the 200-byte cap, yet names that differ only in their last
  // character must still give different file names.
  std::u16string long_a(MAX_PATH, u'\u00e9'), long_b = long_a;
  long_b.back() = u'f';
  std::string a = NamedObjectFileName("mapping", long_a), b = NamedObjectFileName("mapping", long_b);
  EXPECT_LE(a.size(), 200u);
  EXPECT_NE(a, b);

  // Each of these names has to create its mutex, and every file it makes must land directly in
  // run/named.
  for (const char16_t* name : {u"../../escaped", u"Global\\..", u"/tmp/abs", u"Global\\sub\\dir"}) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    ASSERT_NE(mutex, nullptr);
    CloseHandle(mutex);
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(machine_.path())) {
    if (entry.is_directory()) continue;
    EXPECT_EQ(entry.path().parent_path(), machine_.path() / "run" / "named") << entry.path();
  }
}

}  // namespace
