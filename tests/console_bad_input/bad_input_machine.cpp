#include "bad_input_machine.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "digest.h"
#include "settings.h"
#include "temp_dir.h"
#include "volume_fixture.h"

namespace quarn_test {

namespace {

constexpr char kBusy[] = "\nDefrag is already running.\n";

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

TestMachine* BadInputMachine::machine_ = nullptr;
std::string BadInputMachine::image_;

void BadInputMachine::SetUpTestSuite() {
  machine_ = new TestMachine();
  image_ = BuildTestVolume(machine_->dir() / "images", "small", 1, {}, "c.img");
  std::string ini = "[drives]\nC: = " + image_ + "\nQ: = install/\n";
  for (char letter = 'D'; letter <= 'M'; ++letter) {
    ini += std::string(1, letter) + ": = " + DriveImage(letter).string() + "\n";
  }
  machine_->WriteIni(ini + "[windows]\ndirectory = C:\\Windows\\\n");
  WriteSetting(u"", u"Path", u"Q:\\");
  WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
}

void BadInputMachine::TearDownTestSuite() {
  delete machine_;
  machine_ = nullptr;
}

void BadInputMachine::SetUp() { ASSERT_FALSE(image_.empty()); }

ConsoleOutcome BadInputMachine::QuarnDc(const std::vector<std::string>& words) {
  std::string command = Quote(BuiltProgram("console/QuarnDC").string());
  for (const std::string& word : words) command += " " + Quote(word);
  command += " </dev/null 2>/dev/null";
  ConsoleOutcome run;
  for (int attempt = 0; attempt < 240; ++attempt) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    run.output.clear();
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (run.output != kBusy) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return run;
}

std::filesystem::path BadInputMachine::DriveImage(char letter) {
  return machine_->dir() / "images" / (std::string(1, static_cast<char>(letter - 'A' + 'a')) + ".img");
}

std::filesystem::path BadInputMachine::InstallFile(const std::string& name) {
  return machine_->dir() / "install" / name;
}

std::string FileDigest(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "";
  quarn::ntfs_image::Sha256 digest;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
    digest.Update(buffer, static_cast<size_t>(in.gcount()));
  }
  return digest.FinishHex();
}

}  // namespace quarn_test
