#include "report_page.h"

#include <stdlib.h>

#include <cstdlib>

#include <gtk/gtk.h>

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
  waitLimit_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { LoadWaitingAddress(); });
}

CReportDialog::~CReportDialog() { CancelWaitingAddress(); }

void CReportDialog::Navigate(const std::u16string& reportPath, const std::u16string& anchor) {
  wxString address = ReportAddress(reportPath, anchor);
  if (address.empty()) {
    ShowNotFound();
    return;
  }
  CancelWaitingAddress();
  lastAddress_ = address;
  if (browser_ != nullptr) browser_->LoadURL(address);
}

void CReportDialog::NavigateOnceDrawn(const std::u16string& reportPath) {
  auto* view = browser_ != nullptr ? static_cast<GtkWidget*>(browser_->GetNativeBackend()) : nullptr;
  // A view out of sight does not draw: it loads now.
  if (view == nullptr || !gtk_widget_get_mapped(view)) return Navigate(reportPath, u"");
  wxString address = ReportAddress(reportPath, u"");
  if (address.empty()) return ShowNotFound();
  CancelWaitingAddress();
  lastAddress_ = address;
  waitingAddress_ = address;
  // The load is asked for after the draw has returned.
  auto drawn = +[](GtkWidget*, cairo_t*, gpointer page) -> gboolean {
    auto* self = static_cast<CReportDialog*>(page);
    self->CallAfter([self] { self->LoadWaitingAddress(); });
    return FALSE;
  };
  drawHandler_ = g_signal_connect_after(view, "draw", G_CALLBACK(drawn), this);
  waitLimit_.StartOnce(1000);
}

void CReportDialog::LoadWaitingAddress() {
  if (waitingAddress_.empty()) return;
  wxString address = waitingAddress_;
  CancelWaitingAddress();
  browser_->LoadURL(address);
}

void CReportDialog::CancelWaitingAddress() {
  waitingAddress_.clear();
  waitLimit_.Stop();
  if (drawHandler_ != 0)
    g_signal_handler_disconnect(static_cast<GtkWidget*>(browser_->GetNativeBackend()), drawHandler_);
  drawHandler_ = 0;
}

void CReportDialog::ShowNotFound() {
  CancelWaitingAddress();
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
