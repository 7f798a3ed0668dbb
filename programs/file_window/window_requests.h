// What the worker asks of the file window. Each waits until the window
// thread has done it, as a sent message would; nothing happens once the
// window is gone.
#pragma once

#include <windows.h>

// A message box without owner, caption "Quarn Defrag", OK, no icon.
void ShowWorkerMessage(const WCHAR* text);

// Shows (true) or hides (false) the window.
void ShowFileWindow(bool show);

// The window's closing, as WM_CLOSE brings it: the current job, if any,
// stops with -1 and the dialog ends.
void CloseFileWindow();
