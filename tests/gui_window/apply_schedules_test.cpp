// Applying schedules from the Scheduler page on a machine with the service
// installed and the tray program in the install folder: the recommended
// schedules start the service and the tray program and put the standing
// entry into BootExecute; switching the automatic one off stops and disables
// the service and closes the tray program through WM_CLOSE.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/listctrl.h>

#include "control_ids.h"
#include "main_window.h"
#include "program_processes.h"
#include "schedule_apply.h"
#include "scheduler_page.h"
#include "service_state.h"
#include "settings.h"
#include "temp_dir.h"
#include "window_fixture.h"
#include "wx_text.h"

namespace {

void RunQuietly(const std::string& command) {
  const int status = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
  (void)status;
}

}  // namespace

class ApplySchedulesTest : public WindowTest {
 protected:
  void SetUp() override {
    const std::filesystem::path install = drive_.machine.dir() / "install";
    std::filesystem::create_directories(install);
    std::filesystem::copy_file(quarn_test::BuiltProgram("programs/service/QuarnDefragS"), install / "QuarnDefragS.exe");
    std::filesystem::copy_file(quarn_test::BuiltProgram("programs/tray/QuarnADT"), install / "QuarnADT.exe");
    service_ = (install / "QuarnDefragS.exe").string();
    RunQuietly("'" + service_ + "' -i");
    WindowTest::SetUp();
  }
  void TearDown() override {
    WindowTest::TearDown();
    // Whatever the test left running goes.
    ApplyAutomaticSchedules({});
    wx_.RunUntil([] { return IsProgramRunning(kTrayProgram) == 0; }, std::chrono::seconds(20));
  }
  void Click(int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(window_->schedulerPage()->FindWindow(id));
    window_->schedulerPage()->ProcessWindowEvent(click);
  }
  std::string service_;
};

TEST_F(ApplySchedulesTest, RecommendedStartsTheServiceAndTheTrayAndSwitchingOffClosesThem) {
  EXPECT_EQ(IsServiceRunning(kDefragServiceName), 0);
  EXPECT_EQ(IsProgramRunning(kTrayProgram), 0);
  Click(kIdScheduleRecommended);
  EXPECT_EQ(IsServiceAutoStart(kDefragServiceName), 1);
  ASSERT_TRUE(wx_.RunUntil([] { return IsServiceRunning(kDefragServiceName) == 1; }));
  ASSERT_TRUE(wx_.RunUntil([] { return IsProgramRunning(kTrayProgram) == 1; }));
  // The tray program's window is there for the close to reach it.
  ASSERT_TRUE(wx_.RunUntil([] { return FindWindowW(nullptr, u"QuarnADT") != nullptr; }));

  // The automatic row off: the service stops and is disabled, the tray program closes.
  wxListCtrl* list = window_->schedulerPage()->scheduleList();
  long automatic = -1;
  for (long row = 0; row < list->GetItemCount(); ++row)
    if (list->GetItemText(row, 0) == "Recommended-Schedule-1") automatic = row;
  ASSERT_GE(automatic, 0);
  list->SetItemState(automatic, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  wx_.RunFor(std::chrono::milliseconds(50));
  Click(kIdScheduleEnable);
  EXPECT_TRUE(wx_.RunUntil([] { return IsProgramRunning(kTrayProgram) == 0; }));
  EXPECT_TRUE(wx_.RunUntil([] { return IsServiceRunning(kDefragServiceName) == 0; }));
  EXPECT_EQ(IsServiceAutoStart(kDefragServiceName), 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, u"QuarnADT", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  // The boot-time schedule is still on: its entry stays.
  key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                          &key),
            ERROR_SUCCESS);
  WCHAR list16[256] = {};
  DWORD bytes = sizeof list16 - 4;
  EXPECT_EQ(RegQueryValueExW(key, u"BootExecute", nullptr, nullptr, reinterpret_cast<BYTE*>(list16), &bytes),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(std::u16string(list16), u"autocheck QuarnDefragBT -AD");
}
