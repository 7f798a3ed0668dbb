/*
 * Builds the Additional operations page from wxWidgets controls, loads each box and size edit from
 * the AddOp settings, and writes every change back at once: boxes on each click through
 * OnStoreBox, size edits when they lose focus. The exclusion list box is managed by a ListBoxFile
 * over the exclude list file. It is fed by the browse loop, the expression dialog and the remove
 * button, and is enabled only while its box is ticked. OnSize places the lower controls from their
 * measured best sizes on every resize. ReadOptions and ReadBootOptions copy the controls as they
 * stand, so a request sees an edit's text even before it has lost focus and been stored.
 */
#include "addop_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "control_ids.h"
#include "delete_files_dialog.h"
#include "dialog_units.h"
#include "exclusion_pick.h"
#include "item_browser.h"
#include "list_box_file.h"
#include "list_entries.h"
#include "message_box.h"
#include "control_places.h"
#include "registry_names.h"
#include "settings.h"
#include "shell_switch.h"
#include "wx_text.h"

namespace {

// The AddOp value of a box's id.
const WCHAR* ValueOfBox(int id) {
  // The seven ids here are exactly those the constructor binds to OnStoreBox, so the store handler
  // never gets nullptr. The shell switch has no entry because it has its own handler and is not
  // kept under AddOp.
  switch (id) {
    case kIdFillGaps: return kValueFillGaps;
    case kIdOptimizeDir: return kValueOptimizeDir;
    case kIdFreeSpace: return kValueFreeSpace;
    // The system-optimisation box is stored under kValueIFPT.
    case kIdOptimizeSystem: return kValueIFPT;
    case kIdExcludeFiles: return kValueExcludeFiles;
    case kIdExcludeSize: return kValueExcludeFilesSize;
    case kIdDeleteFiles: return kValueDeleteFiles;
    default: return nullptr;
  }
}

// Reads one AddOp value into a 1024-character buffer, with u"" as the default. The pass loop
// treats an empty answer as a missing value.
std::u16string ReadAddOp(const WCHAR* value) {
  WCHAR text[1024];
  ReadSetting(kSubkeyAddOp, value, text, 1024, u"");
  // The buffer becomes a string up to its first terminator.
  return text;
}

}  // namespace

CAddOpDialog::CAddOpDialog(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  // Placed by the size handler, as are the list and the switches below it.
  group_ = new wxStaticBox(this, kIdAddOpGroup, wxString());
  // Each box is as wide as its text needs.
  auto box = [this](int id, const char* text, int x, int y) {
    return new wxCheckBox(this, id, wxString::FromUTF8(text), DluPoint(x, y));
  };
  fillGaps_ = box(kIdFillGaps, "Fill the gaps between files", 20, 20);
  optimizeDir_ = box(kIdOptimizeDir, "Move the directories to the start of the disk", 20, 34);
  freeSpace_ = box(kIdFreeSpace, "Free the fast area behind the directories", 20, 48);
  optimizeSystem_ = box(kIdOptimizeSystem, "Intelligent system optimisation", 20, 62);
  excludeSize_ = box(kIdExcludeSize, "Skip files whose size lies between", 20, 80);
  // The digits filter refuses any other character typed into the edit, so the stored text holds
  // only digits.
  sizeLow_ = new wxTextCtrl(this, kIdSizeLow, wxString(), DluPoint(165, 78), wxDefaultSize, 0,
                            wxTextValidator(wxFILTER_DIGITS));
  auto* dash = new wxStaticText(this, 1083, "-", DluPoint(208, 80));
  sizeHigh_ = new wxTextCtrl(this, kIdSizeHigh, wxString(), DluPoint(216, 78), wxDefaultSize, 0,
                             wxTextValidator(wxFILTER_DIGITS));
  auto* unit = new wxStaticText(this, 1085, "MB", DluPoint(260, 80));
  // Each size edit shows its nine digits whole, in the toolkit's font.
  for (wxTextCtrl* edit : {sizeLow_, sizeHigh_}) {
    // Nine characters at most. ReadOptions and OnStoreEdit also cut the text to nine, for text
    // that reaches the edit by other means.
    edit->SetMaxLength(9);
    // The text extent of nine nines gives the width of the text; GetSizeFromTextSize adds the
    // control's borders around it.
    edit->SetSize(edit->GetSizeFromTextSize(edit->GetTextExtent("999999999").x));
  }
  excludeFiles_ = box(kIdExcludeFiles, "Skip the files of the exclusion list", 20, 98);
  // Made at a size that holds its scroll bar: the toolkit's default is too
  // small for it, and the page's first size event may come after the first
  // allocation.
  exclusionList_ = new wxListBox(this, kIdExcludeListBox, wxDefaultPosition, wxSize(scaleX(200), scaleY(100)), 0, nullptr,
                                 wxLB_SORT | wxLB_EXTENDED | wxLB_ALWAYS_SB);
  // All three buttons start at this one point; PlaceInRow then spreads them out along the row.
  const wxPoint listButtons(DluX(20), AddOpListButtonsY(ScreenScaler()));
  browseAdd_ = new wxButton(this, kIdBrowseAdd, wxString::FromUTF8("Browse..."), listButtons);
  addExpression_ = new wxButton(this, kIdAddExpression, wxString::FromUTF8("Add expression..."), listButtons);
  removeEntries_ = new wxButton(this, kIdRemoveEntries, wxString::FromUTF8("Remove"), listButtons);
  shellSwitch_ = new wxCheckBox(this, kIdShellSwitch,
                                wxString::FromUTF8("Offer defragmentation in the context menu of files, drives and folders"));
  deleteFiles_ = new wxCheckBox(this, kIdDeleteFiles, wxString::FromUTF8("Delete the files of the deletion list"));
  deleteEditor_ = new wxButton(this, kIdDeleteEditor, wxString::FromUTF8("Edit..."));
  // The toolkit's font is wider than the template's: each button of a row
  // is as wide as its text, the next one after it.
  PlaceInRow({browseAdd_, addExpression_, removeEntries_}, DluX(20));
  // The size edits, the dash and the unit follow the end of the size box's text, each one
  // scaleX(6) after the previous control's right edge, each keeping its own y. If scaleX(6) is 6,
  // a box at x 30 with best width 180 puts the low edit at 216, and a low edit 50 wide puts the
  // dash at 272.
  int sizeRow = excludeSize_->GetPosition().x + excludeSize_->GetBestSize().x + scaleX(6);
  for (wxWindow* control : {static_cast<wxWindow*>(sizeLow_), static_cast<wxWindow*>(dash),
                            static_cast<wxWindow*>(sizeHigh_), static_cast<wxWindow*>(unit)}) {
    control->Move(sizeRow, control->GetPosition().y);
    sizeRow += control->GetSize().x + scaleX(6);
  }
  // Created only after the list box exists, since it works through that control.
  exclusion_ = std::make_unique<ListBoxFile>(exclusionList_, kExcludeListFile);

  // Missing pass values start ticked, and are stored so.
  excludeSize_->SetValue(ReadAddOp(kValueExcludeFilesSize) == kSettingOn);
  // ChangeValue fills the edits without sending a text-change event.
  sizeLow_->ChangeValue(ToWx(ReadAddOp(kValueExcludeSizeLow)));
  sizeHigh_->ChangeValue(ToWx(ReadAddOp(kValueExcludeSizeHigh)));
  for (wxCheckBox* pass : {fillGaps_, optimizeDir_, freeSpace_}) {
    std::u16string value = ReadAddOp(ValueOfBox(pass->GetId()));
    // A missing pass value is written as on right away, so the stored state matches the ticked box
    // before the user touches it.
    if (value.empty()) WriteSetting(kSubkeyAddOp, ValueOfBox(pass->GetId()), kSettingOn);
    pass->SetValue(value.empty() || value == kSettingOn);
  }
  // These boxes are ticked only when their stored value equals kSettingOn. A missing value or any
  // other text leaves them clear, and nothing is written.
  for (wxCheckBox* other : {optimizeSystem_, excludeFiles_, deleteFiles_})
    other->SetValue(ReadAddOp(ValueOfBox(other->GetId())) == kSettingOn);
  // Runs after the exclude box has its value, so the list and its three buttons start enabled or
  // disabled to match it.
  EnableExclusionControls();
  // The shell switch reflects ShellSwitchIsOn rather than any AddOp value.
  shellSwitch_->SetValue(ShellSwitchIsOn());

  // The handlers are bound only after loading, and SetValue sends no checkbox event in any case,
  // so loading writes back nothing beyond the missing pass values.
  for (int id : {kIdFillGaps, kIdOptimizeDir, kIdFreeSpace, kIdOptimizeSystem, kIdExcludeFiles,
                 kIdExcludeSize, kIdDeleteFiles})
    Bind(wxEVT_CHECKBOX, &CAddOpDialog::OnStoreBox, this, id);
  // Bound on the edits themselves because focus events, unlike command events, do not travel up to
  // the parent page.
  sizeLow_->Bind(wxEVT_KILL_FOCUS, &CAddOpDialog::OnStoreEdit, this);
  sizeHigh_->Bind(wxEVT_KILL_FOCUS, &CAddOpDialog::OnStoreEdit, this);
  Bind(wxEVT_BUTTON, &CAddOpDialog::OnBrowseAdd, this, kIdBrowseAdd);
  Bind(wxEVT_BUTTON, &CAddOpDialog::OnAddExpression, this, kIdAddExpression);
  Bind(wxEVT_BUTTON, &CAddOpDialog::OnRemoveEntries, this, kIdRemoveEntries);
  Bind(wxEVT_BUTTON, &CAddOpDialog::OnDeleteEditor, this, kIdDeleteEditor);
  Bind(wxEVT_CHECKBOX, &CAddOpDialog::OnShellSwitch, this, kIdShellSwitch);
  Bind(wxEVT_SIZE, &CAddOpDialog::OnSize, this);
}

void CAddOpDialog::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  const AddOpMeasures measures{BestSize(shellSwitch_), BestSize(deleteFiles_), BestSize(deleteEditor_)};
  // LayOutAddOpPage computes every rectangle from the client size and the three best sizes, so the
  // layout follows each resize.
  const AddOpLayout layout = LayOutAddOpPage(client.x, client.y, measures, ScreenScaler());
  PlaceAt(group_, layout.group);
  PlaceAt(exclusionList_, layout.exclusionList);
  PlaceAt(shellSwitch_, layout.shellSwitch);
  PlaceAt(deleteFiles_, layout.deleteSwitch);
  PlaceAt(deleteEditor_, layout.deleteEditor);
  // Skip lets the panel's default size handling run as well.
  event.Skip();
}

CAddOpDialog::~CAddOpDialog() = default;

void CAddOpDialog::PlaceInRow(std::initializer_list<wxWindow*> controls, int x) {
  for (wxWindow* control : controls) {
    wxSize best = control->GetBestSize();
    // The y stays where the control was created; only x and the size change.
    control->SetSize(x, control->GetPosition().y, best.x, best.y);
    // The next control starts scaleX(6) after this one's right edge.
    x += best.x + scaleX(6);
  }
}

void CAddOpDialog::ReadOptions(RequestOptions* options) const {
  options->passes.fillGaps = fillGaps_->GetValue();
  options->passes.optimizeDir = optimizeDir_->GetValue();
  options->passes.freeSpace = freeSpace_->GetValue();
  options->passes.optimizeSystem = optimizeSystem_->GetValue();
  options->sizeWindow = excludeSize_->GetValue();
  // The text is passed on unparsed, cut to nine characters.
  options->sizeLowText = FromWx(sizeLow_->GetValue()).substr(0, 9);
  options->sizeHighText = FromWx(sizeHigh_->GetValue()).substr(0, 9);
  options->excludeList = excludeFiles_->GetValue();
  options->deleteList = deleteFiles_->GetValue();
}

bool CAddOpDialog::DeleteListOn() const { return deleteFiles_->GetValue(); }

BootRequestOptions CAddOpDialog::ReadBootOptions() const {
  BootRequestOptions options;
  options.passes.fillGaps = fillGaps_->GetValue();
  options.passes.optimizeDir = optimizeDir_->GetValue();
  options.passes.freeSpace = freeSpace_->GetValue();
  options.passes.optimizeSystem = optimizeSystem_->GetValue();
  // When the size box is clear, both bounds keep whatever BootRequestOptions starts with. The
  // edits are read only when the box is ticked.
  if (excludeSize_->GetValue()) {
    options.excludeSizeLowMb = SizeEditMegabytes(FromWx(sizeLow_->GetValue()), 0);
    options.excludeSizeHighMb = SizeEditMegabytes(FromWx(sizeHigh_->GetValue()), 999999999999999LL);
  }
  options.useDeleteList = deleteFiles_->GetValue();
  options.useExcludeList = excludeFiles_->GetValue();
  return options;
}

void CAddOpDialog::FillExclusionList() {
  // Cleared first, so repeated calls replace the list instead of appending to it. Because of
  // wxLB_SORT the box shows the entries sorted, whatever their order in the file.
  exclusionList_->Clear();
  for (const std::u16string& entry : ShownEntries(ReadListEntries(kExcludeListFile))) {
    // The list shows entries trimmed of blanks at both ends.
    wxString text = ToWx(entry);
    text.Trim(true).Trim(false);
    exclusionList_->Append(text);
  }
}

void CAddOpDialog::EnableExclusionControls() {
  // The list and its three buttons follow the exclude box; the size edits are not touched here.
  bool on = excludeFiles_->GetValue();
  exclusionList_->Enable(on);
  browseAdd_->Enable(on);
  addExpression_->Enable(on);
  removeEntries_->Enable(on);
}

void CAddOpDialog::OnStoreBox(wxCommandEvent& event) {
  auto* box = static_cast<wxCheckBox*>(event.GetEventObject());
  // The box's new state is written at once, as kSettingOn or kSettingOff.
  WriteSetting(kSubkeyAddOp, ValueOfBox(event.GetId()), box->GetValue() ? kSettingOn : kSettingOff);
  // Only the exclude box changes which controls are enabled.
  if (event.GetId() == kIdExcludeFiles) EnableExclusionControls();
}

void CAddOpDialog::OnStoreEdit(wxFocusEvent& event) {
  auto* edit = static_cast<wxTextCtrl*>(event.GetEventObject());
  // The text is stored as typed, cut to nine characters; an empty edit stores an empty value.
  std::u16string text = FromWx(edit->GetValue()).substr(0, 9);
  // The value is chosen by comparing the event's control with sizeLow_, so any edit that is not
  // the low edit is stored as the high bound.
  WriteSetting(kSubkeyAddOp, edit == sizeLow_ ? kValueExcludeSizeLow : kValueExcludeSizeHigh,
               text.c_str());
  // Skip keeps the edit's own kill-focus processing, which would be lost without it.
  event.Skip();
}

void CAddOpDialog::OnAddExpression(wxCommandEvent&) { exclusion_->AddExpression(this); }

void CAddOpDialog::OnRemoveEntries(wxCommandEvent&) { exclusion_->RemoveSelected(); }

void CAddOpDialog::OnBrowseAdd(wxCommandEvent&) {
  // The browser opens again after every valid pick, at that pick, until the
  // user cancels or picks something that is no drive path.
  for (;;) {
    BrowseRequest request;
    request.title = u"Choose a file or folder to exclude:";
    request.initialSelection = lastBrowsePick_;
    std::u16string picked = BrowseForItem(this, request);
    // An empty answer means the user cancelled, which ends the loop.
    if (picked.empty()) return;
    ExclusionPick pick = JudgeExclusionPick(picked, exclusion_->Entries());
    // An invalid pick ends the loop after its message and leaves lastBrowsePick_ as it was.
    if (pick.verdict == PickVerdict::kInvalid) {
      MessageBoxW(this, u"Invalid Selection", u"Quarn Defrag", MB_ICONINFORMATION);
      return;
    }
    // A duplicate only shows its message. The loop goes on and still opens at this pick next time.
    if (pick.verdict == PickVerdict::kDuplicate)
      MessageBoxW(this, u"This item is already excluded.", u"Quarn Defrag", MB_ICONINFORMATION);
    else
      exclusion_->Add(pick.entry);
    lastBrowsePick_ = picked;
  }
}

void CAddOpDialog::OnDeleteEditor(wxCommandEvent&) {
  // Modal: the page waits here until the editor closes and re-reads nothing afterwards.
  CDeleteFilesDialog editor(this);
  editor.ShowModal();
}

void CAddOpDialog::OnShellSwitch(wxCommandEvent&) {
  // The box's new value is applied at once. An outcome not listed below shows nothing.
  switch (ApplyShellSwitch(shellSwitch_->GetValue())) {
    case ShellSwitchOutcome::kSwitchedOff:
      MessageBoxW(this, u"Defragmentation from the context menu is switched off.", u"Quarn Defrag",
                  MB_ICONINFORMATION);
      return;
    case ShellSwitchOutcome::kSwitchedOn:
      MessageBoxW(this, u"Defragmentation from the context menu is switched on.", u"Quarn Defrag",
                  MB_ICONINFORMATION);
      return;
    case ShellSwitchOutcome::kNotInstalled:
      // The box stays ticked; the next start shows it as the keys are.
      MessageBoxW(this,
                  u"Defragmentation from the context menu cannot be switched on. Please install Quarn "
                  u"Defrag again.",
                  u"Quarn Defrag", MB_ICONERROR);
      return;
  }
}
