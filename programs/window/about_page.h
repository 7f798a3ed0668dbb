// CAboutDialog: the About page: the product, its version and features, the
// maker's web site and the support address.
#pragma once

#include <memory>
#include <thread>

#include <wx/panel.h>

#include "update_check.h"

class CHyperlink;
class WindowChannel;
class wxStaticText;

class CAboutDialog : public wxPanel {
 public:
  explicit CAboutDialog(wxWindow* parent);
  // Abandons a check still waiting for the server.
  ~CAboutDialog() override;

  // Asks the maker's update page whether a newer version exists and tells
  // the user; the fourth and every later check of a run only asks for a
  // restart of the program. The page is asked off the window thread, so
  // the window stays alive while the server is slow; the button stays
  // disabled until the answer is shown.
  void CheckForUpdate();
  // True while a check waits for the server.
  bool CheckRunning() const { return check_ != nullptr; }

  CHyperlink* supportLink() const { return supportLink_; }

 private:
  void OnWebSite(wxCommandEvent& event);
  void OnCheckForUpdate(wxCommandEvent& event);
  // Keeps the support link and its label in the lower right corner.
  void OnSize(wxSizeEvent& event);
  // Tells the user what the update page answered (window thread).
  void ShowUpdateAnswer(const UpdateAnswer& answer);
  // Abandons the running check and waits for its thread (at most about a second).
  void EndCheck();

  // What the window and the check's thread share.
  struct UpdateRun;
  std::shared_ptr<UpdateRun> check_;
  std::thread checkThread_;

  CHyperlink* supportLink_ = nullptr;
  wxStaticText* supportLabel_ = nullptr;
};
