// An HTTP server of one connection on 127.0.0.1 for the update check: it
// sends a canned reply, or, silent, reads the request and answers nothing
// until the client gives up or the server is released.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace quarn_test {

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(std::string reply, bool silent = false);
  // Releases a silent server's client, then stops.
  ~LoopbackHttpServer();

  // http://127.0.0.1:PORT/updatefree.php
  std::string Url() const;
  // http://127.0.0.1:PORT
  std::string Site() const;
  // The first read of the request ("" until it arrived).
  std::string Request() const;
  // True while a client holds the connection.
  bool Holding() const { return holding_.load(); }

 private:
  void Serve();

  std::string reply_;
  bool silent_;
  int listener_ = -1;
  std::atomic<int> client_{-1};
  int port_ = 0;
  std::atomic<bool> holding_{false};
  std::atomic<bool> requested_{false};
  std::string request_;
  std::thread thread_;
};

// An HTTP/1.1 reply of that status with body.
std::string HttpReply(int status, const std::string& body);

}  // namespace quarn_test
