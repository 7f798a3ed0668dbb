// Text between the platform (UTF-16) and wxWidgets, always through UTF-8 so
// that no conversion depends on the locale.
#pragma once

#include <string>

#include <wx/string.h>

wxString ToWx(const std::u16string& text);
wxString ToWx(const char16_t* text);
std::u16string FromWx(const wxString& text);
