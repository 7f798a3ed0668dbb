/*
 * Builds the About page as a framed column. It shows the product name in a larger bold font, the
 * maker, an underlined heading, one bulleted line per feature, and a button that opens the maker's
 * web site through the shell. Sizers own the layout of every control, and the outer sizer adds a
 * scaled margin.
 */
#include "about_page.h"

#include <windows.h>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "control_ids.h"
#include "screen_scaler.h"

namespace {

// OnWebSite opens this address with the shell's Open verb, so whatever the user's default handler
// for it is will be used.
constexpr const char16_t kWebSite[] = u"https://www.quarnsoftware.com/";

}  // namespace

CAboutDialog::CAboutDialog(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  auto* frame = new wxStaticBoxSizer(wxVERTICAL, this);
  frame->GetStaticBox()->SetId(1082);
  auto* name = new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Quarn Defrag 7.7"));
  name->SetFont(name->GetFont().Bold().Scaled(1.4f));
  frame->Add(name, 0, wxALL, 10);
  frame->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Quarn Software")), 0, wxLEFT, 10);
  auto* heading = new wxStaticText(this, 1042, wxString::FromUTF8("Main features"));
  heading->SetFont(heading->GetFont().Bold().Underlined());
  frame->Add(heading, 0, wxALL, 10);
  const char* features[] = {
      "Automatic defragmentation of drives", "Boot-time defragmentation of system files",
      "Defragmentation of files and folders from the context menu",
      "Use from the window and from the command line", "Defragmentation at low priority",
      "Restart or shutdown after defragmentation",
      "Consolidation of directories for a faster start", "Intelligent system optimisation"};
  // Each feature line is prefixed with a bullet and two spaces and has 6 pixels of space to its
  // left and below it.
  for (const char* feature : features)
    frame->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("\u2022  ") + wxString::FromUTF8(feature)), 0,
               wxLEFT | wxBOTTOM, 6);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kIdWebSite, wxString::FromUTF8("Visit the web site")), 0, wxALL, 6);
  frame->Add(buttons, 0, wxALL, 6);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(frame, 1, wxEXPAND | wxALL, scaleX(10));
  SetSizer(sizer);
  Bind(wxEVT_BUTTON, &CAboutDialog::OnWebSite, this, kIdWebSite);
}

void CAboutDialog::OnWebSite(wxCommandEvent&) {
  ShellExecuteW(nullptr, u"Open", kWebSite, nullptr, nullptr, SW_SHOW);
}
