/*
 * Fetches the update page into a bounded string and judges what came back. FetchUpdateAnswer fills
 * an UpdateAnswer through the KeepBody write callback. JudgeUpdateAnswer reads only that answer:
 * it parses a short body with CompareVersions and searches a long one for a phrase.
 */
#include "update_check.h"

#include <curl/curl.h>

#include <cctype>
#include <vector>

namespace {

size_t KeepBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  size_t bytes = size * count;
  // room is what is left under kUpdateAnswerBytes; the min keeps the unsigned subtraction from
  // wrapping once the body is full. With 10000 bytes held and 500 offered, 240 are kept, the size
  // reaches 10240 and 0 is returned.
  size_t room = kUpdateAnswerBytes - std::min(body->size(), kUpdateAnswerBytes);
  body->append(data, std::min(bytes, room));
  // Everything past the first read's worth is not wanted: stop the transfer.
  return body->size() >= kUpdateAnswerBytes ? 0 : bytes;
}

// The dotted whole numbers of a version, blanks and line ends around it
// removed; false for anything else.
bool VersionParts(const std::string& text, std::vector<long>* parts) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  // A string of nothing but blanks and line ends is no version.
  if (begin == end) return false;
  long part = 0;
  bool digits = false;
  for (size_t i = begin; i < end; ++i) {
    char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // No digit is taken once part is past 100000000, so part * 10 + 9 stays at most 1000000009,
      // inside a 32-bit long.
      if (part > 100000000) return false;
      part = part * 10 + (c - '0');
      digits = true;
    } else if (c == '.' && digits) {
      parts->push_back(part);
      part = 0;
      digits = false;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  parts->push_back(part);
  return true;
}

}  // namespace

bool CompareVersions(const std::string& a, const std::string& b, int* order) {
  std::vector<long> left, right;
  if (!VersionParts(a, &left) || !VersionParts(b, &right)) return false;
  // The shorter list is padded with zeros, so "7.7" equals "7.7.0". The vectors then compare
  // element by element: "8" becomes [8, 0] against [7, 7] and gives 1.
  size_t count = std::max(left.size(), right.size());
  left.resize(count, 0);
  right.resize(count, 0);
  *order = left < right ? -1 : left > right ? 1 : 0;
  return true;
}

UpdateAnswer FetchUpdateAnswer(const std::string& url, long timeoutMs) {
  UpdateAnswer answer;
  CURL* curl = curl_easy_init();
  // Without a curl handle, received stays false.
  if (curl == nullptr) return answer;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quarn Defrag");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  // Keeps libcurl from using signals for its timeouts, which matters when the fetch runs on a
  // worker thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Only http and https URLs are fetched.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  CURLcode result = curl_easy_perform(curl);
  // A transfer stopped by KeepBody after the first read's worth still answered.
  bool cut = result == CURLE_WRITE_ERROR && answer.body.size() >= kUpdateAnswerBytes;
  if (result == CURLE_OK || cut) {
    answer.received = true;
    // The status is read only for an answer that arrived; otherwise it stays 0.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  }
  curl_easy_cleanup(curl);
  // Everything from the first NUL on is dropped, so the body is the text before any binary byte.
  size_t nul = answer.body.find('\0');
  if (nul != std::string::npos) answer.body.resize(nul);
  return answer;
}

UpdateVerdict JudgeUpdateAnswer(const UpdateAnswer& answer) {
  if (!answer.received || answer.status != 200) return UpdateVerdict::kCannotCheck;
  // A body of 10 bytes or fewer is read as a version: "7.7\r\n" has 5, and VersionParts strips its
  // line end.
  if (answer.body.size() <= 10) {
    int order = 0;
    if (!CompareVersions(answer.body, kProgramVersion, &order)) return UpdateVerdict::kCannotCheck;
    // order compares the answer with our version, so only a strictly higher number counts as
    // newer.
    return order > 0 ? UpdateVerdict::kNewerVersion : UpdateVerdict::kLatestInstalled;
  }
  // The phrase is matched exactly, case included.
  return answer.body.find("updated version") != std::string::npos ? UpdateVerdict::kMessageWithDownload
                                                                  : UpdateVerdict::kMessage;
}
