/*
 * Shared helpers for the wizard pages that move text between wxChoice lists, the stored settings
 * and UTF-16 strings.
 */
#include "wizard_controls.h"

#include <wx/choice.h>

#include "schedule_lists.h"
#include "settings.h"
#include "wx_text.h"

void FillChoice(wxChoice* choice, const std::vector<std::u16string>& items) {
  // Clearing first lets a page refill a list on each Load without doubling its items. The old
  // selection is lost.
  choice->Clear();
  for (const std::u16string& item : items) choice->Append(ToWx(item));
}

void SelectItemStartingWith(wxChoice* choice, const std::u16string& text) {
  std::vector<std::u16string> items;
  for (unsigned int i = 0; i < choice->GetCount(); ++i) items.push_back(FromWx(choice->GetString(i)));
  // ItemStartingWith gives a negative index when nothing matches.
  const int found = ItemStartingWith(items, text);
  if (found >= 0) choice->SetSelection(found);
}

std::u16string ChoiceText(const wxChoice* choice) {
  const int selected = choice->GetSelection();
  return selected == wxNOT_FOUND ? std::u16string() : FromWx(choice->GetString(static_cast<unsigned int>(selected)));
}

std::u16string StoredValue(const std::u16string& key, const WCHAR* value) {
  WCHAR text[1024];
  ReadSetting(key.c_str(), value, text, 1024, u"");
  return text;
}
