// The process snapshot names processes as Windows names them and lists the
// processes of its own machine only: those that joined it, not the host's.

#include <gtest/gtest.h>

#include <windows.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "quarn/machine_processes.h"
#include "quarn/process_ids.h"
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
  // The id the machine knows it by, and its Linux id.
  DWORD pid() const { return quarn::WindowsProcessId(pid_); }
  pid_t linux_pid() const { return pid_; }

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
  EXPECT_EQ(processes[long_name.pid()].th32ParentProcessID, quarn::WindowsProcessId(getpid()));
  EXPECT_EQ(processes[long_name.pid()].cntThreads, 1u);
  EXPECT_EQ(processes[long_name.pid()].dwSize, sizeof(PROCESSENTRY32W));
  ASSERT_TRUE(processes.count(with_extension.pid()));
  EXPECT_EQ(std::u16string(processes[with_extension.pid()].szExeFile), u"QuarnScreenSaver.scr");

  DWORD self = quarn::WindowsProcessId(getpid());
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
    EXPECT_TRUE(processes.count(quarn::WindowsProcessId(getpid()))) << "this process is of the machine it names now";

    setenv("QUARN_MACHINE", link.c_str(), 1);
    processes = Snapshot();
    EXPECT_TRUE(processes.count(ofFirst.pid())) << "the first machine through its link";
    EXPECT_FALSE(processes.count(ofSecond.pid()));
    setenv("QUARN_MACHINE", second.dir().c_str(), 1);
  }
  std::map<DWORD, PROCESSENTRY32W> processes = Snapshot();
  EXPECT_TRUE(processes.count(ofFirst.pid()));
}

// A snapshot forgets what ended: the entry of a process that exited, and one
// whose id now belongs to a later process (its start time differs), leave the
// list with the snapshot that finds them; a living process keeps its entry.
TEST(Toolhelp, ForgetsProcessesThatEnded) {
  quarn_test::TempDir dir;
  quarn_test::TestMachine machine;
  const std::filesystem::path list = machine.dir() / "run" / "processes";
  NamedChild living(dir.path(), "LivingChild");
  NamedChild reused(dir.path(), "ReusedChild");
  pid_t ended = 0;
  {
    NamedChild gone(dir.path(), "EndedChild");
    ended = gone.linux_pid();
  }
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(list / std::to_string(ended))));
  // The entry a former holder of reused's id would have left.
  const std::filesystem::path stale = list / std::to_string(reused.linux_pid());
  std::filesystem::remove(stale);
  std::filesystem::create_symlink("1", stale);

  const std::vector<pid_t> pids = quarn::MachineProcesses();
  EXPECT_EQ(std::count(pids.begin(), pids.end(), living.linux_pid()), 1);
  EXPECT_EQ(std::count(pids.begin(), pids.end(), ended), 0);
  EXPECT_EQ(std::count(pids.begin(), pids.end(), reused.linux_pid()), 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(list / std::to_string(living.linux_pid()))));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(list / std::to_string(ended))));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(stale)));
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
  for (DWORD pid : {first_child.pid(), second_child.pid(), quarn::WindowsProcessId(getpid())})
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

namespace {

constexpr int kNoNamespace = 77;  // the exit code of a child that may not make one

// What the process snapshot and OpenProcess say wrong, as seen by the first
// process of a fresh PID namespace whose child got System's id: "" when all
// is as Windows promises.
std::string ProblemsWithAChildAtFour(const std::filesystem::path& dir) {
  // Linux hands out the ids 2, 3, 4 in turn: spend 2 and 3.
  for (pid_t spent = 0; spent < 3;) {
    spent = fork();
    if (spent == 0) _exit(0);
    if (spent < 0) return "cannot fork";
    waitpid(spent, nullptr, 0);
  }
  NamedChild fourth(dir, "FourthChild");
  if (fourth.linux_pid() != 4) return "the child got Linux id " + std::to_string(fourth.linux_pid());
  std::string problems;
  std::map<DWORD, int> seen;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  DWORD first = 0;
  std::u16string fourth_name;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (seen.empty()) first = entry.th32ProcessID;
    ++seen[entry.th32ProcessID];
    if (entry.th32ProcessID == fourth.pid()) fourth_name = entry.szExeFile;
  }
  CloseHandle(snapshot);
  if (first != 4) problems += "the walk begins with id " + std::to_string(first) + "; ";
  for (const auto& [id, times] : seen)
    if (times != 1) problems += "id " + std::to_string(id) + " listed " + std::to_string(times) + " times; ";
  if (fourth.pid() == 4) problems += "the child has System's id; ";
  if (fourth_name != u"FourthChild.exe") problems += "the child is not listed by its own id; ";
  if (seen.count(GetCurrentProcessId()) != 1) problems += "this process is not listed by its id; ";
  HANDLE child = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, fourth.pid());
  if (child == nullptr) {
    problems += "OpenProcess refuses the child's id; ";
  } else {
    kill(fourth.linux_pid(), SIGKILL);
    if (WaitForSingleObject(child, 5000) != WAIT_OBJECT_0) problems += "the child's handle names another process; ";
    CloseHandle(child);
  }
  HANDLE system = OpenProcess(PROCESS_ALL_ACCESS, FALSE, 4);
  if (system != nullptr) problems += "id 4 opens a process of Linux id 4, not System; ";
  if (system != nullptr) CloseHandle(system);
  return problems;
}

// Inside a PID namespace (as in a container) Linux numbers the processes from
// 1, so a process of the machine gets id 4, System's: it is listed and opened
// by an id of its own, and System keeps 4. Needs the right to make PID and
// mount namespaces (root); skipped without it.
TEST(Toolhelp, KeepsIdsUniqueInsideAPidNamespace) {
  quarn_test::TempDir dir;
  quarn_test::TestMachine machine;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t outer = fork();
  ASSERT_GE(outer, 0);
  if (outer == 0) {
    close(report[0]);
    if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) _exit(kNoNamespace);
    const pid_t init = fork();  // the namespace's process 1
    if (init == 0) {
      // A /proc of the namespace's own, in a mount namespace nobody else sees.
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("proc", "/proc", "proc", 0, nullptr) != 0)
        _exit(kNoNamespace);
      const std::string problems = ProblemsWithAChildAtFour(dir.path());
      (void)!write(report[1], problems.data(), problems.size());
      _exit(0);
    }
    int status = 0;
    if (init < 0 || waitpid(init, &status, 0) != init) _exit(1);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
  }
  close(report[1]);
  std::string problems;
  char buffer[512];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) problems.append(buffer, static_cast<size_t>(got));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(outer, &status, 0), outer);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no right to make a PID namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(problems, "");
}

}  // namespace
