// The item browser: a dialog of ours over the machine's drives (never the
// host's own tree) in which the user picks a folder or a file. It stands in
// for the shell's folder browser (with files) and for the open-file dialog.
// Tests put a responder in place of the dialog, which would wait for a person.
#pragma once

#include <functional>
#include <string>

class wxWindow;

enum class BrowseKind {
  kFolderOrFile,  // any item below a drive, or a drive itself
  kFile,          // files only (the open-file form)
};

struct BrowseRequest {
  std::u16string title;
  BrowseKind kind = BrowseKind::kFolderOrFile;
  // The item selected when the browser opens ("" none): the last pick.
  std::u16string initialSelection;
};

// Shows the browser modally; answers the picked item's own path ("C:\Data",
// "C:\" for a drive), or "" when the user cancelled.
std::u16string BrowseForItem(wxWindow* owner, const BrowseRequest& request);

// Replaces the dialog by responder (empty: the dialog again); it answers in
// the dialog's place, on the window thread.
void SetItemBrowserResponder(std::function<std::u16string(const BrowseRequest&)> responder);

// The dialog's window id, for tests that drive the real dialog.
inline constexpr int kItemBrowserDialogId = 5200;
inline constexpr int kItemBrowserTreeId = 5201;
