// GetSystemPowerStatus: fixed by machine.ini, or read from Linux.

#include "quarn/machine_config.h"
#include "machine/power_supply.h"
#include "win/errors.h"
#include "win/system.h"

namespace {

// Negative values and values that do not fit below the largest DWORD become BATTERY_LIFE_UNKNOWN.
DWORD LifeTime(int64_t seconds) {
  return seconds >= 0 && seconds < 0xFFFFFFFFll ? static_cast<DWORD>(seconds) : BATTERY_LIFE_UNKNOWN;
}

}  // namespace

BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS lpSystemPowerStatus) {
  if (lpSystemPowerStatus == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<const quarn::MachineConfig> machine;
  // A false result means a machine folder exists but gives no configuration; that lookup has
  // already set the error. A missing folder gives true with a null machine, and the state is then
  // read from Linux.
  if (!quarn::MachineIfPresent(&machine)) return FALSE;
  // The struct is zeroed first, so any field neither branch sets stays zero.
  SYSTEM_POWER_STATUS status = {};
  if (machine && machine->power) {
    const quarn::FixedPower& fixed = *machine->power;
    status.ACLineStatus = fixed.ac_line_status;
    status.BatteryFlag = fixed.battery_flag;
    status.BatteryLifePercent = fixed.battery_life_percent;
    status.BatteryLifeTime = LifeTime(fixed.battery_life_time);
    status.BatteryFullLifeTime = LifeTime(fixed.battery_full_life_time);
  } else {
    quarn::ReadPowerSupplies("/sys/class/power_supply", &status);
  }
  *lpSystemPowerStatus = status;
  return TRUE;
}
