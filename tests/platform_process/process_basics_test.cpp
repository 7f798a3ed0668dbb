// The executable's path, the process id, _getch from a pipe, and ExitProcess
// running the exit handlers.
#include <windows.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "quarn/process_ids.h"
#include "quarn/utf16_convert.h"
#include "temp_dir.h"

namespace {

TEST(ProcessBasics, ModuleFileNameIsTheExecutable) {
  const std::u16string expected =
      quarn::Utf8ToUtf16(std::filesystem::read_symlink("/proc/self/exe").string());
  WCHAR path[4096];
  ASSERT_EQ(GetModuleFileNameW(nullptr, path, 4096), expected.size());
  EXPECT_EQ(std::u16string(path), expected);

  // Too small: cut, terminated, the size answered.
  WCHAR small[5] = {u'#', u'#', u'#', u'#', u'#'};
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(small), expected.substr(0, 3));
  EXPECT_EQ(small[4], u'#');
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1000), path, 4096), 0u);
}

// The id is kept after the first question; a child made by fork() must
// answer its own, not the parent's (the volume layer tells a forked child
// from the process that opened a device by it).
TEST(ProcessBasics, ProcessIdInParentAndForkedChild) {
  EXPECT_EQ(GetCurrentProcessId(), quarn::WindowsProcessId(getpid()));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(GetCurrentProcessId() == quarn::WindowsProcessId(getpid()) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child answered its parent's id";
  EXPECT_EQ(GetCurrentProcessId(), quarn::WindowsProcessId(getpid()));
}

// The machine's ids: Linux's, except that the process Linux gives System's
// id (inside a PID namespace) is known by one Linux never gives; Idle's and
// System's ids name no Linux process; every id maps back to its process.
TEST(ProcessBasics, ProcessIdsNeverTakeThePseudoProcessesIds) {
  const struct {
    pid_t linux_pid;
    DWORD id;
  } cases[] = {
      {1, 1}, {2, 2}, {3, 3}, {4, quarn::kLinuxPidLimit + 4}, {5, 5}, {8, 8},
      {4242, 4242}, {static_cast<pid_t>(quarn::kLinuxPidLimit - 1), quarn::kLinuxPidLimit - 1},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(quarn::WindowsProcessId(each.linux_pid), each.id) << each.linux_pid;
    EXPECT_EQ(quarn::LinuxProcessId(each.id), each.linux_pid) << each.id;
  }
  EXPECT_EQ(quarn::LinuxProcessId(quarn::kIdleProcessId), 0);
  EXPECT_EQ(quarn::LinuxProcessId(quarn::kSystemProcessId), 0);
  EXPECT_EQ(quarn::WindowsProcessId(0), 0u) << "no parent stays no parent";
}

TEST(ProcessBasics, GetchReadsBytesFromAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "y\x1b", 2), 2);
  close(fds[1]);
  const int saved = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  const int first = _getch();
  const int second = _getch();
  const int end = _getch();
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(first, 'y');
  EXPECT_EQ(second, 27);
  EXPECT_EQ(end, EOF);
}

TEST(ProcessBasics, ExitProcessRunsExitHandlers) {
  quarn_test::TempDir dir;
  static std::string marker;
  marker = (dir.path() / "handler-ran").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atexit([] { std::ofstream(marker) << "ran"; });
    ExitProcess(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_TRUE(std::filesystem::exists(marker));
}

}  // namespace
