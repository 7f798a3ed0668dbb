// The power state of Linux from /sys/class/power_supply.
//
// Linux lists one folder per supply, with a `type` of Mains, USB, Battery or
// UPS. The AC line is online when a Mains or USB supply is online; without
// such a supply the battery's status tells it (discharging means offline).
// A machine without any supply (a desktop, a virtual machine, a container)
// is on mains and has no battery, as Windows reports such a computer.

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "machine/power_supply.h"

namespace quarn {
namespace {

// The first line of a file of /sys, or nothing when it cannot be read.
std::optional<std::string> ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line.empty()) return std::nullopt;
  return line;
}

std::optional<long long> ReadNumber(const std::string& path) {
  std::optional<std::string> word = ReadLine(path);
  if (!word) return std::nullopt;
  char* end = nullptr;
  long long value = std::strtoll(word->c_str(), &end, 10);
  if (end == word->c_str() || *end != '\0') return std::nullopt;
  return value;
}

DWORD LifeTime(long long seconds) {
  return seconds >= 0 && seconds < 0xFFFFFFFFll ? static_cast<DWORD>(seconds) : BATTERY_LIFE_UNKNOWN;
}

}  // namespace

void ReadPowerSupplies(const std::filesystem::path& root, SYSTEM_POWER_STATUS* status) {
  bool any_mains = false, mains_online = false, any_battery = false;
  bool charging = false, discharging = false, battery_says_online = false;
  std::optional<long long> percent, seconds_left;
  if (DIR* dir = opendir(root.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::string base = (root / entry->d_name).string() + "/";
      std::string type = ReadLine(base + "type").value_or("");
      if (type == "Mains" || type == "USB") {
        any_mains = true;
        if (ReadNumber(base + "online").value_or(0) == 1) mains_online = true;
      } else if (type == "Battery" && ReadNumber(base + "present").value_or(1) == 1) {
        if (any_battery) continue;  // the first battery speaks for the machine
        any_battery = true;
        std::string state = ReadLine(base + "status").value_or("Unknown");
        charging = state == "Charging";
        discharging = state == "Discharging";
        battery_says_online = charging || state == "Full" || state == "Not charging";
        percent = ReadNumber(base + "capacity");
        seconds_left = ReadNumber(base + "time_to_empty_now");
        if (!seconds_left && discharging) {
          std::optional<long long> energy = ReadNumber(base + "energy_now");
          std::optional<long long> power = ReadNumber(base + "power_now");
          if (energy && power && *power > 0) seconds_left = *energy * 3600 / *power;
        }
      }
    }
    closedir(dir);
  }
  if (any_mains)
    status->ACLineStatus = mains_online ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
  else if (!any_battery)
    status->ACLineStatus = AC_LINE_ONLINE;
  else
    status->ACLineStatus = discharging ? AC_LINE_OFFLINE
                           : battery_says_online ? AC_LINE_ONLINE
                                                 : AC_LINE_UNKNOWN;
  if (!any_battery) {
    status->BatteryFlag = BATTERY_FLAG_NO_BATTERY;
    status->BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    status->BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    status->BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    return;
  }
  if (percent && *percent >= 0 && *percent <= 100) {
    status->BatteryLifePercent = static_cast<BYTE>(*percent);
    // High above 66 %, low below 33 %, critical below 5 %, as Windows grades.
    BYTE flag = *percent > 66 ? BATTERY_FLAG_HIGH
                : *percent < 5 ? BATTERY_FLAG_CRITICAL
                : *percent < 33 ? BATTERY_FLAG_LOW
                                : 0;
    status->BatteryFlag = static_cast<BYTE>(flag | (charging ? BATTERY_FLAG_CHARGING : 0));
  } else {
    status->BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    status->BatteryFlag = BATTERY_FLAG_UNKNOWN;
  }
  // Windows gives no time left while on mains.
  status->BatteryLifeTime =
      status->ACLineStatus == AC_LINE_OFFLINE && seconds_left ? LifeTime(*seconds_left)
                                                              : BATTERY_LIFE_UNKNOWN;
  status->BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
}

}  // namespace quarn
