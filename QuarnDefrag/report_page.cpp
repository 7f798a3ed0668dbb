#include "report_page.h"

#include <stdlib.h>

#include <cstdlib>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/webview.h>

#include "control_ids.h"
#include "html_report.h"
#include "screen_scaler.h"
#include "wx_text.h"

wxString ReportAddress(const std::u16string& reportPath, const std::u16string& anchor) {
  char host[4096];
  if (!QuarnGetHostPathW(reportPath.c_str(), host, sizeof host)) return wxString();
  wxString address = wxFileName::FileNameToURL(wxFileName(wxString::FromUTF8(host)));
  if (!anchor.empty()) address += "#" + ToWx(anchor);
  return address;
}

CReportDialog::CReportDialog(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  // The report is a plain page: WebKit's accelerated compositing gains it
  // nothing and, on a display without GL (a virtual or remote X server),
  // leaves the view blank. A setting the user made stays.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  browser_ = wxWebView::New(this, kIdBrowser, wxWebViewDefaultURLStr, wxDefaultPosition,
                            wxDefaultSize, wxWebViewBackendDefault, wxVSCROLL);
  openButton_ = new wxButton(this, kIdOpenInBrowser, wxString::FromUTF8("Open in browser"));
  Bind(wxEVT_BUTTON, &CReportDialog::OnOpenInBrowser, this, kIdOpenInBrowser);
  Bind(wxEVT_SIZE, &CReportDialog::OnSize, this);
}

void CReportDialog::Navigate(const std::u16string& reportPath, const std::u16string& anchor) {
  wxString address = ReportAddress(reportPath, anchor);
  if (address.empty()) {
    ShowNotFound();
    return;
  }
  lastAddress_ = address;
  if (browser_ != nullptr) browser_->LoadURL(address);
}

void CReportDialog::ShowNotFound() {
  lastAddress_.clear();
  if (browser_ != nullptr)
    browser_->SetPage(wxString::FromUTF8("<html><body><p>No report was found.</p></body></html>"),
                      wxString());
}

void CReportDialog::OnOpenInBrowser(wxCommandEvent&) {
  WCHAR* path = ReportFilePath();
  if (path == nullptr) return;
  ShellExecuteW(nullptr, u"Open", path, nullptr, nullptr, SW_SHOWNORMAL);
  std::free(path);
}

void CReportDialog::OnSize(wxSizeEvent& event) {
  wxSize client = GetClientSize();
  // The view reaches past the right edge, so that its scroll bar sits
  // outside the page's frame.
  if (browser_ != nullptr) browser_->SetSize(0, 0, client.x + scaleX(17), client.y - scaleY(30));
  openButton_->SetSize(client.x / 2 - scaleX(75), client.y - scaleY(25), scaleX(150), scaleY(21));
  event.Skip();
}
