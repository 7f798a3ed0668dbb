// qmachine shutdown: shuts the machine down as Windows does for its
// services: each running service gets the shutdown control. Exit code 0, or
// 1 when a service did not take it.

#include <cstdio>
#include <string>
#include <vector>

#include "boot_services.h"
#include "command.h"

namespace qmachine {
namespace {

int Shutdown(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: qmachine shutdown\n");
    return 2;
  }
  return ShutDownServices() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace qmachine

QMACHINE_COMMAND(shutdown, "shutdown", ": send the running services the shutdown control", qmachine::Shutdown);
