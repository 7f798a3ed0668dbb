// The drive list of a wizard options page: a report list with check boxes
// whose rows are the schedule's drive choices.
#pragma once

#include "wx_platform.h"

#include <string>
#include <vector>

class wxListCtrl;

// Makes the list's four columns and check boxes, then fills it with the rows
// of ScheduleDriveRows(fixedOnly).
void FillScheduleDriveList(wxListCtrl* list, bool fixedOnly);
// Ticks the rows that the key's Drives value names (every row when empty).
void CheckScheduleDrives(wxListCtrl* list, const std::u16string& key);
// The drives of the ticked rows in row order; when none is ticked every row
// is ticked first and all of them are given.
std::vector<std::u16string> TickedScheduleDrives(wxListCtrl* list);
