/*
 * Builds one shared machine for a whole suite of bad-input tests. Drive C: is a small built
 * volume, Q: is the install folder, and D: to M: point at lower-case image files under images/,
 * which need not exist. The suite also writes the Path and WindowsDirectory settings. Each test
 * starts only once C:'s image is built, and FileDigest hashes whole files to show that nothing
 * changed.
 */
#include "bad_input_machine.h"


#include <cstdio>
#include <fstream>

#include "digest.h"
#include "settings.h"
#include "temp_dir.h"
#include "volume_fixture.h"

namespace quarn_test {

TestMachine* BadInputMachine::machine_ = nullptr;
std::string BadInputMachine::image_;

void BadInputMachine::SetUpTestSuite() {
  machine_ = new TestMachine();
  image_ = BuildTestVolume(machine_->dir() / "images", "small", 1, {}, "c.img");
  std::string ini = "[drives]\nC: = " + image_ + "\nQ: = install/\n";
  for (char letter = 'D'; letter <= 'M'; ++letter) {
    // DriveImage uses machine_, so the ini is built only after the machine exists.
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

// An empty image_ means the build failed, so every test of the suite stops here.
void BadInputMachine::SetUp() { ASSERT_FALSE(image_.empty()); }

std::filesystem::path BadInputMachine::DriveImage(char letter) {
  // Example: 'D' maps to "d.img".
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
  // The last, partial chunk makes read fail but leaves gcount above 0, so it is still hashed.
  while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
    digest.Update(buffer, static_cast<size_t>(in.gcount()));
  }
  return digest.FinishHex();
}

}  // namespace quarn_test
