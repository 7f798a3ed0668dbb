/*
 * Starts a private Xvfb for one test and learns its display number through a pipe. It points
 * DISPLAY and the XDG folders at it and at a temporary folder, and can set the desktop's dpi. The
 * destructor stops the server and reaps it.
 */
#include "x_server.h"

#include "desktop_resources.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace quarn_test {

XServer::XServer(int desktopDpi) : dir_("quarn-x") {
  int pipefd[2];
  if (pipe(pipefd) != 0) {
    ADD_FAILURE() << "no pipe for Xvfb";
    return;
  }
  std::string log = (dir_.path() / "xvfb.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin reads /dev/null. stdout truncates the log and stderr appends to it, so both streams land
  // in one file.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  std::string fd = std::to_string(pipefd[1]);
  // With -displayfd, Xvfb picks a free display and writes its number to that descriptor. -noreset
  // keeps the server up when its last client leaves.
  char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), fd.data(),
                  const_cast<char*>("-screen"), const_cast<char*>("0"),
                  const_cast<char*>("1280x1024x24"), const_cast<char*>("-noreset"), const_cast<char*>("-nolisten"),
                  const_cast<char*>("tcp"), nullptr};
  int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's write end lets the read see end of file if Xvfb exits without writing.
  close(pipefd[1]);
  if (spawned != 0) {
    close(pipefd[0]);
    pid_ = -1;
    ADD_FAILURE() << "Xvfb does not start";
    return;
  }
  // The server writes its display number once it accepts clients.
  std::string number;
  pollfd wait{pipefd[0], POLLIN, 0};
  // Each byte gets up to 20 seconds. Reading stops at a newline, end of file, a read error or a
  // timeout.
  while (poll(&wait, 1, 20000) > 0) {
    char c;
    if (read(pipefd[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(pipefd[0]);
  // display_ stays empty here, and WxSession then leaves wx unstarted.
  if (number.empty()) {
    ADD_FAILURE() << "Xvfb gave no display; see " << log;
    return;
  }
  display_ = ":" + number;
  if (desktopDpi > 0 && !SetDesktopDpi(display_, desktopDpi)) ADD_FAILURE() << "the desktop resolution is not set";
  setenv("DISPLAY", display_.c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // Each folder gets mode 0700 under the temporary folder, so the toolkit writes nothing into the
  // user's own folders.
  for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
    std::filesystem::path folder = dir_.path() / name;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    setenv(name, folder.c_str(), 1);
  }
}

XServer::~XServer() {
  // SIGTERM followed by waitpid reaps the server, so it leaves no zombie behind.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace quarn_test
