// The update check against a server on the loopback interface: the answers
// the maker's page may give, a missing page, a refused connection and a
// server that never answers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "update_check.h"

namespace {

// Accepts one connection on 127.0.0.1 and sends the canned reply (or, with
// silent, reads the request and sends nothing until the client gives up).
class LoopbackServer {
 public:
  LoopbackServer(std::string reply, bool silent = false) : reply_(std::move(reply)), silent_(silent) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/updatefree.php"; }
  std::string request;

 private:
  void Serve() {
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    char buffer[4096];
    ssize_t got = recv(client, buffer, sizeof buffer, 0);
    if (got > 0) request.assign(buffer, static_cast<size_t>(got));
    if (!silent_) {
      send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    } else {
      while (recv(client, buffer, sizeof buffer, 0) > 0) {
      }
    }
    close(client);
  }
  std::string reply_;
  bool silent_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

std::string HttpReply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

TEST(UpdateCheck, AnswersOfTheUpdatePage) {
  struct Case {
    int status;
    std::string body;
    UpdateVerdict verdict;
  } cases[] = {
      {200, "7.7", UpdateVerdict::kLatestInstalled},
      {200, "7.7\r\n", UpdateVerdict::kLatestInstalled},  // the same version with a line end
      {200, "7.6", UpdateVerdict::kLatestInstalled},
      {200, "7.10", UpdateVerdict::kNewerVersion},        // a number, not a text: 10 > 7
      {200, "8", UpdateVerdict::kNewerVersion},
      {200, "", UpdateVerdict::kCannotCheck},             // no version, no offer
      {200, "<html>", UpdateVerdict::kCannotCheck},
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
    EXPECT_NE(server.request.find("User-Agent: Quarn Defrag\r\n"), std::string::npos);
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
