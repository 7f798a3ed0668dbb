#include "message_box.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "dialog_keys.h"
#include "screen_scaler.h"
#include "skin_icons.h"
#include "utf16_text.h"
#include "wx_text.h"

namespace {

std::function<int(const MessageBoxCall&)>& Responder() {
  static std::function<int(const MessageBoxCall&)> responder;
  return responder;
}

// The skin's picture of the box's icon style, 32 pixels at 96 DPI; an
// invalid bitmap for a box without an icon.
wxBitmap BoxIcon(UINT type) {
  const char* name = nullptr;
  switch (type & 0xF0) {
    case MB_ICONERROR: name = "msgbox_error"; break;
    case MB_ICONQUESTION: name = "msgbox_question"; break;
    case MB_ICONWARNING: name = "msgbox_warning"; break;
    case MB_ICONINFORMATION: name = "msgbox_information"; break;
    default: return wxBitmap();
  }
  wxBitmap bitmap = SkinBitmap(name);
  const int side = scaleX(32);
  if (!bitmap.IsOk() || bitmap.GetWidth() == side) return bitmap;
  return wxBitmap(bitmap.ConvertToImage().Scale(side, side, wxIMAGE_QUALITY_HIGH));
}

// The buttons of the box's button style, left to right; the first is the
// default, as in a Windows box.
std::vector<std::pair<int, const char*>> BoxButtons(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}};
    case MB_YESNO: return {{wxID_YES, "&Yes"}, {wxID_NO, "&No"}};
    default: return {{wxID_OK, "OK"}};
  }
}

// The box as a dialog of the suite, so that it wears the skin like every
// other window: the icon at the left, the text beside it, the buttons
// centred below. Answers the id of the button pressed, wxID_CANCEL for Esc
// and the close box.
int ShowBox(wxWindow* owner, const wxString& text, const wxString& caption, UINT type) {
  wxDialog box(owner, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX);
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  const wxBitmap icon = BoxIcon(type);
  if (icon.IsOk())
    body->Add(new wxStaticBitmap(&box, wxID_ANY, icon), 0, wxALIGN_TOP | wxRIGHT, scaleX(14));
  auto* message = new wxStaticText(&box, wxID_ANY, text);
  message->Wrap(scaleX(420));
  body->Add(message, 1, wxALIGN_CENTER_VERTICAL);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  wxButton* first = nullptr;
  for (const auto& [id, label] : BoxButtons(type)) {
    auto* button = new wxButton(&box, id, wxString::FromUTF8(label), wxDefaultPosition,
                                wxSize(scaleX(88), -1));
    box.Bind(wxEVT_BUTTON, [&box, id = id](wxCommandEvent&) { box.EndModal(id); }, id);
    buttons->Add(button, 0, wxLEFT | wxRIGHT, scaleX(4));
    if (first == nullptr) first = button;
  }

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(body, 1, wxEXPAND | wxALL, scaleX(18));
  column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, scaleX(12));
  box.SetSizerAndFit(column);
  box.SetDefaultItem(first);
  first->SetFocus();
  UseDialogKeys(&box);
  if (owner != nullptr) box.CentreOnParent();
  else box.CentreOnScreen();
  return box.ShowModal();
}

}  // namespace

void SetMessageBoxResponder(std::function<int(const MessageBoxCall&)> responder) {
  Responder() = std::move(responder);
}

int MessageBoxW(wxWindow* owner, const WCHAR* text, const WCHAR* caption, UINT type) {
  if (Responder())
    return Responder()(
        MessageBoxCall{owner != nullptr, Utf16FromBuffer(text), Utf16FromBuffer(caption), type});
  switch (ShowBox(owner, ToWx(text), ToWx(caption), type)) {
    case wxID_OK: return IDOK;
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    default: return (type & 0xF) == MB_YESNO ? IDNO : IDCANCEL;
  }
}
