// MessageBoxW on wxWidgets: the suite's message boxes with their Win32
// styles and answers. Tests put a responder in place of the real box, which
// would wait for a person.
#pragma once

#include <functional>
#include <string>

#include "wx_platform.h"

class wxWindow;

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// One box as it was asked for.
struct MessageBoxCall {
  bool owned;  // shown with an owner window
  std::u16string text;
  std::u16string caption;
  UINT type;
};

// Shows the box modally, in the skin, with the skin's picture of its icon
// style, and answers the button pressed (IDOK, IDCANCEL, IDYES or IDNO);
// the first button is the default. Esc and the close box answer IDCANCEL
// (IDNO for Yes/No boxes).
int MessageBoxW(wxWindow* owner, const WCHAR* text, const WCHAR* caption, UINT type);

// Replaces the real boxes by responder (empty: the real boxes again). The
// responder answers in the box's place; it is called on the window thread.
void SetMessageBoxResponder(std::function<int(const MessageBoxCall&)> responder);
