// CAboutDialog: the About page: the product, its version and features, the
// maker's web site and the support address.
#pragma once

#include <wx/panel.h>

class CAboutDialog : public wxPanel {
 public:
  explicit CAboutDialog(wxWindow* parent);

 private:
  void OnWebSite(wxCommandEvent& event);
};
