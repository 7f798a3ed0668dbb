// The option words shared by the console program and the file window, and
// the parser that turns them into the job's options, lists, boot-time mode
// and paths. Each program defines its own ParseCommandLine(pathList, job)
// on top of ParseCommandLineWith, with a CommandLineDialect for the few words
// it treats in its own way; the engine itself defines no ParseCommandLine, so
// that no program links two functions of that name.
#pragma once

#include <windows.h>

#include "defrag_job.h"

// What a program does with the words that differ between the hosts.
struct CommandLineDialect {
  // "-?": shows the program's usage. The parser answers the result at once
  // (a program may also end its process here instead of returning).
  INT32 (*showHelp)(DefragJob* job);
  // "-exf" as the first word after the program name: lets the user edit the
  // exclusion list. nullptr when the program has no such word: "-exf" is
  // then a path (outside exclusion mode). Parsing goes on afterwards, and
  // ends as soon as the job's stop flag is set.
  void (*editExcludeList)(DefragJob* job);
  // The boot-time program's words (it reads the console's vocabulary with
  // these differences): no word after the program name is misuse; "-s0" and
  // "-s0c" do nothing, "-s1", "-s1c", "-s1fc" set bootMode 1 (halt after the
  // run) and "-s2", "-s2c", "-s2fc" bootMode 2 (restart); "-lp" and "-?" do
  // nothing; after "-x" the words "-exf", "-s0", "-s1" and "-s2" are patterns;
  // size numbers are unsigned 32-bit decimals (a leading '-' wraps, as
  // wcstoul reads it, instead of being misuse).
  bool bootTime = false;
};

// Parses words[1 .. wordCount - 1] (words[0] is the program's name) into the
// fully initialised job; each path becomes a new node behind the last node
// of pathList, whose head stays without text. Answers 1 when at least one
// path was appended ("-xf" as the last word answers 1 on its own), 0 for
// misuse or no path (what was set until then stays set). A size after
// "-xsl" or "-xsh" that is negative is misuse. With no word after the
// program name, every fixed drive becomes a path, with fill gaps and low
// priority.
INT32 ParseCommandWords(INT32 wordCount, const WCHAR* const* words, PatternList* pathList,
                        DefragJob* job, const CommandLineDialect* dialect);

// ParseCommandWords over the process's own command line. 0 when the command
// line cannot be split.
INT32 ParseCommandLineWith(PatternList* pathList, DefragJob* job, const CommandLineDialect* dialect);
