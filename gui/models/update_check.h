// The About page's update check: one GET of the maker's update page over
// libcurl, and what the window makes of the answer. Only an HTTP 200 answer
// counts; a short answer is a version number, compared with ours as a
// number; a long one is a message for the user.
#pragma once

#include <string>

// The program's version, as the update page writes it.
inline constexpr const char* kProgramVersion = "7.7";
// The parts of an answer that are read: one read of at most this many bytes.
inline constexpr std::size_t kUpdateAnswerBytes = 10240;

struct UpdateAnswer {
  bool received = false;  // a whole HTTP answer arrived
  long status = 0;        // its HTTP status
  std::string body;       // at most kUpdateAnswerBytes, cut at a NUL byte
};

// GETs url with the agent "Quarn Defrag", the whole request bounded by
// timeoutMs, and keeps the first kUpdateAnswerBytes of the body. received
// is false when the server cannot be reached, does not answer in time, or
// the answer is no HTTP.
UpdateAnswer FetchUpdateAnswer(const std::string& url, long timeoutMs);

enum class UpdateVerdict {
  kCannotCheck,          // no answer, not 200, or a short answer that is no version
  kLatestInstalled,      // the version is ours (or older)
  kNewerVersion,         // a newer version: offer the download
  kMessageWithDownload,  // a long message holding "updated version": show it, offer the download
  kMessage,              // any other long message: show it
};

// Judges an answer: answers of 10 characters or fewer are versions
// ("7.7", "7.7\r\n" and "7.70" are ours; "7.8" and "8" are newer), longer
// ones messages.
UpdateVerdict JudgeUpdateAnswer(const UpdateAnswer& answer);

// -1, 0 or 1 as version a is older, the same or newer than b (dotted whole
// numbers; a missing part counts as 0). False when either is no version.
bool CompareVersions(const std::string& a, const std::string& b, int* order);
