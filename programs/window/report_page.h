// CReportDialog: the report sub-page of the Main page. It shows the HTML
// report file in a web view, at a drive's section when asked, and offers a
// button that opens the file in the desktop's browser.
#pragma once

#include <string>

#include <wx/panel.h>
#include <wx/timer.h>

class wxButton;
class wxWebView;
class wxWebViewEvent;

class CReportDialog : public wxPanel {
 public:
  explicit CReportDialog(wxWindow* parent);
  ~CReportDialog() override;

  // Shows the report file (a machine path such as Q:\QuarnDefrag.html),
  // at the section of anchor when it is not empty. A file on no folder
  // drive shows the not-found text.
  void Navigate(const std::u16string& reportPath, const std::u16string& anchor);
  // Navigate for a view that has just come into sight: the file is loaded
  // once the view has drawn (or after a second at the latest), as a view
  // that comes into sight waits up to half a second for its first picture
  // from a page process busy loading. LastAddress changes at once.
  void NavigateOnceDrawn(const std::u16string& reportPath);
  // Shows the text saying that no report was found.
  void ShowNotFound();
  // The address the view was last sent to (file:// URL), for tests.
  const wxString& LastAddress() const { return lastAddress_; }
  wxWebView* browser() const { return browser_; }

 private:
  void OnOpenInBrowser(wxCommandEvent& event);
  void OnSize(wxSizeEvent& event);
  // Loads the address NavigateOnceDrawn left waiting, if any.
  void LoadWaitingAddress();
  // Forgets the waiting address and stops watching for the view's drawing.
  void CancelWaitingAddress();

  wxWebView* browser_ = nullptr;
  wxButton* openButton_ = nullptr;
  wxString lastAddress_;
  wxString waitingAddress_;
  unsigned long drawHandler_ = 0;  // the view's "draw" handler while an address waits
  wxTimer waitLimit_;
};

// The file:// address of a machine file with an anchor ("#C:" ends as "#C:");
// empty when the file is on no folder drive.
wxString ReportAddress(const std::u16string& reportPath, const std::u16string& anchor);
