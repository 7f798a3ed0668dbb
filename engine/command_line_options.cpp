/*
 * Turns the words of a command line into the job's settings and its list of paths. The dialect
 * chooses the console or the boot-time reading: which "-s" words set what, which option words end
 * an exclusion list, how a size is read, and whether "-?" and "-lp" act. After "-x", every later
 * word is an exclusion pattern. After "-xsl" or "-xsh", the next word is a size in megabytes. Any
 * other word that is no option becomes a path. With no words past the program name, the console
 * takes every fixed drive.
 */
#include "command_line_options.h"

#include <cstdlib>

#include "engine_strings.h"
#include "job_heap.h"
#include "list_files.h"
#include "size_text.h"

namespace {

// Which size bound, if any, the next word sets.
enum class PendingSize { kNone, kLow, kHigh };

// Words that end a command line as misuse once "-x" has started the
// exclusion patterns, and whether they do so for the boot-time program too.
struct StopWord {
  const WCHAR* word;
  bool bootTime;
};
constexpr StopWord kOptionsAfterExclude[] = {
    {u"-x", true},    {u"-fg", true},  {u"-ao", true},   {u"-lp", true},  {u"-dod", true},
    {u"-os", true},   {u"-dfs", true}, {u"-xf", true},   {u"-exf", false}, {u"-s1", false},
    {u"-s2", false},  {u"-s0", false}, {u"-xsl", true},  {u"-xsh", true}, {u"-del", true},
};

// Exact, case-sensitive comparison of two terminated words: 1 when they are equal.
INT32 SameWord(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return 0;
    if (*a == 0) return 1;
  }
}

INT32 IsOptionAfterExclude(const WCHAR* word, bool bootTime) {
  for (const StopWord& option : kOptionsAfterExclude) {
    // At boot time only the entries marked bootTime count; the console stops on all of them.
    if ((option.bootTime || !bootTime) && SameWord(word, option.word)) return 1;
  }
  return 0;
}

// The after-action a boot-time program's "-s" word chooses: 0 none, 1 halt,
// 2 restart; -1 for a word that is no "-s" word.
INT32 BootTimeAfterAction(const WCHAR* word) {
  struct Row {
    const WCHAR* word;
    INT32 action;
  };
  static constexpr Row kRows[] = {{u"-s0", 0},  {u"-s0c", 0}, {u"-s1", 1},  {u"-s1c", 1},
                                  {u"-s1fc", 1}, {u"-s2", 2}, {u"-s2c", 2}, {u"-s2fc", 2}};
  for (const Row& row : kRows) {
    if (SameWord(word, row.word)) return row.action;
  }
  return -1;
}

// Every fixed drive of the machine becomes a path, in the order Windows
// lists them; fill gaps and low priority. 1 when a drive was appended.
INT32 AddFixedDrives(PatternList* pathList, DefragJob* job) {
  // These are set even when no drive is appended afterwards.
  job->fillGaps = 1;
  job->lowPriority = 1;
  SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS);
  DWORD needed = GetLogicalDriveStringsW(0, nullptr);
  if (needed == 0) return 0;
  WCHAR* drives = AllocString(needed + 1, nullptr);
  if (drives == nullptr) return 0;
  PatternList* last = LastPatternNode(pathList);
  INT32 appended = 0;
  DWORD length = GetLogicalDriveStringsW(needed + 1, drives);
  // A length above needed means the buffer was too small for the list now reported, and nothing is
  // appended then.
  if (length != 0 && length <= needed) {
    for (WCHAR* root = drives; *root != 0; root += TextLength(root) + 1) {
      if (GetDriveTypeW(root) != DRIVE_FIXED) continue;
      PatternList* node = AppendPatternNode(last, root);
      if (node == nullptr) break;
      last = node;
      appended = 1;
    }
  }
  std::free(drives);
  return appended;
}

}  // namespace

INT32 ParseCommandWords(INT32 wordCount, const WCHAR* const* words, PatternList* pathList,
                        DefragJob* job, const CommandLineDialect* dialect) {
  if (pathList == nullptr || job == nullptr || dialect == nullptr) return 0;
  const bool bootTime = dialect->bootTime;
  // With only the program name, the boot-time dialect answers 0.
  if (wordCount <= 1) return bootTime ? 0 : AddFixedDrives(pathList, job);

  PatternList* lastPath = LastPatternNode(pathList);
  PatternList* lastPattern = nullptr;
  bool excluding = false;
  PendingSize pending = PendingSize::kNone;

  for (INT32 index = 1; index < wordCount && job->stop.load() == 0; ++index) {
    const WCHAR* word = words[index];
    if (word == nullptr) continue;

    // While excluding, a word of one space is not taken as a pattern and goes on to the checks
    // below.
    if (excluding && !SameWord(word, u" ")) {
      if (IsOptionAfterExclude(word, bootTime)) return 0;
      PatternList* node = AddPatternEntry(lastPattern, word);
      if (node == nullptr) return 0;
      lastPattern = node;
      continue;
    }

    if (pending != PendingSize::kNone) {
      // The longest number either bound takes has nine characters; a
      // longer word sets no lower bound and no upper bound.
      bool shortWord = TextLength(word) < 10;
      // The console refuses a negative size (it would wrap to a huge
      // bound); the boot-time program reads it as wcstoul does.
      ULONGLONG megabytes = 0;
      const SizeRule rule = bootTime ? SizeRule::kUnsigned32 : SizeRule::kSignedNoNegative;
      if (shortWord && !ReadSizeMegabytes(word, std::u16string_view::npos, rule, &megabytes)) return 0;
      // Example: "-xsl 5" sets the low bound to 5 * kBytesPerMegabyte and, when no upper bound is
      // set yet, opens the window upward with kNoUpperSizeBound.
      if (pending == PendingSize::kLow) {
        if (shortWord) job->excludeSizeLow = megabytes * kBytesPerMegabyte;
        if (job->excludeSizeHigh == 0) job->excludeSizeHigh = kNoUpperSizeBound;
      } else {
        // A word of ten or more characters leaves the upper bound open.
        job->excludeSizeHigh = shortWord ? megabytes * kBytesPerMegabyte : kNoUpperSizeBound;
      }
      pending = PendingSize::kNone;
      continue;
    }

    const INT32 afterAction = bootTime ? BootTimeAfterAction(word) : -1;
    if (SameWord(word, u"-xsl")) {
      pending = PendingSize::kLow;
    } else if (SameWord(word, u"-xsh")) {
      pending = PendingSize::kHigh;
    } else if (afterAction >= 0) {
      // At boot time, "-s0" and its forms leave bootMode unchanged; the "-s1" forms set 1 and the
      // "-s2" forms set 2.
      if (afterAction != 0) job->bootMode = afterAction;
    } else if (SameWord(word, u"-s0") || SameWord(word, u"-s1") || SameWord(word, u"-s2")) {
      job->bootMode = 1;
    } else if (SameWord(word, u"-s0c") || SameWord(word, u"-s1c") || SameWord(word, u"-s2c")) {
      job->bootMode = 2;
    } else if (SameWord(word, u"-s1fc") || SameWord(word, u"-s2fc")) {
      job->bootMode = 3;
    } else if (dialect->editExcludeList != nullptr && SameWord(word, u"-exf")) {
      // "-exf" is accepted only as the first word.
      if (index != 1) return 0;
      dialect->editExcludeList(job);
    } else if (SameWord(word, u"-x")) {
      job->excludeList = NewPatternList();
      if (job->excludeList == nullptr) return 0;
      lastPattern = job->excludeList;
      excluding = true;
    } else if (SameWord(word, u"-xf")) {
      job->excludeList = NewPatternList();
      // "-xf" must be the last word and not the first; once its list is read, the parse ends with
      // 1, whether or not a path was given.
      if (index + 1 < wordCount || index == 1 || job->excludeList == nullptr) return 0;
      ReadExcludeList(job->excludeList, job);
      return 1;
    } else if (SameWord(word, u"-del")) {
      job->deleteList = NewPatternList();
      if (job->deleteList == nullptr) return 0;
      // Parsing goes on after the delete list is read.
      ReadDeleteList(job->deleteList, job);
    } else if (SameWord(word, u"-?")) {
      if (bootTime) continue;
      return dialect->showHelp != nullptr ? dialect->showHelp(job) : 0;
    } else if (SameWord(word, u"-ml") || SameWord(word, u"-ml1")) {
      job->reportLevel = 1;
    } else if (SameWord(word, u"-ml2")) {
      job->reportLevel = 2;
    } else if (SameWord(word, u"-ml3")) {
      job->reportLevel = 3;
    } else if (SameWord(word, u"-fg")) {
      job->fillGaps = 1;
    } else if (SameWord(word, u"-ao")) {
      job->analyzeOnly = 1;
    } else if (SameWord(word, u"-lp")) {
      if (bootTime) continue;  // no low-priority mode at boot time
      job->lowPriority = 1;
      SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS);
    } else if (SameWord(word, u"-dod")) {
      job->optimizeDir = 0;
    } else if (SameWord(word, u"-os")) {
      job->optimizeSystem = 1;
    } else if (SameWord(word, u"-dfs")) {
      job->freeSpace = 0;
    } else if (word[0] != 0) {
      PatternList* node = AppendPatternNode(lastPath, word);
      if (node == nullptr) return 0;
      lastPath = node;
    }
  }
  // 1 when the path list ends in a node with text, so a path was given here or was already there.
  return lastPath->text != nullptr ? 1 : 0;
}

// Splits this process's command line the shell way and frees the words once they are parsed; 0
// when the line cannot be split.
INT32 ParseCommandLineWith(PatternList* pathList, DefragJob* job, const CommandLineDialect* dialect) {
  INT32 wordCount = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &wordCount);
  if (words == nullptr) return 0;
  INT32 result = ParseCommandWords(wordCount, words, pathList, job, dialect);
  LocalFree(words);
  return result;
}
