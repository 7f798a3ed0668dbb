// The drive rows of the wizard's options pages and the Drives value they
// are ticked from and saved as.
#pragma once

#include <string>
#include <vector>

// One drive row: the four texts of the Main page's drive list.
struct ScheduleDriveRow {
  std::u16string volume;  // the label, " (", the drive, ")"
  std::u16string fileSystem;
  std::u16string size;
  std::u16string free;
};

// A row for every fixed drive, and every removable one unless fixedOnly,
// whose volume information can be read, in the order of the logical drive
// strings.
std::vector<ScheduleDriveRow> ScheduleDriveRows(bool fixedOnly);

// Which rows a Drives value ticks: every row when it is empty, else each row
// whose drive (between the last "(" and the next ")") it contains, letters
// compared without case.
std::vector<bool> TickedDriveRows(const std::vector<ScheduleDriveRow>& rows, const std::u16string& drives);
