// CHyperlink: a label drawn as blue underlined text under a hand cursor; a
// click opens its target: the help topic on shadow copies for the target
// "vsshelp", any other target (an address, "mailto:...") through the shell.
#pragma once

#include <string>

#include <wx/window.h>

class CHyperlink : public wxWindow {
 public:
  // The link (no id of its own) showing text at rect inside parent.
  CHyperlink(wxWindow* parent, const std::u16string& target, const wxString& text, const wxRect& rect);

  // What a click does.
  void Open() const;
  // The width the text needs in the link's font, in pixels.
  int TextWidth() const;
  const std::u16string& target() const { return target_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftUp(wxMouseEvent& event);

  std::u16string target_;
};
