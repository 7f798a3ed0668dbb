// qmachine init: creates a machine, writes its install values, and never
// overwrites an existing one without --force.

#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>

#include "command_run.h"
#include "quarn/machine_config.h"
#include "temp_dir.h"
#include "test_machine.h"

namespace {

using InitRun = quarn_test::CommandOutcome;

// Runs qmachine init with QUARN_MACHINE = machine.
InitRun Init(const std::filesystem::path& machine, const std::string& words) {
  std::string command = "cd '" + machine.parent_path().string() + "' && QUARN_MACHINE='" +
                        machine.string() + "' '" +
                        quarn_test::BuiltProgram("tools/qmachine/qmachine").string() + "' init " +
                        words;
  return quarn_test::RunCommandLine(command);
}

std::u16string InstallValue(const char16_t* name) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quarn Software\\Quarn Defrag", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return u"<no key>";
  WCHAR text[300] = {};
  DWORD type = 0, size = sizeof text;
  LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return u"<missing>";
  if (type != REG_SZ || size != (std::char_traits<char16_t>::length(text) + 1) * 2) return u"<bad>";
  return text;
}

// The default value of an HKEY_CLASSES_ROOT key, or "<missing>".
std::u16string ClassesDefault(const std::u16string& keyPath) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<missing>";
  WCHAR text[300] = {};
  DWORD type = 0, size = sizeof text - sizeof(WCHAR);
  LSTATUS status = RegQueryValueExW(key, u"", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_SZ ? std::u16string(text) : u"<missing>";
}

// Points this process at the machine, so that the registry and Machine() read it.
class UseMachine {
 public:
  explicit UseMachine(const std::filesystem::path& dir) { setenv("QUARN_MACHINE", dir.c_str(), 1); }
  ~UseMachine() { unsetenv("QUARN_MACHINE"); }
};

TEST(QmachineInit, CreatesADefaultMachine) {
  quarn_test::TempDir top;
  std::filesystem::path dir = top.path() / "machine";
  InitRun run = Init(dir, "");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* sub : {"run", "log", "images", "install"})
    EXPECT_TRUE(std::filesystem::is_directory(dir / sub)) << sub;
  // The programs the suite starts by their install path are there.
  for (const char* program : {"QuarnDC.exe", "QuarnDefragS.exe"})
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "install" / program)) << program;
  // The help is the folder of HTML pages that QuarnDefrag.chm names here,
  // with the page the windows open and the topic the shadow-copy link names.
  for (const char* page : {"index.html", "VSSCompatibility.html"}) {
    const std::string text = quarn_test::ReadWholeFile(dir / "install" / "QuarnDefrag.chm" / page);
    EXPECT_NE(text.find("</html>"), std::string::npos) << page;
  }

  UseMachine use(dir);
  std::shared_ptr<const quarn::MachineConfig> machine = quarn::Machine();
  ASSERT_TRUE(machine);
  ASSERT_EQ(machine->drives.size(), 1u);
  EXPECT_EQ(machine->drives[0].letter, 'Q');
  EXPECT_EQ(machine->drives[0].kind, quarn::DriveKind::folder);
  EXPECT_EQ(machine->drives[0].target, dir / "install");
  EXPECT_EQ(InstallValue(u"Path"), u"Q:\\");
  EXPECT_EQ(InstallValue(u"WindowsDirectory"), u"C:\\Windows");  // as the system names it
  // The context-menu extension is registered as its installer would: its
  // class id, and the file window as the program it starts.
  const std::u16string classId = ClassesDefault(u"QuarnDefrag.ShellExt\\Clsid");
  EXPECT_EQ(classId.size(), 38u);
  EXPECT_EQ(ClassesDefault(u"CLSID\\" + classId + u"\\LocalServer32"), u"Q:\\QuarnFD.exe");
}

TEST(QmachineInit, WritesTheDrivesGivenAndRefusesToOverwrite) {
  quarn_test::TempDir top;
  std::filesystem::path dir = top.path() / "machine";
  std::filesystem::create_directories(top.path() / "shared");
  // Relative paths are taken from the current folder (the machine's parent here).
  InitRun run = Init(dir, "--drive C:=machine/images/c.img --drive 'D: = /dev/null' --drive Q:=shared/");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::string written = quarn_test::ReadWholeFile(dir / "machine.ini");
  EXPECT_NE(written.find("C: = images/c.img\n"), std::string::npos) << written;

  {
    UseMachine use(dir);
    std::shared_ptr<const quarn::MachineConfig> machine = quarn::Machine();
    ASSERT_TRUE(machine);
    ASSERT_EQ(machine->drives.size(), 3u);
    EXPECT_EQ(machine->FindDrive('C')->kind, quarn::DriveKind::ntfs_image);
    EXPECT_EQ(machine->FindDrive('C')->target, dir / "images/c.img");
    EXPECT_EQ(machine->FindDrive('D')->target, "/dev/null");
    EXPECT_EQ(machine->FindDrive('Q')->kind, quarn::DriveKind::folder);
    EXPECT_EQ(machine->FindDrive('Q')->target, top.path() / "shared");
    EXPECT_EQ(InstallValue(u"Path"), u"Q:\\");
  }

  run = Init(dir, "--drive E:=e.img");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("a machine already exists at " + dir.string()), std::string::npos)
      << run.output;
  EXPECT_EQ(quarn_test::ReadWholeFile(dir / "machine.ini"), written);

  // A command that maps drives but not Q: still gets the install folder.
  run = Init(dir, "--force --drive C:=machine/images/c.img");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  UseMachine use(dir);
  std::shared_ptr<const quarn::MachineConfig> machine = quarn::Machine();
  ASSERT_TRUE(machine);
  EXPECT_EQ(machine->drives.size(), 2u);
  ASSERT_NE(machine->FindDrive('Q'), nullptr);
  EXPECT_EQ(machine->FindDrive('Q')->kind, quarn::DriveKind::folder);
  EXPECT_EQ(machine->FindDrive('Q')->target, dir / "install");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "install"));
  EXPECT_EQ(InstallValue(u"Path"), u"Q:\\");
}

// A machine made with an image drive alone has its install folder, so that
// QuarnDC finds its installation on the first run.
TEST(QmachineInit, AnImageDriveAloneKeepsTheInstallFolder) {
  quarn_test::TempDir top;
  std::filesystem::path dir = top.path() / "machine";
  InitRun run = Init(dir, "--drive C:=c.img");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "install"));
  UseMachine use(dir);
  std::shared_ptr<const quarn::MachineConfig> machine = quarn::Machine();
  ASSERT_TRUE(machine);
  ASSERT_NE(machine->FindDrive('Q'), nullptr);
  EXPECT_EQ(machine->FindDrive('Q')->target, dir / "install");
  EXPECT_EQ(InstallValue(u"Path"), u"Q:\\");
  EXPECT_EQ(InstallValue(u"WindowsDirectory"), u"C:\\Windows");  // as the system names it
}

// "--help" after any command prints that command's usage and does nothing.
TEST(QmachineInit, EveryCommandAnswersHelp) {
  quarn_test::TempDir top;
  for (const char* command : {"init", "mkvol", "check", "reg"}) {
    const std::string line = "cd '" + top.path().string() + "' && QUARN_MACHINE='" +
                             (top.path() / "machine").string() + "' '" +
                             quarn_test::BuiltProgram("tools/qmachine/qmachine").string() + "' " +
                             command + " --help";
    const quarn_test::CommandOutcome run = quarn_test::RunCommandLine(line);
    const std::string& output = run.output;
    EXPECT_EQ(run.exit_code, 0) << command << ": " << output;
    EXPECT_EQ(output.rfind(std::string("usage: qmachine ") + command + " ", 0), 0u) << output;
    EXPECT_EQ(output.find("needs a value"), std::string::npos) << output;
  }
  EXPECT_FALSE(std::filesystem::exists(top.path() / "machine")) << "a --help made a machine";
}

TEST(QmachineInit, BadWordsCreateNothing) {
  struct Case {
    const char* words;
    const char* message;
  } cases[] = {
      {"--drive", "--drive needs X:=PATH"},
      {"--drive C:", "--drive needs X:=PATH"},
      {"--drive CC:=x.img", "'CC:' is not a drive letter"},
      {"--drive C:=", "drive C: has no target"},
      {"--drive C:=a.img --drive c:=b.img", "'c:' is given twice"},
      {"--drive R:=/nonexistent/folder/", "the folder /nonexistent/folder of drive R: does not exist"},
      {"--frobnicate", "unknown word '--frobnicate'"},
  };
  for (const Case& c : cases) {
    quarn_test::TempDir top;
    std::filesystem::path dir = top.path() / "machine";
    InitRun run = Init(dir, c.words);
    EXPECT_NE(run.exit_code, 0) << c.words;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.words << ": " << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "machine.ini")) << c.words;
  }
}

}  // namespace
