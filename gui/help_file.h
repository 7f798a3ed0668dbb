// The help: the file QuarnDefrag.chm of the install folder (the value Path),
// opened through the shell, and its topics, opened through the help viewer
// with the help file's full path (a bare file name would be looked for in
// whatever folder the viewer starts in).
#pragma once

#include <string>

// The install folder followed by "\QuarnDefrag.chm"; "\QuarnDefrag.chm" when
// Path is missing.
std::u16string HelpFilePath();

// The help viewer's argument for one topic of the help file:
// "Q:\QuarnDefrag.chm::/VSSCompatibility.html".
std::u16string HelpTopicArgument(const std::u16string& topic);

// Opens the help file with the shell's verb "Open" (SW_SHOW). A missing file
// is reported by the shell, not here.
void OpenHelpFile();

// Starts the help viewer "hh.exe" at the topic (verb "open", SW_SHOW).
void OpenHelpTopic(const std::u16string& topic);
