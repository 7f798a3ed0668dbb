/*
 * Starts the test program again as a child, with a role variable and the extra variables added to
 * its environment, and its standard output sent into a pipe. A test then reads that output line by
 * line, and can kill the child and collect its status. The destructor kills and then waits, so no
 * child outlives its object.
 */
#include "window_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace window_test {

WindowChild::WindowChild(const std::string& role, const std::vector<std::string>& extra) {
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child; the dup2 below still gives the child the
  // write end as its descriptor 1.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.push_back("QUARN_TEST_WINDOW_ROLE=" + role);
  environment.insert(environment.end(), extra.begin(), extra.end());
  std::vector<char*> env;
  // The pointers point into environment, which stays alive until posix_spawn has copied them.
  for (std::string& entry : environment) env.push_back(entry.data());
  env.push_back(nullptr);
  char program[] = "/proc/self/exe";
  char* argv[] = {program, nullptr};
  int rc = posix_spawn(&pid_, program, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed, or ReadLine would never see end of file after the child
  // exits.
  close(out[1]);
  from_child_ = out[0];
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
}

WindowChild::~WindowChild() {
  Kill();
  Wait();
  close(from_child_);
}

std::string WindowChild::ReadLine() {
  std::string line;
  char c;
  while (read(from_child_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void WindowChild::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
}

int WindowChild::Wait() {
  int status = 0;
  if (pid_ > 0) waitpid(pid_, &status, 0);
  // Resetting pid_ makes a second Wait, or the destructor after a Wait, skip waitpid and answer 0.
  pid_ = -1;
  return status;
}

}  // namespace window_test
