// The boot-time program's words: the narrow words of its command line,
// widened into the word table, read by the console's option parser with the
// boot-time differences (CommandLineDialect::bootTime).

#include <cstdlib>
#include <cstring>

#include "boot_program.h"
#include "command_line_options.h"

namespace boottime {

namespace {

// The word table: at most this many words (the program's name included),
// each of at most kWordChars - 1 characters.
constexpr INT32 kMostWords = 260;
constexpr size_t kWordChars = 260;

const CommandLineDialect kBootDialect = {nullptr, nullptr, true};

// Frees each buffer of the table and the table.
void FreeWordBuffers(WCHAR** table, INT32 count) {
  for (INT32 i = 0; i < count; ++i) HeapRelease(table[i]);
  HeapRelease(table);
}

}  // namespace

INT32 ParseBootArguments(INT32 wordCount, char** words, PatternList* targets, DefragJob* job) {
  if (wordCount < 2 || words == nullptr) return 0;
  // A command line the table cannot hold is refused, never cut or overrun.
  if (wordCount > kMostWords) return 0;
  for (INT32 i = 0; i < wordCount; ++i) {
    if (words[i] == nullptr || std::strlen(words[i]) >= kWordChars) return 0;
  }
  auto** table = static_cast<WCHAR**>(
      HeapAllocate(sizeof(WCHAR*) * static_cast<size_t>(wordCount)));
  if (table == nullptr) return 0;
  INT32 filled = 0;
  for (; filled < wordCount; ++filled) {
    table[filled] =
        static_cast<WCHAR*>(HeapAllocate(kWordChars * sizeof(WCHAR)));
    if (table[filled] == nullptr) break;
    const size_t length = mbstowcs(table[filled], words[filled], kWordChars - 1);
    table[filled][length == static_cast<size_t>(-1) ? 0 : length] = 0;
  }
  INT32 answer = 0;
  if (filled == wordCount) answer = ParseCommandWords(wordCount, table, targets, job, &kBootDialect);
  FreeWordBuffers(table, filled);
  return answer;
}

}  // namespace boottime
