// The About page's update check: one GET of the maker's update page over
// libcurl, and what the window makes of the answer. Only an HTTP 200 answer
// counts; a short answer is a version number, ours only when it is exactly
// our version's text; a long one is a message for the user.
#pragma once

#include <atomic>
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
// the answer is no HTTP, or once *abandon (when given) turns true: the
// transfer then ends within about a second.
UpdateAnswer FetchUpdateAnswer(const std::string& url, long timeoutMs,
                               const std::atomic<bool>* abandon = nullptr);

enum class UpdateVerdict {
  kCannotCheck,          // no answer, or not 200
  kLatestInstalled,      // exactly our version
  kNewerVersion,         // any other short answer, an empty one too: offer the download
  kMessageWithDownload,  // a long message holding "updated version": show it, offer the download
  kMessage,              // any other long message: show it
};

// Judges an answer: answers of 10 characters or fewer are versions, equal
// to ours only byte for byte ("7.7"; "7.7\n" is another), longer ones messages.
UpdateVerdict JudgeUpdateAnswer(const UpdateAnswer& answer);
