/*
 * Builds the help file's path from the install folder and opens the file, or one topic within it,
 * through ShellExecuteW.
 */
#include "help_file.h"

#include "install_files.h"
#include <windows.h>

std::u16string HelpFilePath() { return InstallFolderFile(u"QuarnDefrag.chm"); }

// Topic "a.html" gives the file's path followed by "::/a.html".
std::u16string HelpTopicArgument(const std::u16string& topic) { return HelpFilePath() + u"::/" + topic; }

void OpenHelpFile() {
  const std::u16string help = HelpFilePath();
  ShellExecuteW(nullptr, u"Open", help.c_str(), nullptr, nullptr, SW_SHOW);
}

void OpenHelpTopic(const std::u16string& topic) {
  const std::u16string argument = HelpTopicArgument(topic);
  ShellExecuteW(nullptr, u"open", u"hh.exe", argument.c_str(), nullptr, SW_SHOW);
}
