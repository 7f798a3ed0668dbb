// The update check against a server on the loopback interface: the answers
// the maker's page may give, a missing page, a refused connection and a
// server that never answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "loopback_http_server.h"
#include "update_check.h"

using quarn_test::HttpReply;
using LoopbackServer = quarn_test::LoopbackHttpServer;

TEST(UpdateCheck, AnswersOfTheUpdatePage) {
  struct Case {
    int status;
    std::string body;
    UpdateVerdict verdict;
  } cases[] = {
      {200, "7.7", UpdateVerdict::kLatestInstalled},
      // Ours only byte for byte: every other short answer offers the download.
      {200, "7.7\n", UpdateVerdict::kNewerVersion},
      {200, "7.7\r\n", UpdateVerdict::kNewerVersion},
      {200, "7.70", UpdateVerdict::kNewerVersion},
      {200, "7.6", UpdateVerdict::kNewerVersion},
      {200, "8", UpdateVerdict::kNewerVersion},
      {200, "", UpdateVerdict::kNewerVersion},
      {200, "<html>", UpdateVerdict::kNewerVersion},
      {200, "0123456789", UpdateVerdict::kNewerVersion},  // ten characters: still a version
      {200, "01234567890", UpdateVerdict::kMessage},       // eleven: a message
      {200, "An updated version 8.0 is available. Download it now?", UpdateVerdict::kMessageWithDownload},
      {200, "The update service is closed for maintenance.", UpdateVerdict::kMessage},
      {404, "Not Found", UpdateVerdict::kCannotCheck},
      {500, "8.0", UpdateVerdict::kCannotCheck},
  };
  for (const Case& c : cases) {
    LoopbackServer server(HttpReply(c.status, c.body));
    UpdateAnswer answer = FetchUpdateAnswer(server.Url(), 5000);
    EXPECT_EQ(JudgeUpdateAnswer(answer), c.verdict) << c.status << " " << c.body;
    if (c.status == 200) {
      EXPECT_EQ(answer.body, c.body);
    }
    EXPECT_NE(server.Request().find("User-Agent: Quarn Defrag\r\n"), std::string::npos);
  }
}

TEST(UpdateCheck, LongAnswersAreCutAtOneRead) {
  std::string body(50000, 'x');
  body.replace(20000, 15, "updated version");  // beyond the part that is read
  LoopbackServer server(HttpReply(200, body));
  UpdateAnswer answer = FetchUpdateAnswer(server.Url(), 5000);
  EXPECT_EQ(answer.body.size(), kUpdateAnswerBytes);
  EXPECT_EQ(JudgeUpdateAnswer(answer), UpdateVerdict::kMessage);
}

TEST(UpdateCheck, UnreachableAndSilentServersEndTheCheck) {
  int port = 0;
  {
    LoopbackServer closed(HttpReply(200, "7.7"));  // its port, free again once it is gone
    port = std::stoi(closed.Url().substr(17));
    FetchUpdateAnswer(closed.Url(), 2000);
  }
  UpdateAnswer refused = FetchUpdateAnswer("http://127.0.0.1:" + std::to_string(port) + "/updatefree.php", 2000);
  EXPECT_FALSE(refused.received);
  EXPECT_EQ(JudgeUpdateAnswer(refused), UpdateVerdict::kCannotCheck);

  LoopbackServer silent("", true);
  UpdateAnswer none = FetchUpdateAnswer(silent.Url(), 1000);  // ends with the time limit
  EXPECT_FALSE(none.received);
  EXPECT_EQ(FetchUpdateAnswer("ftp://127.0.0.1/updatefree.php", 1000).received, false)
      << "only HTTP and HTTPS are spoken";
}

TEST(UpdateCheck, AnAbandonedCheckEndsWithoutWaitingForTheServer) {
  LoopbackServer silent("", true);
  std::atomic<bool> abandon{false};
  std::thread giveUp([&abandon] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    abandon = true;
  });
  auto start = std::chrono::steady_clock::now();
  UpdateAnswer answer = FetchUpdateAnswer(silent.Url(), 120000, &abandon);
  auto waited = std::chrono::steady_clock::now() - start;
  giveUp.join();
  EXPECT_FALSE(answer.received);
  // Far below the two minutes the server would be given.
  EXPECT_LT(waited, std::chrono::seconds(30));
}
