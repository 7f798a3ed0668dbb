/*
 * Answers 1 when a word after the program name contains a space; 0 otherwise, or when the command
 * line cannot be split.
 */
#include "argument_spaces.h"

#include "engine_strings.h"

INT32 HasSpaceInArguments() {
  INT32 wordCount = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &wordCount);
  if (words == nullptr) return 0;
  INT32 found = 0;
  for (INT32 i = 1; i < wordCount && found == 0; ++i) {
    if (FindSubstringNoCase(words[i], u" ") != nullptr) found = 1;
  }
  LocalFree(words);
  return found;
}
