// A file window on a machine whose drive C: is a freshly built NTFS image,
// with the install values set, the shell record-only and every message box
// answered by the test and recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built_drive.h"
#include "message_box.h"
#include "wx_session.h"

class CQuarnFDDlg;

class FileWindowTest : public ::testing::Test {
 protected:
  FileWindowTest();
  void SetUp() override;
  void TearDown() override;

  // Opens the window on the words after the program's name; its worker starts.
  void Open(const std::vector<std::u16string>& words);
  // Runs events until the worker is gone and the dialog ended or offers the report.
  bool WaitForRequestEnd(std::chrono::milliseconds limit = std::chrono::seconds(120));
  // Presses button 1001.
  void PressButton();

  std::string Pane(int pane) const;
  std::string Title() const;
  std::string ButtonCaption() const;
  // Text of the report file (UTF-16LE with its mark, as UTF-8); "" when missing.
  std::string ReportText() const;

  quarn_test::BuiltDrive drive_;
  quarn_test::WxSession wx_;
  CQuarnFDDlg* window_ = nullptr;
  bool everShown_ = false;
  std::vector<MessageBoxCall> boxes_;
};
