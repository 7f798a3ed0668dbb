/*
 * Builds the file window's texts from fixed pieces, a path and a percent; every pane 0 text starts
 * with two blanks.
 */
#include "file_window_texts.h"

#include "utf16_text.h"

namespace {

std::u16string PercentText(ULONGLONG percent) {
  // std::to_string gives the decimal digits and Utf16FromAscii widens them, so 42 becomes "42%".
  return Utf16FromAscii(std::to_string(percent)) + u"%";
}

}  // namespace

std::u16string FileWindowReadyText() { return u"  Ready"; }

std::u16string FileWindowDoneText() { return u"  Finished"; }

std::u16string AnalysingPathText(const std::u16string& path) {
  // For the path C:\docs this gives "  (C:\docs) Analyzing...", where the path sits inside the
  // parentheses exactly as given.
  return u"  (" + path + u") Analyzing...";
}

std::u16string AnalysingPathTitle(const std::u16string& path) {
  return u"Analyzing (" + path + u")...";
}

std::u16string PassPaneText(const WCHAR* label, const std::u16string& path, ULONGLONG percent) {
  // The label comes from a zero-ended buffer; with label "Defragmenting", path D:\home and 100 the
  // pane reads "  (D:\home) Defragmenting... 100%".
  return u"  (" + path + u") " + Utf16FromBuffer(label) + u"... " + PercentText(percent);
}

std::u16string PassTitle(const WCHAR* label, const std::u16string& path, ULONGLONG percent) {
  // The same pieces as the pane text, but with the percent first, so a shortened title or taskbar
  // entry still shows the progress.
  return PercentText(percent) + u" " + Utf16FromBuffer(label) + u" (" + path + u")...";
}

std::u16string FileWindowUsageText() {
  // Every piece after the first begins with two line breaks, so the joined text has a blank line
  // between entries.
  static const char16_t* const kPieces[] = {
      u"quarnfd [paths] [-ao] [-fg] [-os] [-lp] [-dfs] [-dod] [-xsl] [size] [-xsh] [size] [-x] [epaths]",
      u"\n\n paths - List of paths seperated by space to be defragmented.\n         eg - c:\\ d:\\home f:\\docs",
      u"\n\n -ao   - Analyze only.",
      u"\n\n -fg   - Fill gaps on the disk to avoid frequent fragmentation.",
      u"\n\n -os   - Optimize system by placing frequently used files on faster disk area.",
      u"\n\n -lp   - Low priority defrag which means no interference in your work.",
      u"\n\n -dfs  - Do not move files physically to free some space on faster disk area.",
      u"\n\n -dod  - Do not consolidate and place directories on faster disk area.",
      u"\n\n -x    - Exclude files. Here epaths specifies expressions including wildcards \n         eg. ?, * or full paths seperated by spaces to be excluded. -x can only\n         come at the end of command.",
      u"\n\n -xf   - Take list of expressions from standard exclude file.",
      u"\n\n -exf  - Edit the standard exclude file.",
      u"\n\n -xsl  - Exclude files greater than size(in MB) specified.",
      u"\n\n -xsh  - Exclude files less than size(in MB) specified.",
      u"\n\n -del  - Take list of expressions from standard delete file and delete matching files",
      u"\n\n -s1   - Restart - Defrag - Shutdown. Use -s1c to run chkdsk or -s1fc for full chkdsk before defrag.",
      u"\n\n -s2   - Restart - Defrag - Restart. Use -s2c to run chkdsk or -s2fc for full chkdsk before defrag.",
      u"\n\n Eg    - quarnfd c:\\ d:\\home f:\\docs e:\\ -fg -os -lp -x *.mp?",
  };
  std::u16string text;
  // The pieces are appended in array order into one string, built anew on each call.
  for (const char16_t* piece : kPieces) text += piece;
  return text;
}
