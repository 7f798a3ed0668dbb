// qmachine init: creates the machine folder named by QUARN_MACHINE.
//
//   qmachine init [--drive X:=PATH ...] [--force]
//
// Makes the folder with run/, log/ and images/, writes machine.ini with the
// drives given (a PATH relative to the current folder is made absolute; one
// that ends in '/' or names a folder is a folder drive, else an NTFS or FAT
// image or block device, told apart by its boot sector) and sets the install
// values of the registry: HKLM "Software\Quarn Software\Quarn Defrag" `Path`
// = "Q:\" when Q: is a folder drive, and `WindowsDirectory` = "C:\Windows" (the
// folder as the system names it: without a trailing backslash unless it is a
// drive root).
// The Session Manager key gets Windows' own BootExecute list ("autocheck
// autochk *") when it has none, as every Windows machine has. Unless a
// --drive maps Q: itself the machine gets Q: = install/, a folder inside it,
// so that the install values name a folder that is there. The shell's
// context-menu extension is registered as its installer would
// (shell_extension.h).
//
// A folder that already holds a machine.ini is a machine: it is left alone
// unless --force is given, which writes machine.ini and the two registry
// values anew and keeps everything else (the rest of the registry, images,
// install files). The suite's programs that are built are copied into the
// install folder (install_programs.h), and so is the help (install_help.h).
// machine.ini is written last, so an init that fails on the way leaves no
// machine behind and may simply be run again.

#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "quarn/fat_recognize.h"
#include "quarn/machine_config.h"
#include "quarn/machine_paths.h"
#include "quarn/utf16_convert.h"
#include "command.h"
#include "install_help.h"
#include "install_programs.h"
#include "shell_extension.h"
#include "win/errors.h"
#include "win/registry.h"

namespace qmachine {
namespace {

constexpr const char16_t kSettingsKey[] = u"Software\\Quarn Software\\Quarn Defrag";

int Fail(const std::string& message) {
  std::fprintf(stderr, "qmachine init: %s\n", message.c_str());
  return 1;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "qmachine init: %s\nusage: qmachine init [--drive X:=PATH ...] [--force]\n",
               message.c_str());
  return 2;
}

// "X:=PATH" (blanks around '=' allowed) as a [drives] line, PATH made
// absolute against the current folder. Empty on a malformed word.
std::string DriveLine(const std::string& word) {
  size_t equals = word.find('=');
  if (equals == std::string::npos) return "";
  std::string letter = word.substr(0, equals), path = word.substr(equals + 1);
  while (!letter.empty() && letter.back() == ' ') letter.pop_back();
  while (!path.empty() && path.front() == ' ') path.erase(0, 1);
  if (path.empty()) return letter + " =";  // the parser names the fault
  std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
  if (path.back() == '/' && absolute.back() != '/') absolute += '/';
  return letter + " = " + absolute;
}

bool MakeFolder(const std::filesystem::path& dir, std::string* error) {
  std::error_code code;
  std::filesystem::create_directories(dir, code);
  if (code) *error = "cannot create " + dir.string() + ": " + code.message();
  return !code;
}

// Stores one REG_SZ value under the settings key.
bool SetInstallValue(HKEY key, const char16_t* name, const std::u16string& text, std::string* error) {
  LSTATUS status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  if (status != ERROR_SUCCESS)
    *error = "cannot set " + quarn::Utf16ToUtf8(name) + " in the registry (error " +
             std::to_string(status) + ")";
  return status == ERROR_SUCCESS;
}

bool WriteInstallValues(const quarn::MachineConfig& config, std::string* error) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr,
                                   REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    *error = "cannot create the settings key in the registry (error " + std::to_string(status) + ")";
    return false;
  }
  const quarn::MachineDrive* install = config.FindDrive('Q');
  // machine.ini keeps the folder with its backslash; the value is the
  // folder as GetWindowsDirectory gives it.
  std::u16string windows = quarn::Utf8ToUtf16(config.windows_directory);
  if (windows.size() > 3 && windows.back() == u'\\') windows.pop_back();
  bool ok = (install == nullptr || install->kind != quarn::DriveKind::folder ||
             SetInstallValue(key, u"Path", u"Q:\\", error)) &&
            SetInstallValue(key, u"WindowsDirectory", windows, error);
  RegCloseKey(key);
  return ok;
}

// Gives the machine the Session Manager key with Windows' BootExecute list
// unless a list is already there (a --force init keeps the one it finds).
bool WriteBootExecuteDefault(std::string* error) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Session Manager",
                                   0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                   nullptr);
  if (status != ERROR_SUCCESS) {
    *error = "cannot create the Session Manager key in the registry (error " +
             std::to_string(status) + ")";
    return false;
  }
  DWORD size = 0;
  status = RegQueryValueExW(key, u"BootExecute", nullptr, nullptr, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) {
    static const char16_t kList[] = u"autocheck autochk *\0";  // the entry, its NUL and the list's
    status = RegSetValueExW(key, u"BootExecute", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kList),
                            sizeof(kList));
    if (status != ERROR_SUCCESS)
      *error = "cannot write BootExecute in the registry (error " + std::to_string(status) + ")";
  } else if (status != ERROR_SUCCESS) {
    *error = "cannot read BootExecute in the registry (error " + std::to_string(status) + ")";
  }
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool WriteFileAtOnce(const std::filesystem::path& file, const std::string& text, std::string* error) {
  std::filesystem::path next = file.string() + ".new";
  {
    std::ofstream out(next, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      *error = "cannot write " + next.string();
      return false;
    }
  }
  std::error_code code;
  std::filesystem::rename(next, file, code);
  if (code) *error = "cannot write " + file.string() + ": " + code.message();
  return !code;
}

int RunInit(const std::vector<std::string>& args) {
  bool force = false;
  std::string drives;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--force") {
      force = true;
    } else if (args[i] == "--drive" || args[i].rfind("--drive=", 0) == 0) {
      std::string word = args[i] == "--drive" ? (i + 1 < args.size() ? args[++i] : "")
                                              : args[i].substr(8);
      std::string line = DriveLine(word);
      if (line.empty()) return Usage("--drive needs X:=PATH, not '" + word + "'");
      drives += line + "\n";
    } else {
      return Usage("unknown word '" + args[i] + "'");
    }
  }

  std::filesystem::path dir = std::filesystem::absolute(quarn::MachineDir()).lexically_normal();
  std::filesystem::path ini = dir / "machine.ini";
  struct stat st;
  if (stat(ini.c_str(), &st) == 0 && !force)
    return Fail("a machine already exists at " + dir.string() +
                " (it has a machine.ini); use --force to write its settings anew");

  quarn::MachineConfig config;
  std::string error;
  if (!quarn::ParseMachineConfig("[drives]\n" + drives, dir, "--drive", &config, &error))
    return Usage(error.substr(error.find(": ") + 2));
  if (config.FindDrive('Q') == nullptr &&
      !quarn::ParseMachineConfig("[drives]\n" + drives + "Q: = install/\n", dir, "--drive", &config,
                                 &error)) {
    return Usage(error.substr(error.find(": ") + 2));
  }

  for (const char* sub : {"run", "log", "images"})
    if (!MakeFolder(dir / sub, &error)) return Fail(error);
  quarn::AllowMakingMachine();  // the registry comes before machine.ini
  for (const quarn::MachineDrive& drive : config.drives) {
    if (drive.kind != quarn::DriveKind::folder) continue;
    // Folders inside the machine are made; a folder elsewhere must exist.
    std::filesystem::path relative = drive.target.lexically_relative(dir);
    bool inside = !relative.empty() && *relative.begin() != "..";
    if (inside) {
      if (!MakeFolder(drive.target, &error)) return Fail(error);
    } else if (stat(drive.target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return Fail("the folder " + drive.target.string() + " of drive " +
                  std::string(1, drive.letter) + ": does not exist");
    }
  }
  if (const quarn::MachineDrive* install = config.FindDrive('Q');
      install != nullptr && install->kind == quarn::DriveKind::folder &&
      (!InstallSuitePrograms(install->target, &error) || !InstallHelp(install->target, &error)))
    return Fail(error);
  if (!WriteInstallValues(config, &error) || !WriteBootExecuteDefault(&error) ||
      !RegisterShellExtension(&error))
    return Fail(error);
  if (!WriteFileAtOnce(ini, quarn::FormatMachineConfig(config), &error)) return Fail(error);
  quarn::ReloadMachine();

  std::printf("machine %s at %s\n", force ? "rewritten" : "created", dir.c_str());
  for (const quarn::MachineDrive& drive : config.drives) {
    const bool fat = drive.kind != quarn::DriveKind::folder &&
                     quarn::IsFatVolume(drive.target.string());
    const char* kind = drive.kind == quarn::DriveKind::folder         ? "folder"
                       : drive.kind == quarn::DriveKind::block_device ? (fat ? "FAT block device" : "block device")
                       : fat                                          ? "FAT image"
                                                                      : "NTFS image";
    std::printf("  %c: %s %s\n", drive.letter, kind, drive.target.c_str());
  }
  return 0;
}

}  // namespace

QMACHINE_COMMAND(init, "init", "[--drive X:=PATH ...] [--force]  create the machine folder", RunInit);

}  // namespace qmachine
