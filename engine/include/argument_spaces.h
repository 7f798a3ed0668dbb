// A test on the process's own command line, shared by the console program
// and the file window: a boot-time request cannot carry a word with a blank.
#pragma once

#include <windows.h>

// 1 when a word after the program's name contains a blank, else 0 (also when
// the command line cannot be split).
INT32 HasSpaceInArguments();
