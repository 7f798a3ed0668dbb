/*
 * Builds the modal editor of the deletion list: a sorted, multi-select list box with Add file, Add
 * expression, Remove and Close buttons. A ListBoxFile ties the box to the list file. It fills the
 * box when the dialog is built and writes each addition or removal through to the file, so the
 * button handlers only hand the work over to it, and Close ends the dialog with OK.
 */
#include "delete_files_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include "dialog_keys.h"
#include "item_browser.h"
#include "registry_names.h"

CDeleteFilesDialog::CDeleteFilesDialog(wxWindow* parent)
    : wxDialog(parent, kIdDeleteFilesDialog, wxString::FromUTF8("Quarn Defrag - Deletion list"),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  list_ = new wxListBox(this, kIdDeleteList, wxDefaultPosition, wxSize(460, 200), 0, nullptr,
                        wxLB_SORT | wxLB_EXTENDED | wxLB_ALWAYS_SB);
  sizer->Add(list_, 1, wxEXPAND | wxALL, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kIdDeleteAddFile, wxString::FromUTF8("Add file...")), 0, wxALL, 4);
  buttons->Add(new wxButton(this, kIdDeleteAddExpression, wxString::FromUTF8("Add expression...")), 0,
               wxALL, 4);
  buttons->Add(new wxButton(this, kIdDeleteRemove, wxString::FromUTF8("Remove")), 0, wxALL, 4);
  buttons->AddStretchSpacer();
  auto* close = new wxButton(this, wxID_OK, wxString::FromUTF8("Close"));
  close->SetDefault();
  buttons->Add(close, 0, wxALL, 4);
  sizer->Add(buttons, 0, wxEXPAND | wxALL, 4);
  SetSizerAndFit(sizer);
  // Every change is already in the file: Esc and the close box end the
  // editor as Close does, with the cancel answer nobody reads.
  UseDialogKeys(this);

  // The box must exist before the file view is made on it; FillAsRead clears the box and then
  // shows only the file's non-blank lines.
  file_ = std::make_unique<ListBoxFile>(list_, kDeleteListFile);
  file_->FillAsRead();
  Bind(wxEVT_BUTTON, &CDeleteFilesDialog::OnAddFile, this, kIdDeleteAddFile);
  Bind(wxEVT_BUTTON, &CDeleteFilesDialog::OnAddExpression, this, kIdDeleteAddExpression);
  Bind(wxEVT_BUTTON, &CDeleteFilesDialog::OnRemove, this, kIdDeleteRemove);
  Bind(wxEVT_BUTTON, &CDeleteFilesDialog::OnClose, this, wxID_OK);
}

void CDeleteFilesDialog::OnAddFile(wxCommandEvent&) {
  // The browser shows files only, so a folder or drive cannot be picked, and it opens with no
  // selection because initialSelection is left empty.
  BrowseRequest request;
  request.title = u"Choose a file to delete before each run:";
  request.kind = BrowseKind::kFile;
  // A cancelled pick is no invalid selection: nothing happens.
  file_->AddText(this, BrowseForItem(this, request), false);
}

void CDeleteFilesDialog::OnAddExpression(wxCommandEvent&) { file_->AddExpression(this); }

void CDeleteFilesDialog::OnRemove(wxCommandEvent&) { file_->RemoveSelected(); }

void CDeleteFilesDialog::OnClose(wxCommandEvent&) { EndModal(wxID_OK); }
