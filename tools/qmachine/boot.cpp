// qmachine boot: starts the machine as Windows starts: the services whose
// start type is automatic. Exit code 0, or 1 when a service did not start.

#include <cstdio>
#include <string>
#include <vector>

#include "boot_services.h"
#include "command.h"

namespace qmachine {
namespace {

int Boot(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: qmachine boot\n");
    return 2;
  }
  return StartAutomaticServices() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace qmachine

QMACHINE_COMMAND(boot, "boot", ": start the machine (its automatic services)", qmachine::Boot);
