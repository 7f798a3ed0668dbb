// Writing a configuration back as machine.ini text.

#include <cstdio>
#include <string>

#include "quarn/machine_config.h"

namespace quarn {
namespace {

// Every field is zero-padded to a fixed width, so a second of 5 with a millisecond of 7 comes out
// as "05.007".
std::string ClockText(const ClockFields& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  return text;
}

// A drive target as written in the file: relative to the machine folder when
// it lies inside it, with a trailing '/' for folders so that the kind does not
// depend on whether the folder exists yet.
std::string TargetText(const MachineConfig& config, const MachineDrive& drive) {
  // The folder is made absolute and normalized so that lexically_relative compares paths of the
  // same form. That comparison works on the text alone and does not resolve symlinks.
  std::filesystem::path dir = std::filesystem::absolute(config.dir).lexically_normal();
  std::filesystem::path relative = drive.target.lexically_relative(dir);
  // An empty result means the two paths have no relation, and a leading ".." means the target lies
  // outside the folder; either way the target is written in full.
  std::string text = !relative.empty() && *relative.begin() != ".." ? relative.string()
                                                                    : drive.target.string();
  // For example, a folder drive whose target is "disks/c" is written as "disks/c/".
  if (drive.kind == DriveKind::folder && text.back() != '/') text += '/';
  return text;
}

}  // namespace

// Sections come out in a fixed order. [drives] and [windows] are written every time; each of the
// others is written only when it is set or differs from its default.
std::string FormatMachineConfig(const MachineConfig& config) {
  std::string text =
      "; The machine's drives and settings; the format is described in\n"
      "; platform/include/quarn/machine_config.h of Quarn Defrag.\n\n[drives]\n";
  for (const MachineDrive& drive : config.drives)
    text += std::string(1, drive.letter) + ": = " + TargetText(config, drive) + "\n";
  // The [disk queue] header is written once, just before the first drive with a nonzero depth.
  // Drives with depth 0 are left out, and when every depth is 0 the section is left out too.
  bool queue_header = false;
  for (const MachineDrive& drive : config.drives) {
    if (drive.queue_depth == 0) continue;
    if (!queue_header) text += "\n[disk queue]\n";
    queue_header = true;
    text += std::string(1, drive.letter) + ": = " + std::to_string(drive.queue_depth) + "\n";
  }
  if (config.power) {
    const FixedPower& p = *config.power;
    text += "\n[power]\nACLineStatus = " + std::to_string(p.ac_line_status) +
            "\nBatteryFlag = " + std::to_string(p.battery_flag) +
            "\nBatteryLifePercent = " + std::to_string(p.battery_life_percent) +
            "\nBatteryLifeTime = " + std::to_string(p.battery_life_time) +
            "\nBatteryFullLifeTime = " + std::to_string(p.battery_full_life_time) + "\n";
  }
  if (config.clock) {
    text += "\n[clock]\nlocal = " + ClockText(config.clock->local) +
            "\nsystem = " + ClockText(config.clock->system) +
            "\nrun = " + (config.clock->run ? "yes" : "no") + "\n";
  }
  if (config.shell_record_only) text += "\n[shell]\nopen = record\n";
  // The std::string is needed because adding a const char* to a string literal would be pointer
  // arithmetic, not concatenation.
  if (config.connected) text += std::string("\n[network]\nconnected = ") + (*config.connected ? "yes" : "no") + "\n";
  if (config.processor_load)
    text += "\n[processor]\nload = " + std::to_string(*config.processor_load) + "\n";
  // A scale of 1 is the default, so it is left out of the file.
  if (config.time_scale != 1) text += "\n[time]\nscale = " + std::to_string(config.time_scale) + "\n";
  text += "\n[windows]\ndirectory = " + config.windows_directory + "\n";
  if (!config.keyboards.empty()) {
    text += "\n[keyboards]\n";
    // Each keyboard is written under a name built from its number, so number 0 becomes
    // "KeyboardClass0".
    for (const auto& [number, file] : config.keyboards)
      text += "KeyboardClass" + std::to_string(number) + " = " + file.string() + "\n";
  }
  return text;
}

}  // namespace quarn
