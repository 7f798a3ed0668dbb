#include "update_check.h"

#include <curl/curl.h>

#include <algorithm>

namespace {

size_t KeepBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  size_t bytes = size * count;
  size_t room = kUpdateAnswerBytes - std::min(body->size(), kUpdateAnswerBytes);
  body->append(data, std::min(bytes, room));
  // Everything past the first read's worth is not wanted: stop the transfer.
  return body->size() >= kUpdateAnswerBytes ? 0 : bytes;
}

// Ends the transfer once the caller has abandoned it; libcurl asks at
// least once a second, also while the server sends nothing.
int CheckAbandoned(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* abandon = static_cast<const std::atomic<bool>*>(user);
  return abandon != nullptr && abandon->load() ? 1 : 0;
}

}  // namespace

UpdateAnswer FetchUpdateAnswer(const std::string& url, long timeoutMs, const std::atomic<bool>* abandon) {
  UpdateAnswer answer;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return answer;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quarn Defrag");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckAbandoned);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, abandon);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  CURLcode result = curl_easy_perform(curl);
  // A transfer stopped by KeepBody after the first read's worth still answered.
  bool cut = result == CURLE_WRITE_ERROR && answer.body.size() >= kUpdateAnswerBytes;
  if (result == CURLE_OK || cut) {
    answer.received = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  }
  curl_easy_cleanup(curl);
  size_t nul = answer.body.find('\0');
  if (nul != std::string::npos) answer.body.resize(nul);
  return answer;
}

UpdateVerdict JudgeUpdateAnswer(const UpdateAnswer& answer) {
  if (!answer.received || answer.status != 200) return UpdateVerdict::kCannotCheck;
  if (answer.body.size() <= 10)
    return answer.body == kProgramVersion ? UpdateVerdict::kLatestInstalled : UpdateVerdict::kNewerVersion;
  return answer.body.find("updated version") != std::string::npos ? UpdateVerdict::kMessageWithDownload
                                                                  : UpdateVerdict::kMessage;
}
