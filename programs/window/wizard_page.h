// WizardPage: what the five pages of the schedule wizard share: a framing
// group box, Next (Finish on the last page) as button 1 and Cancel as
// button 2, centred at the bottom, and the size rule that keeps them there.
#pragma once

#include "wx_platform.h"

#include <functional>
#include <string>

#include <wx/panel.h>

class wxButton;
class wxStaticBox;

inline constexpr int kIdWizardNext = 1;
inline constexpr int kIdWizardCancel = 2;

class WizardPage : public wxPanel {
 public:
  // A hidden page of the given dialog id on the main window; groupId is the
  // framing group box's id.
  WizardPage(wxWindow* mainWindow, int dialogId, int groupId, const char* nextLabel);

  // What Next and Cancel do; the wizard sets them.
  void OnNextDo(std::function<void()> next) { next_ = std::move(next); }
  void OnCancelDo(std::function<void()> cancel) { cancel_ = std::move(cancel); }
  // The framing group box's caption (the schedule's name in change mode).
  void SetGroupCaption(const std::u16string& caption);

 protected:
  // The point right of a control, for the next one of the same row.
  static wxPoint RightOf(wxWindow* control, int gap = 4);

 private:
  void OnSize(wxSizeEvent& event);

  wxStaticBox* group_;
  wxButton* nextButton_;
  wxButton* cancelButton_;
  std::function<void()> next_;
  std::function<void()> cancel_;
};
