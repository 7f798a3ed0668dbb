/*
 * Lets the user pick a drive, folder or file in a tree that is built lazily from the browse roots.
 * Each item carries an ItemPath holding its full path. A folder's entries are listed only when it
 * is first expanded or when SelectPath walks through it. OK is enabled only while the selection
 * may be picked, and Picked reads that selection after the dialog closes. A responder set through
 * SetItemBrowserResponder answers in the dialog's place.
 */
#include "item_browser.h"

#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include "browse_items.h"
#include "dialog_keys.h"
#include "wx_text.h"

namespace {

// A function-local static, so the responder exists before any call sets or reads it; it stays
// empty until set.
std::function<std::u16string(const BrowseRequest&)>& Responder() {
  static std::function<std::u16string(const BrowseRequest&)> responder;
  return responder;
}

// The machine path of a tree item, and whether its entries were listed.
class ItemPath : public wxTreeItemData {
 public:
  ItemPath(std::u16string itemPath, bool isFolder) : path(std::move(itemPath)), folder(isFolder) {}
  std::u16string path;
  bool folder;
  // Set once ListEntries has run for the item, so a folder is listed at most once however often it
  // is expanded.
  bool listed = false;
};

class CItemBrowserDialog : public wxDialog {
 public:
  CItemBrowserDialog(wxWindow* owner, const BrowseRequest& request)
      : wxDialog(owner, kItemBrowserDialogId, wxString::FromUTF8("Quarn Defrag"), wxDefaultPosition,
                 wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
        request_(request) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, ToWx(request.title)), 0, wxALL, 8);
    tree_ = new wxTreeCtrl(this, kItemBrowserTreeId, wxDefaultPosition, wxSize(420, 320),
                           wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_SINGLE);
    sizer->Add(tree_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    ok_ = new wxButton(this, wxID_OK, wxString::FromUTF8("OK"));
    ok_->SetDefault();
    buttons->Add(ok_, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("Cancel")), 0, wxALL, 4);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(sizer);
    // Enter picks the selected item as OK does, also from inside the tree.
    UseDialogKeys(this);

    wxTreeItemId root = tree_->AddRoot(wxString());
    for (const std::u16string& drive : BrowseRoots()) AddItem(root, drive, drive, true);
    tree_->Bind(wxEVT_TREE_ITEM_EXPANDING, &CItemBrowserDialog::OnExpanding, this);
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, &CItemBrowserDialog::OnSelection, this);
    SelectPath(request.initialSelection);
    EnableOk();
  }

  // The selected item's path when it may be picked; "" otherwise.
  std::u16string Picked() const {
    wxTreeItemId item = tree_->GetSelection();
    if (!item.IsOk()) return std::u16string();
    auto* data = static_cast<ItemPath*>(tree_->GetItemData(item));
    // The hidden root has no data and is never picked; for a file request, a folder or drive is
    // not picked either.
    if (data == nullptr || (request_.kind == BrowseKind::kFile && data->folder)) return std::u16string();
    return data->path;
  }

 private:
  wxTreeItemId AddItem(const wxTreeItemId& parent, const std::u16string& label, const std::u16string& path,
                       bool folder) {
    wxTreeItemId item = tree_->AppendItem(parent, ToWx(label), -1, -1, new ItemPath(path, folder));
    // A folder shows its expander before its entries are listed.
    if (folder) tree_->SetItemHasChildren(item, true);
    return item;
  }

  // Lists a folder's entries under its item, once.
  void ListEntries(const wxTreeItemId& item) {
    auto* data = static_cast<ItemPath*>(tree_->GetItemData(item));
    if (data == nullptr || !data->folder || data->listed) return;
    data->listed = true;
    std::u16string folder = data->path;
    std::vector<BrowseItem> entries = BrowseChildren(folder, true);
    // A folder found empty loses its expander once it has been listed.
    if (entries.empty()) tree_->SetItemHasChildren(item, false);
    for (const BrowseItem& entry : entries) AddItem(item, entry.name, ChildPath(folder, entry.name), entry.folder);
  }

  void OnExpanding(wxTreeEvent& event) { ListEntries(event.GetItem()); }

  void OnSelection(wxTreeEvent&) { EnableOk(); }

  void EnableOk() { ok_->Enable(!Picked().empty()); }

  // Opens the tree down to the item of path (compared without regard to
  // case) and selects it; as far as the path can be followed.
  void SelectPath(const std::u16string& path) {
    if (path.empty()) return;
    wxTreeItemId item = tree_->GetRootItem();
    for (;;) {
      ListEntries(item);
      wxTreeItemId next;
      wxTreeItemIdValue cookie;
      for (wxTreeItemId child = tree_->GetFirstChild(item, cookie); child.IsOk();
           child = tree_->GetNextChild(item, cookie)) {
        const std::u16string& childPath = static_cast<ItemPath*>(tree_->GetItemData(child))->path;
        wxString wanted = ToWx(path).Lower(), candidate = ToWx(childPath).Lower();
        // The appended backslash keeps C:\Dat from matching C:\Data\x.
        if (wanted == candidate || wanted.StartsWith(candidate.EndsWith("\\") ? candidate : candidate + "\\")) {
          next = child;
          break;
        }
      }
      if (!next.IsOk()) break;
      item = next;
      if (ToWx(static_cast<ItemPath*>(tree_->GetItemData(item))->path).Lower() == ToWx(path).Lower()) break;
      tree_->Expand(item);
    }
    // When not even a drive matched, nothing is selected.
    if (item != tree_->GetRootItem()) {
      tree_->SelectItem(item);
      tree_->EnsureVisible(item);
    }
  }

  BrowseRequest request_;
  wxTreeCtrl* tree_;
  wxButton* ok_;
};

}  // namespace

void SetItemBrowserResponder(std::function<std::u16string(const BrowseRequest&)> responder) {
  Responder() = std::move(responder);
}

std::u16string BrowseForItem(wxWindow* owner, const BrowseRequest& request) {
  // A set responder answers at once, and no dialog is built.
  if (Responder()) return Responder()(request);
  CItemBrowserDialog dialog(owner, request);
  // Cancel, or any ending other than OK, answers an empty path.
  if (dialog.ShowModal() != wxID_OK) return std::u16string();
  return dialog.Picked();
}
