/*
 * Lists the machine's fixed and removable drives as wizard rows, skipping drives whose volume
 * information cannot be read. TickedDriveRows then marks which of those rows a stored Drives value
 * names.
 */
#include "schedule_drives.h"

#include <windows.h>

#include "engine_strings.h"
#include "window_texts.h"

std::vector<ScheduleDriveRow> ScheduleDriveRows(bool fixedOnly) {
  std::vector<ScheduleDriveRow> rows;
  const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
  // The first call gives the length needed, including the final null. The extra zero keeps the
  // list's double-null end even if the second call writes less.
  std::vector<WCHAR> roots(needed + 1, 0);
  if (needed == 0 || GetLogicalDriveStringsW(needed, roots.data()) == 0) return rows;
  // Each root such as "C:\" is null-ended. The walk stops at the empty string that ends the list.
  for (const WCHAR* root = roots.data(); *root != 0; root += std::u16string(root).size() + 1) {
    const UINT type = GetDriveTypeW(root);
    // Fixed drives always pass and removable ones pass only when fixedOnly is false. All other
    // types are skipped.
    if (type != DRIVE_FIXED && (type != DRIVE_REMOVABLE || fixedOnly)) continue;
    WCHAR label[1024] = {0}, fileSystem[1024] = {0};
    if (!GetVolumeInformationW(root, label, 1024, nullptr, nullptr, nullptr, fileSystem, 1024)) continue;
    ULARGE_INTEGER total{}, free{};
    // A drive whose space cannot be read is still listed, with both sizes 0.
    if (!GetDiskFreeSpaceExW(root, nullptr, &total, &free)) total.QuadPart = free.QuadPart = 0;
    rows.push_back({DriveRowText(label, root), fileSystem, SizeText(total.QuadPart), SizeText(free.QuadPart)});
  }
  return rows;
}

std::vector<bool> TickedDriveRows(const std::vector<ScheduleDriveRow>& rows, const std::u16string& drives) {
  std::vector<bool> ticked;
  for (const ScheduleDriveRow& row : rows) {
    const std::u16string drive = DriveOfRowText(row.volume);
    // A row with an empty drive text is ticked only when Drives is empty. The test finds a
    // substring, so a drive is ticked wherever its text occurs inside Drives.
    ticked.push_back(drives.empty() || (!drive.empty() && FindSubstringNoCase(drives.c_str(), drive.c_str()) != nullptr));
  }
  return ticked;
}
