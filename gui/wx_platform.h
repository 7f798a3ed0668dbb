// The platform's Win32 names for code that also uses wxWidgets. wxWidgets'
// C runtime helpers must be seen before the platform's towlower overload for
// WCHAR, or their calls become ambiguous; include this in
// place of <windows.h> wherever both meet.
#pragma once

#include <wx/defs.h>
#include <wx/wxcrt.h>

#include <windows.h>
