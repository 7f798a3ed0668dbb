/*
 * Gives a test its own machine folder and points QUARN_MACHINE at it. On destruction it restores
 * the earlier value or removes the variable, and the folder itself goes afterwards with the
 * TempDir member.
 */
#include "test_machine.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quarn_test {

TestMachine::TestMachine(const std::string& machine_ini) : dir_("quarn-machine") {
  for (const char* sub : {"run", "log", "images", "install"})
    std::filesystem::create_directories(dir() / sub);
  WriteIni(machine_ini);
  if (const char* old = getenv("QUARN_MACHINE")) previous_ = old;
  setenv("QUARN_MACHINE", dir().c_str(), 1);
}

TestMachine::~TestMachine() {
  if (previous_)
    setenv("QUARN_MACHINE", previous_->c_str(), 1);
  else
    unsetenv("QUARN_MACHINE");
}

void TestMachine::WriteIni(const std::string& machine_ini) const {
  std::filesystem::path next = dir() / "machine.ini.new";
  {
    std::ofstream out(next, std::ios::binary | std::ios::trunc);
    out << machine_ini;
    if (!out.flush()) throw std::runtime_error("cannot write " + next.string());
  }
  std::filesystem::rename(next, dir() / "machine.ini");
}

std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  // When the file does not open, the text stays empty.
  if (in) text << in.rdbuf();
  return text.str();
}

}  // namespace quarn_test
