/*
 * RunChild starts a program with posix_spawnp, with standard input from /dev/null and both
 * standard output and standard error sent into one pipe. It reads that pipe until end of file,
 * then reaps the child and turns its wait status into a ChildResult.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace quarn::ntfs_image {

ChildResult RunChild(const std::vector<std::string>& argv) {
  ChildResult result;
  int pipeFds[2];
  // An empty argv or a failed pipe returns the default result: not started, exit -1, no output.
  if (argv.empty() || pipe(pipeFds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child closes the read end so that it does not keep its own pipe open.
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  // Once dup2 has copied it to 1 and 2, the original write descriptor is closed in the child.
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end at once; otherwise read below would never see end of file once
  // the child exits.
  close(pipeFds[1]);
  // When the spawn fails, started stays false and exitCode stays -1; only the message is filled
  // in.
  if (spawned != 0) {
    close(pipeFds[0]);
    result.output = argv[0] + ": cannot be started";
    return result;
  }
  char buffer[4096];
  for (;;) {
    ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got > 0) {
      result.output.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  // waitpid is retried when a signal interrupts it, so the child is always reaped.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program that posix_spawnp found but could not exec exits with 127.
  result.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace quarn::ntfs_image
