// The BootExecute phase (boot_phase.h): a token file in run/ and the same
// token in the environment of the programs the phase starts.

#include "quarn/boot_phase.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "quarn/machine_paths.h"

namespace quarn {
namespace {

std::filesystem::path TokenFile() { return MachineRunDir() / "boot-execute.token"; }

// 32 hex digits from the kernel's random source; "" when it cannot be read.
std::string RandomToken() {
  std::ifstream random("/dev/urandom", std::ios::binary);
  unsigned char bytes[16];
  if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return {};
  std::string token;
  char digits[3];
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    token += digits;
  }
  return token;
}

}  // namespace

bool IsBootExecuteProcess() {
  const char* given = std::getenv(kBootExecuteTokenVariable);
  if (given == nullptr || *given == '\0') return false;
  std::ifstream file(TokenFile());
  std::string expected;
  if (!(file >> expected)) return false;
  return expected == given;
}

bool OpenBootExecutePhase(std::string* token, std::string* error) {
  *token = RandomToken();
  if (token->empty()) {
    *error = "cannot read /dev/urandom for the BootExecute token";
    return false;
  }
  std::error_code code;
  std::filesystem::create_directories(MachineRunDir(), code);
  const std::filesystem::path file = TokenFile();
  std::ofstream out(file, std::ios::trunc);
  out << *token << '\n';
  out.close();
  if (!out) {
    *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

void CloseBootExecutePhase() {
  std::error_code code;
  std::filesystem::remove(TokenFile(), code);
}

}  // namespace quarn
