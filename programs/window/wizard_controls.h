// Small helpers of the wizard's pages: list items, selection by a stored
// text, and a stored value of the record being loaded.
#pragma once

#include "wx_platform.h"

#include <string>
#include <vector>

#include <windows.h>

class wxChoice;

// Replaces the choice's items.
void FillChoice(wxChoice* choice, const std::vector<std::u16string>& items);
// Selects the first item that begins with text (letters compared without
// case); when none does the selection stays.
void SelectItemStartingWith(wxChoice* choice, const std::u16string& text);
// The text of the selected item; empty when none is selected.
std::u16string ChoiceText(const wxChoice* choice);
// A value of settings key + key, "" when missing.
std::u16string StoredValue(const std::u16string& key, const WCHAR* value);
