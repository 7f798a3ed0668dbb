// CAboutDialog: the About page: the product, its version and features, the
// maker's web site and the support address.
#pragma once

#include <wx/panel.h>

class CHyperlink;
class wxStaticText;

class CAboutDialog : public wxPanel {
 public:
  explicit CAboutDialog(wxWindow* parent);

  // Asks the maker's update page whether a newer version exists and tells
  // the user; the fourth and every later check of a run only asks for a
  // restart of the program.
  void CheckForUpdate();

  CHyperlink* supportLink() const { return supportLink_; }

 private:
  void OnWebSite(wxCommandEvent& event);
  void OnCheckForUpdate(wxCommandEvent& event);
  // Keeps the support link and its label in the lower right corner.
  void OnSize(wxSizeEvent& event);

  CHyperlink* supportLink_ = nullptr;
  wxStaticText* supportLabel_ = nullptr;
};
