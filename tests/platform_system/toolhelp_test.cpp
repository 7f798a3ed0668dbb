// The process snapshot names processes as Windows names them and lists the
// processes of its own machine only: those that joined it, not the host's.

#include <gtest/gtest.h>

#include <windows.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

#include "quarn/machine_processes.h"
#include "temp_dir.h"
#include "test_machine.h"

namespace {

std::u16string ToU16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The machine's processes in a snapshot by id, without the System entry that
// begins it (inside a PID namespace a process of the host may have its id).
std::map<DWORD, PROCESSENTRY32W> Snapshot() {
  std::map<DWORD, PROCESSENTRY32W> processes;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
  if (snapshot == INVALID_HANDLE_VALUE) return processes;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  EXPECT_TRUE(Process32FirstW(snapshot, &entry));
  for (BOOL more = Process32NextW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    processes[entry.th32ProcessID] = entry;
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  CloseHandle(snapshot);
  return processes;
}

// A copy of sleep(1) under another name, running until the object goes; it
// joins the machine this process names unless told otherwise (a program not
// linked with the platform joins none by itself).
class NamedChild {
 public:
  NamedChild(const std::filesystem::path& dir, const std::string& name, bool join = true) {
    std::filesystem::path program = dir / name;
    std::filesystem::copy_file("/bin/sleep", program);
    pid_ = fork();
    if (pid_ == 0) {
      execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (join) quarn::JoinMachine(pid_);
    // Wait until the child runs the copy, not this test program.
    for (int i = 0; i < 500; ++i) {
      std::error_code error;
      if (std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error) == program)
        break;
      usleep(2000);
    }
  }
  ~NamedChild() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  DWORD pid() const { return static_cast<DWORD>(pid_); }

 private:
  pid_t pid_;
};

TEST(Toolhelp, NamesProcessesByTheirExecutablesFileName) {
  quarn_test::TempDir dir;
  quarn_test::TestMachine machine;
  NamedChild long_name(dir.path(), "QuarnDefragGUIWithALongName");
  NamedChild with_extension(dir.path(), "QuarnScreenSaver.scr");
  std::map<DWORD, PROCESSENTRY32W> processes = Snapshot();

  ASSERT_TRUE(processes.count(long_name.pid()));
  EXPECT_EQ(std::u16string(processes[long_name.pid()].szExeFile), u"QuarnDefragGUIWithALongName.exe");
  EXPECT_EQ(processes[long_name.pid()].th32ParentProcessID, static_cast<DWORD>(getpid()));
  EXPECT_EQ(processes[long_name.pid()].cntThreads, 1u);
  EXPECT_EQ(processes[long_name.pid()].dwSize, sizeof(PROCESSENTRY32W));
  ASSERT_TRUE(processes.count(with_extension.pid()));
  EXPECT_EQ(std::u16string(processes[with_extension.pid()].szExeFile), u"QuarnScreenSaver.scr");

  DWORD self = static_cast<DWORD>(getpid());
  ASSERT_TRUE(processes.count(self));
  EXPECT_EQ(std::u16string(processes[self].szExeFile), ToU16("test_platform_system.exe"));
  EXPECT_GE(processes[self].cntThreads, 1u);
  EXPECT_EQ(processes[self].pcPriClassBase, 8);
}

// A process belongs to the machine it joined when it started: two machines on
// one host see each other's processes in no snapshot, a host process is in
// none even when its environment names the machine, and a folder reached
// through a symbolic link is the same machine.
TEST(Toolhelp, ListsOnlyTheProcessesOfItsMachine) {
  quarn_test::TempDir dir;
  quarn_test::TestMachine first;
  NamedChild ofFirst(dir.path(), "FirstMachineChild");
  const std::filesystem::path link = dir.path() / "first-by-link";
  std::filesystem::create_directory_symlink(first.dir(), link);
  {
    quarn_test::TestMachine second;
    NamedChild ofSecond(dir.path(), "SecondMachineChild");
    NamedChild ofHost(dir.path(), "HostChild", false);
    std::map<DWORD, PROCESSENTRY32W> processes = Snapshot();
    EXPECT_TRUE(processes.count(ofSecond.pid()));
    EXPECT_FALSE(processes.count(ofHost.pid())) << "a process of the host that names the machine but never joined";
    EXPECT_FALSE(processes.count(ofFirst.pid())) << "a process of another machine";
    EXPECT_TRUE(processes.count(static_cast<DWORD>(getpid()))) << "this process is of the machine it names now";

    setenv("QUARN_MACHINE", link.c_str(), 1);
    processes = Snapshot();
    EXPECT_TRUE(processes.count(ofFirst.pid())) << "the first machine through its link";
    EXPECT_FALSE(processes.count(ofSecond.pid()));
    setenv("QUARN_MACHINE", second.dir().c_str(), 1);
  }
  std::map<DWORD, PROCESSENTRY32W> processes = Snapshot();
  EXPECT_TRUE(processes.count(ofFirst.pid()));
}

uint64_t Count(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Every snapshot begins with the machine's "System" process, whose kernel
// time is the machine's own (idle time left out) and which lets itself be
// queried only.
TEST(Toolhelp, TheSystemProcessIsTheMachinesKernelTime) {
  quarn_test::TestMachine machine;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  ASSERT_TRUE(Process32FirstW(snapshot, &entry));
  CloseHandle(snapshot);
  EXPECT_EQ(std::u16string(entry.szExeFile), u"System");
  EXPECT_EQ(entry.th32ProcessID, 4u);
  EXPECT_EQ(entry.th32ParentProcessID, 0u);

  EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, 4), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE system = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 4);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(WaitForSingleObject(system, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(system, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

  FILETIME idle0, kernel0, user0, idle1, kernel1, user1, creation, exit, kernel, user;
  ASSERT_TRUE(GetSystemTimes(&idle0, &kernel0, &user0));
  ASSERT_TRUE(GetProcessTimes(system, &creation, &exit, &kernel, &user));
  ASSERT_TRUE(GetSystemTimes(&idle1, &kernel1, &user1));
  EXPECT_GE(Count(kernel), Count(kernel0) - Count(idle0));
  EXPECT_LE(Count(kernel), Count(kernel1) - Count(idle1));
  EXPECT_EQ(Count(user), 0u);
  EXPECT_EQ(Count(exit), 0u);
  CloseHandle(system);
}

// The walk begins with the System process wherever the machine runs (inside
// a PID namespace the host's ids start at 1), lists every other process once
// and starts again at First.
TEST(Toolhelp, WalksInOrderAndRefusesBadCalls) {
  quarn_test::TempDir dir;
  quarn_test::TestMachine machine;
  NamedChild first_child(dir.path(), "FirstChild");
  NamedChild second_child(dir.path(), "SecondChild");
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 12345);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry - 1;
  EXPECT_FALSE(Process32FirstW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
  entry.dwSize = sizeof entry;
  ASSERT_TRUE(Process32FirstW(snapshot, &entry));
  EXPECT_EQ(entry.th32ProcessID, 4u) << "the System process comes first";
  std::vector<DWORD> others;
  while (Process32NextW(snapshot, &entry)) others.push_back(entry.th32ProcessID);
  EXPECT_TRUE(std::is_sorted(others.begin(), others.end()));
  EXPECT_EQ(std::adjacent_find(others.begin(), others.end()), others.end()) << "each process once";
  EXPECT_EQ(std::count(others.begin(), others.end(), 4u), 0);
  for (DWORD pid : {first_child.pid(), second_child.pid(), static_cast<DWORD>(getpid())})
    EXPECT_EQ(std::count(others.begin(), others.end(), pid), 1) << pid;
  ASSERT_TRUE(Process32FirstW(snapshot, &entry));  // First starts the walk again
  EXPECT_EQ(entry.th32ProcessID, 4u);
  CloseHandle(snapshot);

  EXPECT_FALSE(Process32FirstW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(CreateToolhelp32Snapshot(0x1 /* heap lists */, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
