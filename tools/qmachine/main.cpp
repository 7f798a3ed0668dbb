// qmachine: the machine tool. See command.h for how commands are added.

#include <string>
#include <vector>

#include "command.h"

int main(int argc, char** argv) {
  std::string name = argc > 1 ? argv[1] : "";
  std::vector<std::string> args;
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
  return qmachine::RunCommand(name, args);
}
