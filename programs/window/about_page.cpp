/*
 * Builds the about page and runs its update check. The constructor lays the page out with sizers,
 * except the support label and mail link, which OnSize places against the page's bottom right
 * corner. CheckForUpdate fetches the answer on checkThread_, which shares an UpdateRun with the
 * page and posts the answer through its WindowChannel. ShowUpdateAnswer turns the verdict into one
 * message box and may hand the setup download to the shell. EndCheck detaches the page from the
 * channel and joins the thread, so a posted answer reaches only a page that Window() still names.
 */
#include "about_page.h"

#include <algorithm>
#include <atomic>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "control_ids.h"
#include "hyperlink.h"
#include "win/internet.h"
#include "message_box.h"
#include "registry_names.h"
#include "registry_string.h"
#include "screen_scaler.h"
#include "settings.h"
#include "skin_icons.h"
#include "update_check.h"
#include "utf16_text.h"
#include "window_channel.h"
#include "wx_text.h"

namespace {

// The maker's site when the settings value UpdateSite does not name another.
constexpr const char16_t kDefaultSite[] = u"https://www.quarnsoftware.com";
// The support mailbox when the settings value SupportMail does not name another.
constexpr const char16_t kDefaultSupportMail[] = u"support@quarnsoftware.com";
// How long FetchUpdateAnswer may take for the site's answer: 15 seconds.
constexpr long kUpdateTimeoutMs = 15000;

// Attempts made in this process. After three of them, counted also when there was no connection,
// the fourth click and each later one only get the restart message.
int g_updateCheckCount = 0;

// The site's address without a trailing slash.
std::u16string SiteAddress() {
  WCHAR site[1024];
  ReadSetting(kSubkeyNone, u"UpdateSite", site, 1024, kDefaultSite);
  // Every trailing slash is removed next, so a value ending in two slashes still yields a single
  // slash before an appended path.
  std::u16string address = site;
  while (!address.empty() && address.back() == u'/') address.pop_back();
  return address;
}

// A label whose font was changed after it was made keeps the size measured
// in its first font, which cuts a bold text short: it is made as wide as the
// text is in its own font.
void KeepWholeText(wxStaticText* label) {
  const wxSize text = label->GetTextExtent(label->GetLabel());
  // scaleX(4) pixels of slack beyond the measured width.
  label->SetMinSize(wxSize(text.x + scaleX(4), text.y));
}

std::u16string SupportMail() {
  WCHAR mail[1024];
  ReadSetting(kSubkeyNone, u"SupportMail", mail, 1024, kDefaultSupportMail);
  return mail;
}

}  // namespace

// Shared by the page and the check's thread: the fetch reads abandon, and the answer goes back
// through link.
struct CAboutDialog::UpdateRun {
  std::atomic<bool> abandon{false};
  WindowChannel link;
};

CAboutDialog::CAboutDialog(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  auto* frame = new wxStaticBoxSizer(wxVERTICAL, this);
  frame->GetStaticBox()->SetId(1082);
  auto* title = new wxBoxSizer(wxHORIZONTAL);
  title->Add(new wxStaticBitmap(this, wxID_ANY, SkinBitmap("icon_128")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
  auto* name = new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Quarn Defrag 7.7"));
  // Bold and 1.4 times larger, hence the width fixed by KeepWholeText next.
  name->SetFont(name->GetFont().Bold().Scaled(1.4f));
  KeepWholeText(name);
  title->Add(name, 0, wxALIGN_CENTER_VERTICAL);
  frame->Add(title, 0, wxALL, 10);
  frame->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Quarn Software")), 0, wxLEFT, 10);
  auto* heading = new wxStaticText(this, 1042, wxString::FromUTF8("Main features"));
  heading->SetFont(heading->GetFont().Bold().Underlined());
  KeepWholeText(heading);
  frame->Add(heading, 0, wxALL, 10);
  const char* features[] = {
      "Automatic defragmentation of drives", "Boot-time defragmentation of system files",
      "Defragmentation of files and folders from the context menu",
      "Use from the window and from the command line", "Defragmentation at low priority",
      "Restart or shutdown after defragmentation",
      "Consolidation of directories for a faster start", "Intelligent system optimisation"};
  const wxBitmap bullet = SkinBitmap("bullet_155");
  for (const char* feature : features) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(new wxStaticBitmap(this, wxID_ANY, bullet), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    line->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(feature)), 0, wxALIGN_CENTER_VERTICAL);
    frame->Add(line, 0, wxLEFT | wxBOTTOM, 6);
  }
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kIdWebSite, wxString::FromUTF8("Visit the web site")), 0, wxALL, 6);
  auto* update = new wxButton(this, kIdCheckUpdate, wxString::FromUTF8("Check for updates"));
  buttons->Add(update, 0, wxALL, 6);
  // Another product of the maker brings its own updater: then this button goes.
  WCHAR other[1024];
  if (ReadRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Quarn Software\\Quarn Utilities", u"", other) == 0)
    update->Hide();
  frame->Add(buttons, 0, wxALL, 6);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(frame, 1, wxEXPAND | wxALL, scaleX(10));
  SetSizer(sizer);
  // The support label and the link to the support mailbox, placed by OnSize.
  supportLabel_ = new wxStaticText(this, kIdSupportLabel, wxString::FromUTF8("Support:"));
  supportLabel_->SetFont(wxFont(wxFontInfo(wxSize(0, 15)).FaceName("Arial").Bold()));
  const std::u16string mail = SupportMail();
  // Neither the label nor the link is in a sizer; they keep these first places until OnSize moves
  // them.
  supportLink_ = new CHyperlink(this, u"mailto:" + mail, ToWx(mail), wxRect(0, 0, scaleX(160), scaleY(20)));
  Bind(wxEVT_BUTTON, &CAboutDialog::OnWebSite, this, kIdWebSite);
  Bind(wxEVT_BUTTON, &CAboutDialog::OnCheckForUpdate, this, kIdCheckUpdate);
  Bind(wxEVT_SIZE, &CAboutDialog::OnSize, this);
}

void CAboutDialog::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  // An address wider than the link's 160 pixels widens it to the left: its
  // right edge stays 40 pixels from the page's.
  const int width = std::max(scaleX(160), supportLink_->TextWidth() + scaleX(4));
  // With a scale of 1, a client area of 500 by 400 and a 160-pixel link: x = 500 - 40 - 160 = 300
  // and y = 350, and the label sits at 290, 330.
  const int x = client.x - scaleX(40) - width, y = client.y - scaleY(50);
  supportLink_->SetSize(x, y, width, scaleY(20));
  supportLabel_->SetSize(x - scaleX(10), y - scaleY(20), scaleX(100), scaleY(15));
  // Both lie inside the sizer's static box and are raised above their siblings.
  supportLink_->Raise();
  supportLabel_->Raise();
  // Skipped so the default handling still lays out the sizer.
  event.Skip();
}

void CAboutDialog::OnCheckForUpdate(wxCommandEvent&) { CheckForUpdate(); }

CAboutDialog::~CAboutDialog() { EndCheck(); }

void CAboutDialog::EndCheck() {
  if (check_) {
    // abandon lets the running fetch give up early; the thread's own copy of the shared run keeps
    // it alive after the page's copy is dropped.
    check_->abandon = true;
    check_->link.Attach(nullptr);
    check_.reset();
  }
  // Waits for the thread, which may still be fetching, also when called from the destructor.
  if (checkThread_.joinable()) checkThread_.join();
}

void CAboutDialog::CheckForUpdate() {
  if (CheckRunning()) return;
  if (g_updateCheckCount == 3) {
    MessageBoxW(this, u"Please start Quarn Defrag again before checking for updates again.", u"Quarn Defrag",
                MB_ICONINFORMATION);
    return;
  }
  ++g_updateCheckCount;  // failed checks count too
  if (!InternetGetConnectedState(nullptr, 0)) {
    MessageBoxW(this, u"This computer is not connected to the Internet. Please connect it and try again.",
                u"Quarn Defrag", MB_ICONINFORMATION);
    return;
  }
  EndCheck();  // the thread of the last check has posted its answer: it ends at once
  // Enabled again only by ShowUpdateAnswer.
  FindWindow(kIdCheckUpdate)->Disable();
  check_ = std::make_shared<UpdateRun>();
  check_->link.Attach(this);
  std::shared_ptr<UpdateRun> run = check_;
  const std::string url = Utf8FromUtf16(SiteAddress() + u"/updatefree.php");
  checkThread_ = std::thread([run, url] {
    // Runs off the window thread; the answer is shown only through the channel's post.
    UpdateAnswer answer = FetchUpdateAnswer(url, kUpdateTimeoutMs, &run->abandon);
    run->link.Post([run, answer] {
      // Window() being null, after EndCheck, leaves the answer unshown.
      if (auto* page = static_cast<CAboutDialog*>(run->link.Window())) page->ShowUpdateAnswer(answer);
    });
  });
}

void CAboutDialog::ShowUpdateAnswer(const UpdateAnswer& answer) {
  // The check is over: dropping it first lets the next click start a check whose EndCheck only
  // joins this finished thread.
  check_->link.Attach(nullptr);
  check_.reset();
  FindWindow(kIdCheckUpdate)->Enable();
  std::u16string download = SiteAddress() + u"/QuarnDefragSetup.exe";
  switch (JudgeUpdateAnswer(answer)) {
    case UpdateVerdict::kCannotCheck:
      MessageBoxW(this, u"The check for updates cannot be made now. Please try again later.", u"Quarn Defrag",
                  MB_ICONINFORMATION);
      return;
    case UpdateVerdict::kLatestInstalled:
      MessageBoxW(this, u"The latest version of Quarn Defrag is installed.", u"Quarn Defrag", MB_ICONINFORMATION);
      return;
    case UpdateVerdict::kNewerVersion:
      if (MessageBoxW(this, u"A newer version of Quarn Defrag is available. Download it now?", u"Quarn Defrag",
                      MB_YESNO | MB_ICONINFORMATION) == IDYES)
        ShellExecuteW(nullptr, u"Open", download.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      return;
    case UpdateVerdict::kMessageWithDownload:
      // The server's own text; the download is only ever handed to the browser.
      if (MessageBoxW(nullptr, Utf16FromUtf8(answer.body).c_str(), u"Quarn Defrag",
                      MB_YESNO | MB_ICONINFORMATION) == IDYES)
        ShellExecuteW(nullptr, u"Open", download.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      return;
    case UpdateVerdict::kMessage:
      MessageBoxW(nullptr, Utf16FromUtf8(answer.body).c_str(), u"Quarn Defrag", MB_ICONINFORMATION);
      return;
  }
}

void CAboutDialog::OnWebSite(wxCommandEvent&) {
  // The trailing slash stripped by SiteAddress is put back for the site's root.
  std::u16string site = SiteAddress() + u"/";
  ShellExecuteW(nullptr, u"Open", site.c_str(), nullptr, nullptr, SW_SHOW);
}
