/*
 * Plays the service's side of the status record, saves pictures of the screen and of the icon's
 * menu, and drives that menu with simulated input. ServiceRecord creates the named mapping and
 * mutex and sets the record's first values. The Free checks try the mutex from a thread of their
 * own. UseTrayMenu right-clicks the icon, then works inside the menu's own event loop through a
 * 100 ms timer: it finds the menu with OpenMenu, saves its picture, runs the caller's step and,
 * after keepOpen, leaves the menu.
 */
#include "tray_test_support.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "kernel_object_names.h"

namespace tray_test {
namespace {

std::filesystem::path PictureFile(const std::string& name) {
  std::filesystem::path folder = std::filesystem::path(QUARN_BUILD_DIR) / "screenshots";
  // The folder is created on each call, so the first picture of a run also makes
  // <build>/screenshots.
  std::filesystem::create_directories(folder);
  return folder / (name + ".png");
}

// The open popup menu's window (GTK's popup), or nullptr.
GtkWidget* OpenMenu() {
  GtkWidget* menu = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    auto* window = GTK_WIDGET(item->data);
    // Popups 20 pixels wide or less are passed over; when several qualify, the last one in the
    // list is returned.
    if (gtk_widget_get_mapped(window) && gtk_window_get_window_type(GTK_WINDOW(window)) == GTK_WINDOW_POPUP &&
        gtk_widget_get_allocated_width(window) > 20)
      menu = window;
  }
  g_list_free(windows);
  return menu;
}

// Saves the menu, read from its own window: a copy of the whole screen does
// not show GTK's menus.
void SaveMenu(GtkWidget* menu, const std::string& name) {
  GdkWindow* surface = gtk_widget_get_window(menu);
  GdkPixbuf* picture =
      gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface), gdk_window_get_height(surface));
  // In a void function, a failed ASSERT returns at once, so nothing is saved and nothing is
  // unreferenced.
  ASSERT_NE(picture, nullptr);
  std::string file = PictureFile(name).string();
  EXPECT_TRUE(gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr)) << file;
  g_object_unref(picture);
}

bool MutexTakenAtOnce(HANDLE mutex) {
  bool taken = false;
  // A thread of its own, because a Win32 mutex is recursive: the thread that owns it would take it
  // again at once. A zero timeout does not wait, the mutex is released straight away so its state
  // is unchanged, and an abandoned mutex counts as not taken.
  std::thread service([&] {
    taken = WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
    if (taken) ReleaseMutex(mutex);
  });
  service.join();
  return taken;
}

}  // namespace

ServiceRecord::ServiceRecord() {
  // When a mapping of this name already exists, it is opened, and the values below reset it.
  mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(AutoDefragStatus),
                                kStatusMappingName);
  if (mapping_ != nullptr)
    record_ = static_cast<AutoDefragStatus*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(AutoDefragStatus)));
  if (record_ != nullptr) {
    record_->quitTray = 0;
    SetText(u"Inactive...");
    record_->idle = 1;
    record_->running = 0;
  }
  // Created without an owner, so the window side can lock it at once; ok() needs both this and the
  // view.
  mutex_ = CreateMutexW(nullptr, FALSE, kStatusMutexName);
}

ServiceRecord::~ServiceRecord() {
  if (record_ != nullptr) UnmapViewOfFile(record_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

void ServiceRecord::SetText(const std::u16string& text) {
  std::memcpy(record_->statusText, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
}

void ServiceRecord::StartRun(const std::u16string& text) {
  // Text and flags change together under the mutex, so a tick of the tray never sees the new text
  // with the old flags.
  WaitForSingleObject(mutex_, INFINITE);
  SetText(text);
  record_->idle = 0;
  record_->running = 1;
  ReleaseMutex(mutex_);
}

bool ServiceRecord::FreeForTheService() const { return MutexTakenAtOnce(mutex_); }

bool StatusMutexFree() {
  // False when no mutex of this name exists; SYNCHRONIZE is all that waiting on it needs.
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kStatusMutexName);
  if (mutex == nullptr) return false;
  bool free = MutexTakenAtOnce(mutex);
  CloseHandle(mutex);
  return free;
}

void SaveScreenArea(const ScreenArea& area, const std::string& name) {
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  wxBitmap picture(area.width, area.height);
  {
    wxScreenDC screen;
    wxMemoryDC memory(picture);
    memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
  }
  std::string file = PictureFile(name).string();
  EXPECT_TRUE(picture.SaveFile(wxString::FromUTF8(file.c_str()), wxBITMAP_TYPE_PNG)) << file;
}

bool UseTrayMenu(quarn_test::WxSession& wx, const ScreenArea& panel, const std::string& name,
                 const std::function<void()>& whileOpen, std::chrono::milliseconds keepOpen, MenuExit exit) {
  wxUIActionSimulator input;
  {
    quarn_test::ToolkitMessagesOfTestTools simulator;
    // 12 pixels in from the panel's right end, halfway down: for a panel 26x24 at +1278+0 the
    // pointer goes to 1292,12.
    input.MouseMove(panel.x + panel.width - 12, panel.y + panel.height / 2);
  }
  // Lets the pointer settle over the icon before the click.
  wx.RunFor(std::chrono::milliseconds(200));
  {
    quarn_test::ToolkitMessagesOfTestTools simulator;
    input.MouseClick(wxMOUSE_BTN_RIGHT);
  }
  // The menu may run its own event loop until it closes, so what happens
  // while it is open is done by a timer firing inside that loop: once the
  // menu is there, its picture and whileOpen; once it has been open for
  // keepOpen, the way out.
  GtkWidget* menu = nullptr;
  bool left = false;
  std::chrono::steady_clock::time_point leaveAt;
  wxTimer inMenu;
  inMenu.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (left) {
      // Still firing long after the menu was left: the menu's own loop never
      // gave back, and the case can only end by its time limit.
      if (std::chrono::steady_clock::now() > leaveAt + std::chrono::seconds(20)) {
        std::fprintf(stderr, "the icon's menu was left 20 s ago and its loop still runs\n");
        inMenu.Stop();
      }
      return;
    }
    if (menu == nullptr) {
      menu = OpenMenu();
      if (menu == nullptr) return;
      SaveMenu(menu, name);
      // whileOpen runs once, on the first tick that finds the menu; keepOpen is counted from then.
      whileOpen();
      leaveAt = std::chrono::steady_clock::now() + keepOpen;
    }
    if (std::chrono::steady_clock::now() < leaveAt) return;
    // Set before the input, so RunUntil ends even when the menu's loop keeps running afterwards.
    left = true;
    quarn_test::ToolkitMessagesOfTestTools simulator;
    if (exit == MenuExit::kEscape) {
      input.Char(WXK_ESCAPE);
      return;
    }
    int x = 0, y = 0;
    GdkWindow* surface = gtk_widget_get_window(menu);
    gdk_window_get_origin(surface, &x, &y);
    // The menu's one item fills it, so its centre in screen coordinates is Stop.
    input.MouseMove(x + gdk_window_get_width(surface) / 2, y + gdk_window_get_height(surface) / 2);
    wxMilliSleep(200);
    input.MouseClick(wxMOUSE_BTN_LEFT);
  });
  inMenu.Start(100);
  // The limit covers a minute for the menu to appear plus the time it is held open.
  return wx.RunUntil([&] { return left; }, std::chrono::seconds(60) + keepOpen);
}

}  // namespace tray_test
