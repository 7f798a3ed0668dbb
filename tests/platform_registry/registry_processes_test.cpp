// Several processes writing one registry at once lose no write.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "machine_fixture.h"

// Passed to posix_spawn, so each child inherits this process's environment unchanged.
extern char** environ;

namespace {

// Runs this same test binary again through /proc/self/exe with --write-values, the prefix and the
// count. Returns -1 if the spawn fails, which the ASSERT_GT checks catch. argv points into prefix
// and countText, so both must live until posix_spawn returns.
pid_t StartWriter(const std::string& prefix, int count) {
  std::string countText = std::to_string(count);
  std::vector<char*> argv = {const_cast<char*>("/proc/self/exe"), const_cast<char*>("--write-values"),
                             const_cast<char*>(prefix.c_str()), countText.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Blocks until the child ends: a normal exit gives its code, death by a signal gives 128 plus the
// signal number, and a failed wait gives -1, so only a clean exit with 0 passes.
int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using RegistryProcessesTest = MachineTest;

TEST_F(RegistryProcessesTest, ConcurrentWritersLoseNothing) {
  constexpr int kWrites = 500;
  // Both start on a machine without registry.sqlite, so they also race to
  // create the file and the key.
  pid_t first = StartWriter("a", kWrites);
  pid_t second = StartWriter("b", kWrites);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_EQ(ExitCodeOf(first), 0);
  EXPECT_EQ(ExitCodeOf(second), 0);

  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // Two writers of 500 values each must leave exactly 1000 values, so no write was lost or
  // doubled.
  EXPECT_EQ(values, 2u * kWrites);
  for (const char16_t* prefix : {u"a", u"b"}) {
    for (int i = 0; i < kWrites; ++i) {
      // Builds each name from the prefix and the decimal index, a0 to a499 and b0 to b499,
      // widening each digit to char16_t; each value's data must equal its index.
      std::u16string name = prefix;
      for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
      // data starts at all ones, which matches no index below 500, so a read that fills nothing
      // cannot pass.
      DWORD data = 0xFFFFFFFF, size = 4, type = 0;
      ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size),
                ERROR_SUCCESS);
      EXPECT_EQ(data, static_cast<DWORD>(i));
    }
  }
  RegCloseKey(key);
}

}  // namespace
