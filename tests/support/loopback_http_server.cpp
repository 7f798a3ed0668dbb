/*
 * Serves a single TCP connection on the loopback address from a worker thread. The constructor
 * binds port 0 so the system picks a free port, reads that port back, then starts Serve. The
 * destructor shuts the sockets down to wake a blocked accept or recv before joining the thread.
 */
#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarn_test {

LoopbackHttpServer::LoopbackHttpServer(std::string reply, bool silent) : reply_(std::move(reply)), silent_(silent) {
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

LoopbackHttpServer::~LoopbackHttpServer() {
  // Shutting the client down first ends a silent drain loop, and shutting the listener down makes
  // a still-waiting accept fail, so the join returns.
  const int client = client_.load();
  if (client >= 0) shutdown(client, SHUT_RDWR);
  shutdown(listener_, SHUT_RDWR);
  close(listener_);
  thread_.join();
}

std::string LoopbackHttpServer::Site() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string LoopbackHttpServer::Url() const { return Site() + "/updatefree.php"; }

std::string LoopbackHttpServer::Request() const { return requested_ ? request_ : std::string(); }

void LoopbackHttpServer::Serve() {
  int client = accept(listener_, nullptr, nullptr);
  if (client < 0) return;
  holding_ = true;
  client_ = client;
  char buffer[4096];
  ssize_t got = recv(client, buffer, sizeof buffer, 0);
  if (got > 0) request_.assign(buffer, static_cast<size_t>(got));
  // This is set only after request_ is filled, so Request() never sees a half-written string.
  requested_ = true;
  if (!silent_) {
    // MSG_NOSIGNAL turns a vanished client into an error result instead of SIGPIPE.
    send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
  } else {
    while (recv(client, buffer, sizeof buffer, 0) > 0) {
    }
  }
  holding_ = false;
  client_ = -1;
  close(client);
}

std::string HttpReply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace quarn_test
