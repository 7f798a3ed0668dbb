// CAddOpDialog: the Additional operations page. Each box stores its state in
// the settings subkey AddOp at once; a request reads the boxes and edits as
// they stand when it starts.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include <wx/panel.h>

#include "boot_request_entries.h"
#include "request_options.h"

class wxCheckBox;
class wxListBox;
class wxTextCtrl;
class wxButton;
class wxStaticBox;
class ListBoxFile;

class CAddOpDialog : public wxPanel {
 public:
  explicit CAddOpDialog(wxWindow* parent);
  ~CAddOpDialog() override;

  // The options of this page for a request (the pass boxes, the size window,
  // the two lists); analyzeOnly and lowPriority are the Main page's.
  void ReadOptions(RequestOptions* options) const;
  bool DeleteListOn() const;
  // The options of a boot-time request, from the boxes and edits as they stand.
  BootRequestOptions ReadBootOptions() const;
  // Fills the exclusion list box with the non-blank entries of exclude.txt.
  void FillExclusionList();

 private:
  void OnStoreBox(wxCommandEvent& event);
  void OnStoreEdit(wxFocusEvent& event);
  void OnAddExpression(wxCommandEvent& event);
  void OnRemoveEntries(wxCommandEvent& event);
  void OnBrowseAdd(wxCommandEvent& event);
  void OnDeleteEditor(wxCommandEvent& event);
  void OnShellSwitch(wxCommandEvent& event);
  void EnableExclusionControls();
  // Places the frame, the list and the switches of the page's lower end for
  // its client size.
  void OnSize(wxSizeEvent& event);
  // Gives each control its best size, side by side from x on its own top edge.
  void PlaceInRow(std::initializer_list<wxWindow*> controls, int x);

  wxCheckBox* fillGaps_;
  wxCheckBox* optimizeDir_;
  wxCheckBox* freeSpace_;
  wxCheckBox* optimizeSystem_;
  wxCheckBox* excludeFiles_;
  wxCheckBox* excludeSize_;
  wxTextCtrl* sizeLow_;
  wxTextCtrl* sizeHigh_;
  wxCheckBox* deleteFiles_;
  wxCheckBox* shellSwitch_;
  wxListBox* exclusionList_;
  wxButton* browseAdd_;
  wxButton* addExpression_;
  wxButton* removeEntries_;
  wxButton* deleteEditor_;
  wxStaticBox* group_;
  std::unique_ptr<ListBoxFile> exclusion_;
  // The browser's last valid pick, where it opens next time.
  std::u16string lastBrowsePick_;
};
