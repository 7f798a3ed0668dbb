// The power state of Linux, read from a folder laid out as
// /sys/class/power_supply (tests give a folder of their own).
#pragma once

#include <filesystem>

#include "win/system.h"

namespace quarn {

// Fills every field of *status from the supplies under `root`; a missing or
// empty folder reads as mains power without a battery.
void ReadPowerSupplies(const std::filesystem::path& root, SYSTEM_POWER_STATUS* status);

}  // namespace quarn
