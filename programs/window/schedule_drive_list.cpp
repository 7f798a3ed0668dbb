/*
 * Fills a checkable list with the schedule's drive rows, ticks the rows a stored schedule names,
 * and reads back the ticked drives, falling back to every row when none is ticked.
 */
#include "schedule_drive_list.h"

#include <wx/listctrl.h>

#include "schedule_drives.h"
#include "schedule_record.h"
#include "screen_scaler.h"
#include "window_texts.h"
#include "wizard_controls.h"
#include "wx_text.h"

namespace {

// Only the first column's text is taken; the row's other three fields stay empty.
std::vector<ScheduleDriveRow> RowsOf(wxListCtrl* list) {
  std::vector<ScheduleDriveRow> rows;
  for (long row = 0; row < list->GetItemCount(); ++row) rows.push_back({FromWx(list->GetItemText(row, 0)), {}, {}, {}});
  return rows;
}

}  // namespace

void FillScheduleDriveList(wxListCtrl* list, bool fixedOnly) {
  // ClearAll drops the columns as well as the rows, so filling again does not add a second set of
  // columns.
  list->ClearAll();
  const char* titles[] = {"Volume", "File system", "Size", "Free"};
  // Widths in unscaled pixels; scaleX adapts each one to the screen.
  const int widths[] = {182, 150, 150, 100};
  for (int column = 0; column < 4; ++column)
    list->InsertColumn(column, wxString::FromUTF8(titles[column]), wxLIST_FORMAT_LEFT, scaleX(widths[column]));
  list->EnableCheckBoxes(true);
  long index = 0;
  for (const ScheduleDriveRow& row : ScheduleDriveRows(fixedOnly)) {
    list->InsertItem(index, ToWx(row.volume));
    list->SetItem(index, 1, ToWx(row.fileSystem));
    list->SetItem(index, 2, ToWx(row.size));
    list->SetItem(index, 3, ToWx(row.free));
    ++index;
  }
}

void CheckScheduleDrives(wxListCtrl* list, const std::u16string& key) {
  const std::vector<bool> ticked = TickedDriveRows(RowsOf(list), StoredValue(key, kValueDrives));
  // Each entry of ticked sets the box of the row with the same index.
  for (size_t row = 0; row < ticked.size(); ++row) list->CheckItem(static_cast<long>(row), ticked[row]);
}

std::vector<std::u16string> TickedScheduleDrives(wxListCtrl* list) {
  std::vector<std::u16string> drives;
  for (long row = 0; row < list->GetItemCount(); ++row)
    if (list->IsItemChecked(row)) drives.push_back(DriveOfRowText(FromWx(list->GetItemText(row, 0))));
  // With nothing ticked, every row is ticked on screen and all drives are given; a list with no
  // rows gives an empty result.
  if (!drives.empty()) return drives;
  for (long row = 0; row < list->GetItemCount(); ++row) {
    list->CheckItem(row, true);
    drives.push_back(DriveOfRowText(FromWx(list->GetItemText(row, 0))));
  }
  return drives;
}
