#include "file_window_command_line.h"

#include "command_line_options.h"
#include "window_requests.h"
#include "file_window_texts.h"
#include "install_files.h"

namespace {

INT32 ShowUsageAndStop(DefragJob* job) {
  ShowUsage();
  job->stop = 1;
  return 0;
}

// "-exf": the exclusion list opens in Notepad and the window closes, which
// stops the job (-1) so that nothing is run.
void EditExcludeList(DefragJob* job) {
  const std::u16string list = InstallFolderFile(u"exclude.txt");
  ShellExecuteW(nullptr, u"Open", u"notepad.exe", list.c_str(), nullptr, SW_SHOW);
  CloseFileWindow();
  // Without a window to close (none attached yet) the run must still end.
  if (job->stop.load() == 0) job->stop = -1;
}

}  // namespace

INT32 ParseCommandLine(const std::vector<std::u16string>& words, PatternList* pathList, DefragJob* job) {
  static const CommandLineDialect kFileWindowDialect = {ShowUsageAndStop, EditExcludeList};
  std::vector<const WCHAR*> pointers;
  pointers.reserve(words.size());
  for (const std::u16string& word : words) pointers.push_back(word.c_str());
  return ParseCommandWords(static_cast<INT32>(pointers.size()), pointers.data(), pathList, job,
                           &kFileWindowDialect);
}

void ShowUsage() { ShowWorkerMessage(FileWindowUsageText().c_str()); }
