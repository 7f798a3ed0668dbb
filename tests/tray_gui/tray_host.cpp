/*
 * Starts trayer as a child process and reads where its panel is. The constructor spawns trayer
 * with its output in a log inside its own temporary folder, and the destructor stops and reaps it.
 * Panel asks xwininfo, through CommandOutput, for the whole window tree on each call, so it
 * reports the panel as it is at that moment.
 */
#include "tray_host.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

extern char** environ;

namespace tray_test {

TrayHost::TrayHost() : dir_("quarn-trayer") {
  std::string log = (dir_.path() / "trayer.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // File actions run in order: stdout truncates the log, then stderr opens the same file for
  // appending, so both streams share one fresh log without overwriting each other.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  char* argv[] = {const_cast<char*>("trayer"), const_cast<char*>("--edge"), const_cast<char*>("top"),
                  const_cast<char*>("--align"), const_cast<char*>("right"),
                  const_cast<char*>("--widthtype"), const_cast<char*>("request"),
                  const_cast<char*>("--height"), const_cast<char*>("24"), nullptr};
  // posix_spawnp looks up trayer on PATH; when that fails, pid_ stays -1 and started() answers
  // false.
  if (posix_spawnp(&pid_, "trayer", &actions, nullptr, argv, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

TrayHost::~TrayHost() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

ScreenArea TrayHost::Panel() const {
  // xwininfo names trayer's panel window ("panel" "trayer") and gives its
  // size and absolute position: "  0x200003 "panel": ("panel" "trayer")  2x24+1278+0  +1278+0".
  std::istringstream tree(CommandOutput("xwininfo -root -tree 2>/dev/null"));
  std::string line;
  ScreenArea area;
  while (std::getline(tree, line)) {
    size_t at = line.find("(\"panel\" \"trayer\")");
    if (at == std::string::npos) continue;
    int relX = 0, relY = 0;
    // 18 is the length of the matched text, so scanning starts right after it. For "  2x24+1278+0
    // +1278+0" it reads width 2, height 24, the relative +1278 and +0 (ignored), then x 1278 and y
    // 0; with fewer than six numbers the area stays all zero.
    if (std::sscanf(line.c_str() + at + 18, " %dx%d%d%d %d%d", &area.width, &area.height, &relX, &relY,
                    &area.x, &area.y) != 6)
      area = {};
    break;
  }
  return area;
}

std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  // When the shell cannot be started, the answer is empty.
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

}  // namespace tray_test
