// Windows of one machine reached from other processes: found by class and
// title, closed by WM_CLOSE, answering a sent message; a process that died
// leaves nothing that can be found or reached; a sender of another machine
// is refused.

#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn/process_ids.h"
#include "test_machine.h"
#include "window_child.h"

namespace {

using window_test::WindowChild;

// The child announces its window with a line "ready <handle>". rfind with position 0 checks only
// that prefix, and the digits after its 6 characters are the handle's integer value.
HWND HandleFromReady(const std::string& line) {
  EXPECT_EQ(line.rfind("ready ", 0), 0u) << line;
  // A line without the prefix fails the expectation and returns null, so the caller's ASSERT_NE
  // stops the test.
  if (line.rfind("ready ", 0) != 0) return nullptr;
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(line.substr(6))));
}

// Lists the file names under run/windows. If that folder is missing, the error_code overload ends
// the loop with an empty list instead of throwing.
std::vector<std::string> WindowFiles(const std::filesystem::path& machine) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(machine / "run" / "windows", error))
    names.push_back(file.path().filename().string());
  return names;
}

TEST(WindowChannel, AnotherProcessFindsTheWindowAndClosesIt) {
  quarn_test::TestMachine machine;
  WindowChild child("window");
  HWND hwnd = HandleFromReady(child.ReadLine());
  ASSERT_NE(hwnd, nullptr);

  struct Lookup {
    const char16_t* className;
    const char16_t* title;
    bool found;
  };
  // Class names match regardless of case, while titles must match exactly and in full. A null
  // argument leaves that part unchecked.
  const Lookup lookups[] = {
      {u"QuarnTestClass", nullptr, true},     {u"quarntestCLASS", nullptr, true},
      {nullptr, u"Test Window", true},        {u"QuarnTestClass", u"Test Window", true},
      {u"QuarnTestClass", u"test window", false}, {u"OtherClass", nullptr, false},
      {nullptr, u"Test", false},
  };
  for (const Lookup& lookup : lookups) {
    EXPECT_EQ(FindWindowW(lookup.className, lookup.title), lookup.found ? hwnd : nullptr)
        << (lookup.className ? "class given" : "no class") << ", " << (lookup.title ? "title given" : "no title");
  }

  DWORD pid = 0;
  // The answer is the thread id, which equals the child's pid because the window belongs to its
  // main thread. The process id stored in pid goes through WindowsProcessId.
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), static_cast<DWORD>(child.pid())) << "its main thread";
  EXPECT_EQ(pid, quarn::WindowsProcessId(child.pid()));
  // SendMessageW waits for the child's answer; the expected 42 is 2 + 40.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 5, 2, 40), 42);

  ASSERT_TRUE(PostMessageW(hwnd, WM_CLOSE, 0, 0));
  EXPECT_EQ(child.ReadLine(), "closed");
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // After the child has exited, the handle no longer resolves and a lookup by class finds nothing.
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), 0u);
  EXPECT_EQ(FindWindowW(u"QuarnTestClass", nullptr), nullptr);
}

// A posted WM_CLOSE whose handler ends the program at once still counts as
// delivered: PostMessage answers when the message is queued, not after the
// handler, so the program's exit cannot race the answer.
TEST(WindowChannel, APostedCloseThatEndsTheProgramIsDelivered) {
  quarn_test::TestMachine machine;
  WindowChild child("exits-on-close");
  HWND hwnd = HandleFromReady(child.ReadLine());
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(PostMessageW(hwnd, WM_CLOSE, 0, 0)) << "error " << GetLastError();
  EXPECT_EQ(child.ReadLine(), "closed");
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(WindowChannel, ADeadRegistrantIsNeitherFoundNorReached) {
  quarn_test::TestMachine machine;
  WindowChild child("window");
  HWND hwnd = HandleFromReady(child.ReadLine());
  ASSERT_NE(hwnd, nullptr);
  ASSERT_NE(GetWindowThreadProcessId(hwnd, nullptr), 0u);
  // Killed: it never unregisters, its file stays behind.
  child.Kill();
  child.Wait();
  ASSERT_EQ(WindowFiles(machine.dir()).size(), 1u);

  // Lookups must test whether the registrant is alive rather than trust the file alone.
  EXPECT_EQ(FindWindowW(u"QuarnTestClass", nullptr), nullptr);
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), 0u);
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(hwnd, WM_CLOSE, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // SendMessageW to the dead window answers 0.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 5, 1, 1), 0);
  // Whoever came across the dead window removed it.
  EXPECT_TRUE(WindowFiles(machine.dir()).empty());
}

// Handler for this process's own windows. It counts each WM_CLOSE in the atomic passed as context
// and answers 7 for every message.
LRESULT CountCloses(HWND, UINT message, WPARAM, LPARAM, void* context) {
  if (message == WM_CLOSE) ++*static_cast<std::atomic<int>*>(context);
  return 7;
}

// Returning FALSE ends EnumWindows, so at most two handles are collected however many windows
// exist.
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM list) {
  auto* windows = reinterpret_cast<std::vector<HWND>*>(list);
  windows->push_back(hwnd);
  return windows->size() < 2;  // stops after the second
}

TEST(WindowChannel, EnumerationListsEveryProcessAndOwnWindowsTakeMessagesDirectly) {
  quarn_test::TestMachine machine;
  WindowChild child("window");
  HWND theirs = HandleFromReady(child.ReadLine());
  std::atomic<int> closes{0};
  HWND first = QuarnRegisterWindowW(u"Own", u"First", CountCloses, &closes);
  HWND second = QuarnRegisterWindowW(u"Own", u"Second", CountCloses, &closes);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);

  std::vector<HWND> listed;
  ASSERT_TRUE(EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&listed)));
  EXPECT_EQ(listed.size(), 2u);  // the callback's FALSE ended the enumeration
  EXPECT_EQ(FindWindowW(u"Own", u"Second"), second);
  EXPECT_EQ(FindWindowW(nullptr, u"Test Window"), theirs);

  // Own windows are reached directly. SendMessageW returns the handler's 7, and the handler for
  // the posted WM_CLOSE has already run when PostMessageW returns, so the count is already 2.
  EXPECT_EQ(SendMessageW(first, WM_CLOSE, 0, 0), 7);
  EXPECT_TRUE(PostMessageW(second, WM_CLOSE, 0, 0));
  EXPECT_EQ(closes.load(), 2);

  // Once unregistered the handler is never called again.
  ASSERT_TRUE(QuarnUnregisterWindow(first));
  // A second unregister answers FALSE; posting to that handle then fails and the handler is not
  // run.
  EXPECT_FALSE(QuarnUnregisterWindow(first));
  EXPECT_FALSE(PostMessageW(first, WM_CLOSE, 0, 0));
  EXPECT_EQ(closes.load(), 2);
  EXPECT_EQ(FindWindowW(nullptr, u"First"), nullptr);
  QuarnUnregisterWindow(second);
}

TEST(WindowChannel, AnotherMachineDoesNotSeeTheWindow) {
  quarn_test::TestMachine here;
  std::atomic<int> closes{0};
  HWND mine = QuarnRegisterWindowW(u"Own", u"Mine", CountCloses, &closes);
  ASSERT_NE(mine, nullptr);
  {
    // While elsewhere exists, lookups go to it. The window registered on here is hidden, and the
    // child started now registers on elsewhere.
    quarn_test::TestMachine elsewhere;
    EXPECT_EQ(FindWindowW(u"Own", nullptr), nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(mine, nullptr), 0u);
    WindowChild child("window");
    HWND theirs = HandleFromReady(child.ReadLine());
    EXPECT_EQ(FindWindowW(u"QuarnTestClass", nullptr), theirs);
  }
  // Once elsewhere is destroyed, lookups are back on here: the other machine's child is no longer
  // seen and mine is found again.
  EXPECT_EQ(FindWindowW(u"QuarnTestClass", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(u"Own", nullptr), mine);
  EXPECT_EQ(closes.load(), 0);
  QuarnUnregisterWindow(mine);
}

TEST(WindowChannel, ASenderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
  quarn_test::TestMachine machine;
  std::atomic<int> closes{0};
  HWND mine = QuarnRegisterWindowW(u"Own", u"Mine", CountCloses, &closes);
  ASSERT_NE(mine, nullptr);
  std::vector<std::string> files = WindowFiles(machine.dir());
  ASSERT_EQ(files.size(), 1u);
  // "<pid>-<id>-<key>.win": the key names this process's socket, which any
  // user of the host can connect to once it knows it.
  std::string key = files[0].substr(files[0].rfind('-') + 1, 16);
  std::vector<std::string> target = {"QUARN_TEST_WINDOW_KEY=" + key,
                                     "QUARN_TEST_WINDOW_HANDLE=" +
                                         std::to_string(reinterpret_cast<uintptr_t>(mine))};

  std::vector<std::string> stranger = target;
  // The same target and message, but with QUARN_TEST_WINDOW_UID set to 65534 for the sender.
  stranger.push_back("QUARN_TEST_WINDOW_UID=65534");
  WindowChild refused("raw-sender", stranger);
  // The refused sender reports status 2, and the handler did not run.
  EXPECT_EQ(refused.ReadLine(), "status 2");
  EXPECT_EQ(closes.load(), 0);

  WindowChild accepted("raw-sender", target);
  // Without the UID variable the same message is accepted and the handler runs exactly once.
  EXPECT_EQ(accepted.ReadLine(), "status 0");
  EXPECT_EQ(closes.load(), 1);
  QuarnUnregisterWindow(mine);
}

}  // namespace
