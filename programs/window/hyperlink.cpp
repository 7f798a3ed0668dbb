/*
 * Draws a link's label as blue text in its own underlined font, and opens its target when the left
 * button is released. TextWidth measures the label in that same font, so the link can be sized to
 * fit its text.
 */
#include "hyperlink.h"

#include <wx/dcclient.h>

#include "help_file.h"
#include "wx_platform.h"

CHyperlink::CHyperlink(wxWindow* parent, const std::u16string& target, const wxString& text, const wxRect& rect)
    : wxWindow(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE),
      target_(target) {
  SetLabel(text);
  // Arial, 15 pixels high, thin, underlined.
  SetFont(wxFont(wxFontInfo(wxSize(0, 15)).FaceName("Arial").Weight(wxFONTWEIGHT_THIN).Underlined()));
  SetCursor(wxCursor(wxCURSOR_HAND));
  Bind(wxEVT_PAINT, &CHyperlink::OnPaint, this);
  Bind(wxEVT_LEFT_UP, &CHyperlink::OnLeftUp, this);
}

void CHyperlink::Open() const {
  // Only this exact word names the help topic; any other text is a target.
  if (target_ == u"vsshelp") OpenHelpTopic(u"VSSCompatibility.html");
  else ShellExecuteW(nullptr, u"open", target_.c_str(), nullptr, nullptr, SW_SHOW);
}

int CHyperlink::TextWidth() const {
  // A client DC needs a non-const window, hence the cast; measuring the text changes nothing in
  // the window.
  wxClientDC dc(const_cast<CHyperlink*>(this));
  dc.SetFont(GetFont());
  return dc.GetTextExtent(GetLabel()).x;
}

void CHyperlink::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetFont(GetFont());
  // Only the glyphs are drawn; the text gets no filled background of its own.
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(wxColour(0, 0, 255));
  dc.DrawText(GetLabel(), 0, 0);
}

void CHyperlink::OnLeftUp(wxMouseEvent& event) {
  Open();
  event.Skip();
}
