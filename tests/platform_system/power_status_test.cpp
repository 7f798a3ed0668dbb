// GetSystemPowerStatus: the state machine.ini fixes, and the reading of
// Linux's power supplies.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>

#include "machine/power_supply.h"
#include "test_machine.h"

namespace {

// A [power] section's text and the fields GetSystemPowerStatus must then report.
struct FixedCase {
  const char* power_section;
  BYTE ac, flag, percent;
  DWORD life, full_life;
};

class FixedPowerState : public testing::TestWithParam<FixedCase> {};

// The 0x5A fill makes any field the call leaves unset show up as a mismatch. SystemStatusFlag must
// be 0 in every case.
TEST_P(FixedPowerState, ReportsWhatMachineIniSays) {
  const FixedCase& c = GetParam();
  quarn_test::TestMachine machine(std::string("[drives]\nQ: = install/\n[power]\n") + c.power_section);
  SYSTEM_POWER_STATUS status;
  std::memset(&status, 0x5A, sizeof status);
  ASSERT_TRUE(GetSystemPowerStatus(&status));
  EXPECT_EQ(status.ACLineStatus, c.ac);
  EXPECT_EQ(status.BatteryFlag, c.flag);
  EXPECT_EQ(status.BatteryLifePercent, c.percent);
  EXPECT_EQ(status.SystemStatusFlag, 0);
  EXPECT_EQ(status.BatteryLifeTime, c.life);
  EXPECT_EQ(status.BatteryFullLifeTime, c.full_life);
}

// Fields left out read 255 for the percent and BATTERY_LIFE_UNKNOWN for the times. An empty
// section also gives 255 for the AC line and the flag.
INSTANTIATE_TEST_SUITE_P(
    Table, FixedPowerState,
    testing::Values(
        FixedCase{"ACLineStatus = 1\nBatteryFlag = 128\n", 1, 128, 255, BATTERY_LIFE_UNKNOWN,
                  BATTERY_LIFE_UNKNOWN},
        FixedCase{"ACLineStatus = 0\nBatteryFlag = 2\nBatteryLifePercent = 20\nBatteryLifeTime = 900\n",
                  0, 2, 20, 900, BATTERY_LIFE_UNKNOWN},
        FixedCase{"ACLineStatus = 255\nBatteryFlag = 4\nBatteryLifePercent = 3\n", 255, 4, 3,
                  BATTERY_LIFE_UNKNOWN, BATTERY_LIFE_UNKNOWN},
        FixedCase{"ACLineStatus = 0\nBatteryFlag = 10\nBatteryFullLifeTime = 7200\n", 0, 10, 255,
                  BATTERY_LIFE_UNKNOWN, 7200},
        FixedCase{"", 255, 255, 255, BATTERY_LIFE_UNKNOWN, BATTERY_LIFE_UNKNOWN}));

TEST(PowerStatus, FollowsARewrittenMachineIniAndFailsOnABrokenOne) {
  quarn_test::TestMachine machine("[power]\nACLineStatus = 1\n");
  SYSTEM_POWER_STATUS status;
  ASSERT_TRUE(GetSystemPowerStatus(&status));
  EXPECT_EQ(status.ACLineStatus, 1);
  machine.WriteIni("[power]\nACLineStatus = 0\nBatteryFlag = 2\n");
  ASSERT_TRUE(GetSystemPowerStatus(&status));
  EXPECT_EQ(status.ACLineStatus, 0);
  EXPECT_EQ(status.BatteryFlag, 2);

  machine.WriteIni("[power]\nACLineStatus = on\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GetSystemPowerStatus(&status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("machine.ini:2: ACLineStatus"),
            std::string::npos);
  EXPECT_FALSE(GetSystemPowerStatus(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A folder laid out as /sys/class/power_supply.
class FakeSupplies {
 public:
  // Creates a supply folder with one file per pair, each holding its text and a newline.
  void Add(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    std::filesystem::create_directories(dir_.path() / name);
    for (const auto& [file, text] : files) std::ofstream(dir_.path() / name / file) << text << "\n";
  }
  // Pre-fills with 0x5A, then lets ReadPowerSupplies fill the status from the fake folder.
  SYSTEM_POWER_STATUS Read() const {
    SYSTEM_POWER_STATUS status;
    std::memset(&status, 0x5A, sizeof status);
    quarn::ReadPowerSupplies(dir_.path(), &status);
    return status;
  }

 private:
  quarn_test::TempDir dir_;
};

// An empty folder and a path that does not exist both read as mains online with flag 128, no
// battery, and percent 255.
TEST(PowerSupplies, NoSupplyIsMainsWithoutBattery) {
  FakeSupplies none;
  SYSTEM_POWER_STATUS status = none.Read();
  EXPECT_EQ(status.ACLineStatus, 1);
  EXPECT_EQ(status.BatteryFlag, 128);
  EXPECT_EQ(status.BatteryLifePercent, 255);
  EXPECT_EQ(status.BatteryLifeTime, BATTERY_LIFE_UNKNOWN);

  SYSTEM_POWER_STATUS missing;
  quarn::ReadPowerSupplies("/nonexistent/power_supply", &missing);
  EXPECT_EQ(missing.ACLineStatus, 1);
  EXPECT_EQ(missing.BatteryFlag, 128);
}

struct BatteryCase {
  const char* mains_online;  // nullptr: no mains supply listed
  const char* status;
  const char* capacity;
  BYTE ac, flag, percent;
  DWORD life;
};

class BatteryStates : public testing::TestWithParam<BatteryCase> {};

// The battery holds energy_now 20000000 and draws power_now 10000000, a ratio of 2 hours. So a
// discharging battery reports 7200 s of life, and any other status reports unknown.
TEST_P(BatteryStates, AreGradedAsWindowsGradesThem) {
  const BatteryCase& c = GetParam();
  FakeSupplies supplies;
  if (c.mains_online) supplies.Add("AC", {{"type", "Mains"}, {"online", c.mains_online}});
  supplies.Add("BAT0", {{"type", "Battery"},
                        {"present", "1"},
                        {"status", c.status},
                        {"capacity", c.capacity},
                        {"energy_now", "20000000"},
                        {"power_now", "10000000"}});
  SYSTEM_POWER_STATUS status = supplies.Read();
  EXPECT_EQ(status.ACLineStatus, c.ac);
  EXPECT_EQ(status.BatteryFlag, c.flag);
  EXPECT_EQ(status.BatteryLifePercent, c.percent);
  EXPECT_EQ(status.BatteryLifeTime, c.life);
  EXPECT_EQ(status.BatteryFullLifeTime, BATTERY_LIFE_UNKNOWN);
}

// Full at 100 gives flag 1; charging gives 8, or 2|8 at 20. Discharging at 67 gives 1, at 66 gives
// 0, at 32 gives 2, and at 4 gives 4. With no mains listed, the AC line follows the status:
// Discharging 0, Not charging 1, Unknown 255. An unreadable capacity gives 255 for both flag and
// percent but keeps the 7200 s.
INSTANTIATE_TEST_SUITE_P(
    Table, BatteryStates,
    testing::Values(
        BatteryCase{"1", "Full", "100", 1, 1, 100, BATTERY_LIFE_UNKNOWN},
        BatteryCase{"1", "Charging", "50", 1, 8, 50, BATTERY_LIFE_UNKNOWN},
        BatteryCase{"1", "Charging", "20", 1, 2 | 8, 20, BATTERY_LIFE_UNKNOWN},
        BatteryCase{"0", "Discharging", "67", 0, 1, 67, 7200},
        BatteryCase{"0", "Discharging", "66", 0, 0, 66, 7200},
        BatteryCase{"0", "Discharging", "32", 0, 2, 32, 7200},
        BatteryCase{"0", "Discharging", "4", 0, 4, 4, 7200},
        BatteryCase{nullptr, "Discharging", "50", 0, 0, 50, 7200},
        BatteryCase{nullptr, "Not charging", "80", 1, 1, 80, BATTERY_LIFE_UNKNOWN},
        BatteryCase{nullptr, "Unknown", "80", 255, 1, 80, BATTERY_LIFE_UNKNOWN},
        BatteryCase{"0", "Discharging", "garbage", 0, 255, 255, 7200}));

}  // namespace
