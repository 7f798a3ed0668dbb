#include "message_box.h"

#include <wx/msgdlg.h>

#include "utf16_text.h"
#include "wx_text.h"

namespace {

std::function<int(const MessageBoxCall&)>& Responder() {
  static std::function<int(const MessageBoxCall&)> responder;
  return responder;
}

}  // namespace

void SetMessageBoxResponder(std::function<int(const MessageBoxCall&)> responder) {
  Responder() = std::move(responder);
}

int MessageBoxW(wxWindow* owner, const WCHAR* text, const WCHAR* caption, UINT type) {
  if (Responder())
    return Responder()(
        MessageBoxCall{owner != nullptr, Utf16FromBuffer(text), Utf16FromBuffer(caption), type});
  long style = 0;
  switch (type & 0xF) {
    case MB_OKCANCEL: style = wxOK | wxCANCEL; break;
    case MB_YESNO: style = wxYES_NO; break;
    default: style = wxOK; break;
  }
  switch (type & 0xF0) {
    case MB_ICONERROR: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONWARNING: style |= wxICON_WARNING; break;
    case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
    default: style |= wxICON_NONE; break;
  }
  wxMessageDialog box(owner, ToWx(text), ToWx(caption), style);
  switch (box.ShowModal()) {
    case wxID_OK: return IDOK;
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    default: return (type & 0xF) == MB_YESNO ? IDNO : IDCANCEL;
  }
}
