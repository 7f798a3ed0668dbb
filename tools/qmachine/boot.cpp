// qmachine boot [--follow-restart]
// Starts the machine as Windows would: the Session Manager's BootExecute
// entries first (boot_execute.h), then the services whose start type is
// automatic (boot_services.h). A halt or restart recorded there ends the
// start; with --follow-restart a restart starts the machine again (at most
// kMostRestarts times in a row, so that a request that restarts at every
// start cannot loop for ever). Each start restarts the machine's tick count
// (machine_start.h).

#include <cstdio>
#include <string>
#include <vector>

#include "boot_execute.h"
#include "boot_services.h"
#include "command.h"
#include "quarn/machine_start.h"

namespace qmachine {
namespace {

constexpr int kMostRestarts = 8;

// 0 when the machine started (or halted or restarted as asked), 1 when it
// restarted more often than followed or a service did not start, 2 for bad
// words or a phase that could not run.
int BootMain(const std::vector<std::string>& args) {
  bool follow_restart = false;
  for (const std::string& arg : args) {
    if (arg == "--follow-restart") {
      follow_restart = true;
    } else {
      std::fprintf(stderr, "usage: qmachine boot [--follow-restart]\n");
      return 2;
    }
  }
  for (int restarts = 0;; ++restarts) {
    std::string error;
    if (!quarn::MarkMachineStart(&error)) {  // the machine's tick count starts again here
      std::fprintf(stderr, "qmachine boot: %s\n", error.c_str());
      return 2;
    }
    const BootExecuteOutcome outcome = RunBootExecutePhase();
    switch (outcome) {
      case BootExecuteOutcome::failed:
        return 2;
      case BootExecuteOutcome::halted:
        std::printf("qmachine boot: the machine halted\n");
        return 0;
      case BootExecuteOutcome::restarted:
        if (!follow_restart) {
          std::printf("qmachine boot: the machine restarts\n");
          return 0;
        }
        if (restarts == kMostRestarts) {
          std::fprintf(stderr, "qmachine boot: restarted %d times in a row; stopped\n",
                       kMostRestarts + 1);
          return 1;
        }
        std::printf("qmachine boot: the machine restarts; starting it again\n");
        continue;
      case BootExecuteOutcome::completed:
        return StartAutomaticServices() == 0 ? 0 : 1;
    }
  }
}

}  // namespace

QMACHINE_COMMAND(boot, "boot", "boot [--follow-restart]", BootMain);

}  // namespace qmachine
