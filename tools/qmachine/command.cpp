/*
 * Keeps one process-wide table of commands, filled by the static initializers that
 * QMACHINE_COMMAND expands to, and dispatches a command name to its function. Commands gives a
 * name-sorted copy for the usage listing, while RunCommand searches the table itself in
 * registration order.
 */
#include "command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qmachine {
namespace {

std::vector<Command>& Table() {
  // A heap-allocated function-local static is built on first use, so registrations from other
  // files' static initializers work in any order; it is never deleted, so it outlives those
  // callers.
  static std::vector<Command>* table = new std::vector<Command>;
  return *table;
}

void PrintUsage() {
  std::fprintf(stderr, "usage: qmachine COMMAND [ARGS...]\n\ncommands:\n");
  for (const Command& command : Commands())
    std::fprintf(stderr, "  %-8s %s\n", command.name, command.synopsis);
}

}  // namespace

bool RegisterCommand(const Command& command) {
  // Duplicate names are not rejected; RunCommand runs the first one registered.
  Table().push_back(command);
  return true;
}

std::vector<Command> Commands() {
  // The sort works on a copy, so the table keeps registration order.
  std::vector<Command> sorted = Table();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  return sorted;
}

int RunCommand(const std::string& name, const std::vector<std::string>& args) {
  for (const Command& command : Table()) {
    if (name != command.name) continue;
    // "--help" as the first word asks for the usage, never for the work.
    if (!args.empty() && args[0] == "--help") {
      std::printf("usage: qmachine %s %s\n", command.name, command.synopsis);
      return 0;
    }
    return command.run(args);
  }
  // An empty name, "help" or "--help" lists the commands without the unknown-command line, but
  // still answers 2.
  if (!name.empty() && name != "help" && name != "--help")
    std::fprintf(stderr, "qmachine: unknown command '%s'\n", name.c_str());
  PrintUsage();
  return 2;
}

}  // namespace qmachine
