// machine.ini: the drive map and settings, its errors, and re-reading.

#include "quarn/machine_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "test_machine.h"
#include "win/errors.h"
#include "win/internet.h"

namespace quarn {
namespace {

// Every section at once. Section and key names match in any case ("[Drives]", "[POWER]",
// "batteryflag"), lines starting with ';' or '#' are skipped, and keys and values lose surrounding
// blanks and the "\r" of a CRLF line.
TEST(MachineConfig, ParsesEverySection) {
  quarn_test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "install");
  // "images/c.img" and "install" are relative, so they resolve against the machine folder given as
  // the second argument; "/srv/share/" and "/abs/d.img" are absolute and stay as written.
  std::string text =
      "; comment\n"
      "# another\n"
      "[Drives]\n"
      "  c: = images/c.img  \r\n"
      "Q: = install\n"
      "R: = /srv/share/\n"
      "D: = /abs/d.img\n"
      "\n"
      "[disk queue]\n"
      "C: = 3\n"
      "[POWER]\n"
      "ACLineStatus = 0\n"
      "batteryflag = 2\n"
      "BatteryLifePercent = 9\n"
      "BatteryLifeTime = 600\n"
      "[clock]\n"
      "local = 2026-03-01 02:30:00\n"
      "system = 2026-03-01 01:30:00.250\n"
      "run = yes\n"
      "[processor]\n"
      "load = 35\n"
      "[windows]\n"
      "directory = D:\\WinNT\n";
  MachineConfig config;
  std::string error;
  // The arguments are the text, the machine folder that relative targets resolve against, the path
  // that error messages name, the result, and the message.
  ASSERT_TRUE(ParseMachineConfig(text, dir.path(), dir.path() / "machine.ini", &config, &error))
      << error;
  // Drives come back sorted by letter, so C and D come before Q and R even though D was written
  // last; "c:" is upper-cased.
  ASSERT_EQ(config.drives.size(), 4u);
  EXPECT_EQ(config.drives[0].letter, 'C');
  EXPECT_EQ(config.drives[0].kind, DriveKind::ntfs_image);
  EXPECT_EQ(config.drives[0].target, dir.path() / "images/c.img");
  // The depth comes from [disk queue]; D is not listed there, so its depth stays 0.
  EXPECT_EQ(config.drives[0].queue_depth, 3u);
  EXPECT_EQ(config.drives[1].letter, 'D');
  EXPECT_EQ(config.drives[1].target, "/abs/d.img");
  EXPECT_EQ(config.drives[1].queue_depth, 0u);
  // FindDrive matches the letter in either case. Q is a folder because "install" exists as a
  // directory under the machine folder.
  EXPECT_EQ(config.FindDrive('q')->kind, DriveKind::folder);  // an existing directory
  EXPECT_EQ(config.FindDrive('Q')->target, dir.path() / "install");
  // R is a folder only because its target ends in '/'; the stored target drops that slash.
  EXPECT_EQ(config.FindDrive('R')->kind, DriveKind::folder);  // trailing '/'
  EXPECT_EQ(config.FindDrive('R')->target, "/srv/share");
  // An unmapped letter gives nullptr, not an empty entry.
  EXPECT_EQ(config.FindDrive('E'), nullptr);

  ASSERT_TRUE(config.power);
  EXPECT_EQ(config.power->ac_line_status, 0);
  EXPECT_EQ(config.power->battery_flag, 2);
  EXPECT_EQ(config.power->battery_life_percent, 9);
  EXPECT_EQ(config.power->battery_life_time, 600);
  // BatteryFullLifeTime is not given, so it stays -1.
  EXPECT_EQ(config.power->battery_full_life_time, -1);

  ASSERT_TRUE(config.clock);
  EXPECT_EQ(config.clock->local.hour, 2);
  EXPECT_EQ(config.clock->system.hour, 1);
  // A fractional ".250" after the seconds becomes 250 milliseconds.
  EXPECT_EQ(config.clock->system.millisecond, 250);
  EXPECT_TRUE(config.clock->run);
  EXPECT_EQ(config.processor_load, 35);
  // The directory gains a trailing backslash.
  EXPECT_EQ(config.windows_directory, "D:\\WinNT\\");
}

TEST(MachineConfig, DefaultsWhenSectionsAreMissing) {
  MachineConfig config;
  std::string error;
  // 2024-02-29 is a real leap day, so it is accepted; the table below rejects 2026-02-29.
  ASSERT_TRUE(ParseMachineConfig("[clock]\nsystem = 2024-02-29 23:59:59\n", "/m", "/m/machine.ini",
                                 &config, &error))
      << error;
  EXPECT_TRUE(config.drives.empty());
  EXPECT_FALSE(config.power);
  // processor_load and connected are optionals that stay empty when their sections are absent, so
  // the absence can be told apart from a load of 0 or "no".
  EXPECT_FALSE(config.processor_load);
  EXPECT_FALSE(config.connected);
  ASSERT_TRUE(config.clock);
  EXPECT_EQ(config.clock->local.day, 29);  // local follows system when left out
  EXPECT_FALSE(config.clock->run);
  // Without a [windows] section, this default is used, already ending in a backslash.
  EXPECT_EQ(config.windows_directory, "C:\\Windows\\");
}

TEST(MachineConfig, FormatParsesBackToTheSameSettings) {
  MachineConfig config;
  std::string error;
  // None of these targets exists under "/m". Q's kind therefore rests only on its trailing '/',
  // and C and Z cover a relative and an absolute image.
  ASSERT_TRUE(ParseMachineConfig(
      "[drives]\nC: = images/c.img\nQ: = install/\nZ: = /elsewhere/z.img\n[disk queue]\nC: = 2\n"
      "[power]\nACLineStatus = 255\nBatteryFlag = 4\n[clock]\nlocal = 2030-01-02 03:04:05.006\n"
      "[processor]\nload = 0\n[time]\nscale = 60\n[network]\nconnected = no\n",
      "/m", "/m/machine.ini", &config, &error))
      << error;
  // A relative target is written back as given, and a folder keeps its trailing '/'; without that
  // slash, Q would parse back as an image.
  std::string text = FormatMachineConfig(config);
  EXPECT_NE(text.find("C: = images/c.img\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Q: = install/\n"), std::string::npos) << text;
  MachineConfig again;
  ASSERT_TRUE(ParseMachineConfig(text, "/m", "/m/machine.ini", &again, &error)) << error;
  ASSERT_EQ(again.drives.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(again.drives[i].target, config.drives[i].target);
    EXPECT_EQ(again.drives[i].kind, config.drives[i].kind);
    EXPECT_EQ(again.drives[i].queue_depth, config.drives[i].queue_depth);
  }
  EXPECT_EQ(again.power->battery_flag, 4);
  EXPECT_EQ(again.clock->local.millisecond, 6);
  // The input gave only local, yet system comes back with local's minute of 4.
  EXPECT_EQ(again.clock->system.minute, 4);
  EXPECT_EQ(again.processor_load, 0);
  EXPECT_EQ(again.time_scale, 60);
  // An explicit "no" must come back as false, not as an unset optional.
  EXPECT_EQ(again.connected, std::optional<bool>(false));
}

// The header that machine.ini's first comment names for its format is where
// a reader will look; it must exist in the source tree.
TEST(MachineConfig, FormatNamesTheHeaderThatDescribesIt) {
  // Even an empty configuration formats with its header comment.
  const std::string text = FormatMachineConfig(MachineConfig{});
  // The header's path is the word that follows this text, up to the next space.
  const std::string before = "described in\n; ";
  const size_t start = text.find(before);
  ASSERT_NE(start, std::string::npos) << text;
  const size_t from = start + before.size();
  const std::string header = text.substr(from, text.find(' ', from) - from);
  // The path is taken relative to the source tree root that the build passes in QUARN_SOURCE_DIR.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(QUARN_SOURCE_DIR) / header)) << header;
}

struct BadIni {
  std::string text;
  // The message includes ":line:", so each case checks the reported line number as well as the
  // wording.
  std::string message;  // what the error must say, after "file:line: "
};

class MalformedMachineIni : public testing::TestWithParam<BadIni> {};

TEST_P(MalformedMachineIni, NamesTheFileAndLine) {
  MachineConfig config;
  // This sentinel shows whether a failed parse wrote into the output.
  config.windows_directory = "untouched";
  std::string error;
  EXPECT_FALSE(ParseMachineConfig(GetParam().text, "/m", "/m/machine.ini", &config, &error));
  // rfind at position 0 is a prefix test: the error must begin with the ini path passed in.
  EXPECT_EQ(error.rfind("/m/machine.ini:", 0), 0u) << error;
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  EXPECT_EQ(config.windows_directory, "untouched");  // nothing half-parsed is handed back
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedMachineIni,
    testing::Values(BadIni{"C: = c.img\n", ":1: setting 'C:' outside any section"},
                    BadIni{"[drives]\nC: = c.img\n[drive]\n", ":3: unknown section [drive]"},
                    BadIni{"[drives\n", ":1: a section header must end"},
                    BadIni{"[drives]\njust words\n", ":2: expected 'key = value'"},
                    BadIni{"[drives]\nCC: = x.img\n", ":2: 'CC:' is not a drive letter"},
                    BadIni{"[drives]\n1: = x.img\n", ":2: '1:' is not a drive letter"},
                    BadIni{"[drives]\nC: =\n", ":2: drive C: has no target"},
                    BadIni{"[drives]\nC: = a\nc: = b\n", ":3: 'c:' is given twice"},
                    BadIni{"[drives]\n[drives]\n", ":2: section [drives] appears twice"},
                    BadIni{"[disk queue]\nC: = 1\n[drives]\nQ: = q/\n", ":2: queue depth for C:"},
                    BadIni{"[drives]\nC: = c\n[disk queue]\nC: = -1\n", ":4: queue depth '-1'"},
                    BadIni{"[power]\nACLineStatus = 2\n", ":2: ACLineStatus must be 0, 1 or 255"},
                    BadIni{"[power]\nBatteryFlag = 256\n", ":2: BatteryFlag must be"},
                    BadIni{"[power]\nBatteryLifePercent = 101\n", ":2: BatteryLifePercent must"},
                    BadIni{"[power]\nBatteryLifeTime = -2\n", ":2: BatteryLifeTime must"},
                    BadIni{"[power]\nVoltage = 5\n", ":2: unknown key 'Voltage' in [power]"},
                    BadIni{"[clock]\nlocal = 2026-02-29 00:00:00\n", ":2: local must be a time"},
                    BadIni{"[clock]\nlocal = 2026-1-2 00:00:00\n", ":2: local must be a time"},
                    BadIni{"[clock]\nsystem = 2026-01-02 24:00:00\n", ":2: system must be"},
                    BadIni{"[clock]\nrun = maybe\n", ":2: run must be yes or no"},
                    BadIni{"[clock]\nrun = yes\n", ":1: [clock] needs local or system"},
                    BadIni{"[processor]\nload = 101\n", ":2: load must be a percent"},
                    BadIni{"[processor]\ncores = 4\n", ":2: unknown key 'cores' in [processor]"},
                    BadIni{"[network]\nconnected = maybe\n", ":2: connected must be yes or no"},
                    BadIni{"[network]\nproxy = x\n", ":2: unknown key 'proxy' in [network]"},
                    BadIni{"[time]\nscale = 0\n", ":2: scale must be a whole number"},
                    BadIni{"[time]\nspeed = 2\n", ":2: unknown key 'speed' in [time]"},
                    BadIni{"[windows]\ndirectory = Windows\n", ":2: directory must be a path"},
                    BadIni{"[windows]\nsystem = C:\\\n", ":2: unknown key 'system'"},
                    // A NUL in a target would cut it short and name another file.
                    BadIni{std::string("[drives]\nQ: = q/\nC: = images/c.img\0.old\n", 40),
                           ":3: the line holds a NUL byte at column 18"},
                    // A line of megabytes is quoted by its first 80 bytes, cut
                    // before a character that would pass them.
                    BadIni{"[" + std::string(10 << 20, 's') + "]\n",
                           ":1: unknown section [" + std::string(80, 's') + "...]"},
                    BadIni{"[power]\nACLineStatus = " + std::string(10 << 20, '7') + "\n",
                           ":2: ACLineStatus must be 0, 1 or 255, not '" + std::string(80, '7') +
                               "...'"},
                    BadIni{std::string(10 << 20, 'k') + " = 1\n",
                           ":1: setting '" + std::string(80, 'k') + "...' outside any section"},
                    BadIni{"[time]\nscale = " + std::string(79, '9') + "\u00e9" +
                               std::string(99, '9') + "\n",
                           ":2: scale must be a whole number from 1 to 100000, not '" +
                               std::string(79, '9') + "...'"}));

TEST(Machine, ReadsTheCurrentMachineAndFollowsRewrites) {
  // TestMachine creates a machine folder with this ini and points the process at it.
  quarn_test::TestMachine machine("[drives]\nQ: = install/\n");
  std::shared_ptr<const MachineConfig> first = Machine();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->dir, machine.dir());
  ASSERT_EQ(first->drives.size(), 1u);

  // The rewrite is picked up by the next Machine() call, without an explicit reload.
  machine.WriteIni("[drives]\nC: = images/c.img\nQ: = install/\n");
  std::shared_ptr<const MachineConfig> second = Machine();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->drives.size(), 2u);
  // Each read yields a new immutable object, and an earlier shared_ptr keeps its own copy alive.
  EXPECT_EQ(first->drives.size(), 1u);  // an answer held stays valid
  // While the file is unchanged, Machine() hands back the same cached object.
  EXPECT_EQ(Machine(), second);         // unchanged file: no new read
  // ReloadMachine forces a new read, which gives a new object even though the content is the same.
  ReloadMachine();
  EXPECT_NE(Machine(), second);
}

// The machine is the one the environment names at each call, within one
// process: another QUARN_MACHINE, and without one (or with an empty one) the
// default folder of whatever HOME is now; going back finds the first again.
TEST(Machine, FollowsTheFolderTheEnvironmentNamesAtEachCall) {
  quarn_test::TestMachine first("[drives]\nQ: = install/\n");
  quarn_test::TestMachine second("[drives]\nC: = images/c.img\nQ: = install/\n");
  // HOME comes back as it was, however the test ends.
  struct HomeBack {
    std::optional<std::string> home;
    ~HomeBack() { home ? setenv("HOME", home->c_str(), 1) : unsetenv("HOME"); }
  } home_back{getenv("HOME") ? std::optional<std::string>(getenv("HOME")) : std::nullopt};
  quarn_test::TempDir homes;
  const std::filesystem::path with_machine = homes.path() / "with";
  // This is the default machine folder under HOME, used when QUARN_MACHINE is unset or empty.
  const std::filesystem::path default_dir = with_machine / ".local/share/quarn-defrag/machine";
  std::filesystem::create_directories(default_dir);
  std::ofstream(default_dir / "machine.ini") << "[drives]\nC: = c.img\nD: = d.img\nQ: = install/\n";
  const std::filesystem::path without_machine = homes.path() / "without";
  std::filesystem::create_directories(without_machine);

  struct Step {
    std::optional<std::string> machine;  // QUARN_MACHINE, unset when empty
    std::string home;
    std::filesystem::path dir;  // empty: no machine folder
    size_t drives;
  };
  const std::string nowhere = without_machine.string();
  // The steps show that QUARN_MACHINE wins over HOME's default folder, that an empty value acts as
  // unset, that going back to an earlier folder finds it again, and that with no folder at all the
  // result is null.
  const Step steps[] = {
      {first.dir().string(), nowhere, first.dir(), 1},
      {second.dir().string(), nowhere, second.dir(), 2},
      {first.dir().string(), nowhere, first.dir(), 1},
      {"", with_machine.string(), default_dir, 3},
      {std::nullopt, with_machine.string(), default_dir, 3},
      {std::nullopt, nowhere, {}, 0},
      {second.dir().string(), nowhere, second.dir(), 2},
      {second.dir().string(), with_machine.string(), second.dir(), 2},
      {std::nullopt, with_machine.string(), default_dir, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.machine.value_or("(unset)") + " with HOME " + step.home);
    if (step.machine) {
      setenv("QUARN_MACHINE", step.machine->c_str(), 1);
    } else {
      unsetenv("QUARN_MACHINE");
    }
    setenv("HOME", step.home.c_str(), 1);
    std::shared_ptr<const MachineConfig> config;
    // MachineIfPresent succeeds even when there is no machine folder; it then sets a null config
    // instead of failing as Machine() does.
    EXPECT_TRUE(MachineIfPresent(&config));
    if (step.dir.empty()) {
      EXPECT_EQ(config, nullptr);
      continue;
    }
    ASSERT_TRUE(config);
    EXPECT_EQ(config->dir, step.dir);
    EXPECT_EQ(config->drives.size(), step.drives);
  }
}

TEST(Machine, BadMachinesFailCleanly) {
  quarn_test::TestMachine machine;
  machine.WriteIni("[drives]\nC:\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Machine(), nullptr);
  // A parse failure is reported through GetLastError as ERROR_INVALID_DATA, and the message goes
  // to stderr.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find((machine.dir() / "machine.ini").string() + ":2:"), std::string::npos) << said;
  EXPECT_EQ(quarn_test::ReadWholeFile(machine.dir() / "machine.ini"), "[drives]\nC:\n");  // nothing overwritten

  std::filesystem::remove(machine.dir() / "machine.ini");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Machine(), nullptr);
  // A folder without machine.ini gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("machine.ini: cannot be read"), std::string::npos) << said;

  setenv("QUARN_MACHINE", (machine.dir() / "nowhere").c_str(), 1);
  testing::internal::CaptureStderr();
  std::shared_ptr<const MachineConfig> none;
  // A missing folder is not an error for MachineIfPresent: it writes nothing to stderr and sets
  // null.
  EXPECT_TRUE(MachineIfPresent(&none));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Machine(), nullptr);
  // Machine() treats the same missing folder as an error, ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("machine folder " + (machine.dir() / "nowhere").string() + " does not exist"),
            std::string::npos)
      << said;

  // A file in place of the folder is named as one.
  const std::filesystem::path file = machine.dir() / "images" / "a-file";
  // This assumes the "images" subfolder already exists in the test machine.
  std::ofstream(file) << "text";
  setenv("QUARN_MACHINE", file.c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Machine(), nullptr);
  said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("machine folder " + file.string() + " is a file, not a folder"), std::string::npos)
      << said;
}

}  // namespace
}  // namespace quarn

// InternetGetConnectedState answers from [network] connected: "no" returns FALSE with
// INTERNET_CONNECTION_OFFLINE, and after the rewrite, "yes" returns TRUE with
// INTERNET_CONNECTION_LAN.
TEST(Machine, TheConnectionStateFollowsTheNetworkSection) {
  quarn_test::TestMachine machine("[drives]\nQ: = install/\n[network]\nconnected = no\n");
  DWORD flags = 0;
  EXPECT_FALSE(InternetGetConnectedState(&flags, 0));
  EXPECT_EQ(flags, INTERNET_CONNECTION_OFFLINE);
  machine.WriteIni("[drives]\nQ: = install/\n[network]\nconnected = yes\n");
  EXPECT_TRUE(InternetGetConnectedState(&flags, 0));
  EXPECT_EQ(flags, INTERNET_CONNECTION_LAN);
  // A null flags pointer is accepted and only the result is returned.
  EXPECT_TRUE(InternetGetConnectedState(nullptr, 0));
}
