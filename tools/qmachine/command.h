// The commands of qmachine. Each command's file registers itself with
// QMACHINE_COMMAND, so that a new command needs no edit elsewhere.
#pragma once

#include <string>
#include <vector>

namespace qmachine {

// A command gets the words after its name and answers the process exit code.
using CommandMain = int (*)(const std::vector<std::string>& args);

struct Command {
  const char* name;
  const char* synopsis;
  CommandMain run;
};

// Adds a command to the table; used through QMACHINE_COMMAND only.
bool RegisterCommand(const Command& command);

// The registered commands, in name order.
std::vector<Command> Commands();

// Runs the named command; "--help" as its first word prints its usage on
// standard output and answers 0. Prints the usage of all and answers 2 for
// an unknown command.
int RunCommand(const std::string& name, const std::vector<std::string>& args);

}  // namespace qmachine

#define QMACHINE_COMMAND(id, name, synopsis, function) \
  static const bool qmachine_registered_##id =           \
      ::qmachine::RegisterCommand(::qmachine::Command{name, synopsis, function})
