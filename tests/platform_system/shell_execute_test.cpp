// ShellExecuteW: what each call hands on (recorded as "opens"), with the
// document standing in for the Windows programs that would show it.

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

#include "quarn/machine_log.h"
#include "test_machine.h"

namespace {

TEST(ShellExecute, OpensTheDocumentThatNotepadOrTheHelpViewerWouldShow) {
  quarn_test::TestMachine machine("[drives]\nQ: = install/\n\n[shell]\nopen = record\n");
  const std::filesystem::path install = machine.dir() / "install";
  std::filesystem::create_directories(install / "QuarnDefrag.chm");
  std::ofstream(install / "QuarnDefrag.chm" / "index.html") << "<html></html>";
  std::ofstream(install / "Single.chm") << "not a folder";
  struct Case {
    const char16_t* file;
    const char16_t* parameters;
    std::string opens;  // empty: nothing can be opened
  } cases[] = {
      {u"Q:\\QuarnDefrag.chm", nullptr, (install / "QuarnDefrag.chm" / "index.html").string()},
      {u"Q:\\Single.chm", nullptr, (install / "Single.chm").string()},
      {u"hh.exe", u"Q:\\QuarnDefrag.chm::/VSSCompatibility.html",
       (install / "QuarnDefrag.chm" / "VSSCompatibility.html").string()},
      {u"HH.EXE", u"\"Q:\\QuarnDefrag.chm::/pages/start.html\"",
       (install / "QuarnDefrag.chm" / "pages" / "start.html").string()},
      // Without its folder the help file names nothing the machine has.
      {u"hh.exe", u"QuarnDefrag.chm::/VSSCompatibility.html", ""},
      // A topic never leads out of its help file.
      {u"hh.exe", u"Q:\\QuarnDefrag.chm::/../exclude.txt", ""},
      {u"hh.exe", u"Q:\\QuarnDefrag.chm::/", ""},
      {u"hh.exe", nullptr, ""},
      {u"notepad.exe", u"Q:\\exclude.txt", (install / "exclude.txt").string()},
      {u"notepad.exe", u"\"Q:\\exclude.txt\"", (install / "exclude.txt").string()},
      {u"Q:\\notepad.exe", u"Q:\\exclude.txt", (install / "notepad.exe").string()},
      {u"https://example.org/QuarnDefragSetup.exe", nullptr, "https://example.org/QuarnDefragSetup.exe"},
  };
  for (const Case& c : cases) {
    HINSTANCE result = ShellExecuteW(nullptr, u"open", c.file, c.parameters, nullptr, SW_SHOW);
    const intptr_t code = reinterpret_cast<intptr_t>(result);
    std::vector<quarn::MachineLogRecord> records = quarn::ReadMachineLog("shell");
    ASSERT_FALSE(records.empty());
    const quarn::MachineLogRecord& record = records.back();
    std::string name(c.file, c.file + std::char_traits<char16_t>::length(c.file));
    EXPECT_EQ(record.Field("opens"), c.opens) << name;
    EXPECT_EQ(record.Field("result"), c.opens.empty() ? "not-found" : "opened") << name;
    EXPECT_EQ(code > 32, !c.opens.empty()) << name;
  }
}

}  // namespace
