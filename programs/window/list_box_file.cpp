/*
 * Keeps a list box and its list file in step. Additions are shown in the box and appended to the
 * file. Removals are taken from the box, and the file is then rewritten from what the box holds.
 * An entry already in the box, compared without regard to case, is refused with a message.
 */
#include "list_box_file.h"

#include <algorithm>

#include <wx/listbox.h>

#include "engine_strings.h"
#include "expression_dialog.h"
#include "list_entries.h"
#include "message_box.h"
#include "wx_text.h"

namespace {

// The most entries one press of a remove button takes out.
constexpr size_t kMaxRemovedAtOnce = 100;
// The longest entry a dialog hands over.
constexpr size_t kMaxEntryChars = 32766;

}  // namespace

void ListBoxFile::FillAsRead() {
  box_->Clear();
  for (const std::u16string& entry : ShownEntries(ReadListEntries(fileName_))) box_->Append(ToWx(entry));
}

void ListBoxFile::AddExpression(wxWindow* owner) {
  CExcludeAddDialog dialog(owner);
  bool confirmed = dialog.ShowModal() == wxID_OK;
  AddText(owner, dialog.text, confirmed);
}

void ListBoxFile::AddText(wxWindow* owner, const std::u16string& typed, bool confirmed) {
  // Text longer than 32766 characters is cut, and it is the cut text that is checked for emptiness
  // and duplicates.
  std::u16string text = typed.substr(0, kMaxEntryChars);
  if (text.empty()) {
    if (confirmed) MessageBoxW(owner, u"Invalid Selection", u"Quarn Defrag", MB_ICONINFORMATION);
    return;
  }
  for (const std::u16string& entry : Entries()) {
    if (EqualsNoCase(entry.c_str(), text.c_str()) == 1) {
      MessageBoxW(owner, u"This entry is already in the list.", u"Quarn Defrag", MB_ICONINFORMATION);
      return;
    }
  }
  Add(text);
}

void ListBoxFile::Add(const std::u16string& text) {
  box_->Append(ToWx(text));
  AppendListEntry(fileName_, text);
}

void ListBoxFile::RemoveSelected() {
  wxArrayInt selected;
  box_->GetSelections(selected);
  std::sort(selected.begin(), selected.end());
  // In ascending order, each at its index less the ones already taken out.
  int removed = 0;
  // Example: selections 2, 5, 7 delete the indexes 2, 4 and 5. Selections beyond the first 100
  // stay in the box.
  for (size_t i = 0; i < selected.size() && i < kMaxRemovedAtOnce; ++i) box_->Delete(selected[i] - removed++);
  // The file is rewritten from the box even when nothing was selected.
  WriteListEntries(fileName_, Entries());
}

std::vector<std::u16string> ListBoxFile::Entries() const {
  std::vector<std::u16string> entries;
  for (unsigned i = 0; i < box_->GetCount(); ++i) entries.push_back(FromWx(box_->GetString(i)));
  return entries;
}
