// What a child process of the named-object tests does. Roles:
//   service   creates the status mapping and writes a record (quitTray 0,
//             "Inactive...", idle 0, running 1), creates the mutex, takes it,
//             prints "ready", and then, on a line "exit" from its input,
//             ends through exit() still owning the mutex; otherwise it waits
//             to be killed.

#include <stdlib.h>
#include <unistd.h>

#include <windows.h>

#include <cstring>
#include <iostream>
#include <string>

#include "child_process.h"
#include "status_record.h"

namespace named_test {
namespace {

[[noreturn]] void Fail(const char* what) {
  std::cout << "failed: " << what << " error " << GetLastError() << std::endl;
  _exit(2);
}

[[noreturn]] void ServiceRole() {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(StatusRecord), kMappingName);
  if (mapping == nullptr) Fail("CreateFileMappingW");
  auto* record = static_cast<StatusRecord*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(StatusRecord)));
  if (record == nullptr) Fail("MapViewOfFile");
  record->quitTray = 0;
  std::memcpy(record->statusText, u"Inactive...", sizeof(u"Inactive..."));
  record->idle = 0;
  record->running = 1;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
  if (mutex == nullptr) Fail("CreateMutexW");
  if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) Fail("WaitForSingleObject");
  std::cout << "ready" << std::endl;
  std::string line;
  if (std::getline(std::cin, line) && line == "exit") exit(0);  // still owning the mutex
  for (;;) pause();
}

// Runs before main, so that a child never starts the tests.
const bool child_checked = (RunChildRoleIfAsked(), true);

}  // namespace

void RunChildRoleIfAsked() {
  const char* role = getenv("QUARN_TEST_CHILD_ROLE");
  if (role == nullptr) return;
  if (std::string(role) == "service") ServiceRole();
  Fail(role);
}

}  // namespace named_test
