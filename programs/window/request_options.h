// The options of one Analyse or Start request, read from the Main and
// Additional operations pages on the window thread when the request starts,
// and how they go into the job.
#pragma once

#include <string>

#include "defrag_job.h"
#include "pass_switches.h"

struct RequestOptions {
  bool analyzeOnly = false;
  bool lowPriority = false;
  PassSwitches passes;
  bool sizeWindow = false;
  std::u16string sizeLowText;   // at most 9 characters, as typed
  std::u16string sizeHighText;
  bool excludeList = false;
  bool deleteList = false;
};

// The size window's bound from an edit's text: its leading decimal number
// (no number reads as 0) times 1,048,576 bytes; an empty text gives
// emptyValue. Only the first 9 characters count.
ULONGLONG SizeBoundBytes(const std::u16string& text, ULONGLONG emptyValue);

// Copies the options into a job after InitJob(job, 1): the pass switches of
// a Start request, low priority, the size window, and the exclusion and
// deletion lists read from their files onto the job heap. False when the
// job heap could not give a list's first node (the job then has no lists).
bool ApplyRequestOptions(const RequestOptions& options, DefragJob* job);
