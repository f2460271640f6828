#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/k_wait_set.h"
#include "outputs/t_board_host.h"
#include "outputs/t_http_output.h"
#include "render/k_memory_surface.h"
#include "sources/t_field.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_fields.h"

// A program around the outputs: one source with one packet definition, a
// layout name and a command log.
class FakeHost : public TBoardHost {
 public:
  FakeHost() : definition(nullptr, processor, 256) {
    definition.SetName(KString("Race"));
    definition.AddField(KString("Lane"));
    definition.AddField(KString("Time"));
  }
  std::vector<TSources::SourceState> SourceStates() const override {
    TSources::SourceState state;
    state.name = KString("Timer");
    state.status = KString(status);
    state.running = true;
    state.ageMs = ageMs;
    return {state};
  }
  void VisitDefinitions(const DefinitionVisitor& visit) const override {
    visit(KString("Timer"), definition);
  }
  KString LayoutName() const override { return KString(layout); }
  TExecuteResult Execute(const KString& command) override {
    commands.push_back(command.ToUtf8());
    return next;
  }
  void SetValues(const char* lane, const char* time) {
    definition.FindField(u"Lane")->SetMatch(KString(lane).View());
    definition.FindField(u"Time")->SetMatch(KString(time).View());
  }

  TFieldStringProcessor processor;
  TFields definition;
  std::string status = "Running";
  int64_t ageMs = -1;
  std::string layout = "Start";
  std::vector<std::string> commands;
  TExecuteResult next;
};

// A plain HTTP client on a non-blocking loopback socket; the test's pump
// reads whatever arrives.
class Peer {
 public:
  explicit Peer(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~Peer() { Close(); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool Connected() const { return connected_; }
  // Sends what the socket takes now; returns the count.
  size_t Send(const std::string& text) {
    const ssize_t sent = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    return sent > 0 ? static_cast<size_t>(sent) : 0;
  }
  void Receive() {
    if (!reading || fd_ < 0) return;
    char buffer[65536];
    for (;;) {
      const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
      if (count > 0) {
        received.append(buffer, static_cast<size_t>(count));
        continue;
      }
      if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
      return;
    }
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int Fd() const { return fd_; }

  std::string received;
  bool closed = false;
  bool reading = true;

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Runs the server's passes the way the program's loop does (sleeping on its
// wait set, at most 20 ms at a time so the peers are read) until `done`
// holds or `limitMs` passes.
inline bool PumpUntil(THttpOutput& output, const std::vector<Peer*>& peers,
                      const std::function<bool()>& done, int limitMs = 5000) {
  const int64_t end = KWaitSet::NowMs() + limitMs;
  for (;;) {
    for (Peer* peer : peers) peer->Receive();
    if (done()) return true;
    if (KWaitSet::NowMs() > end) return false;
    KWaitSet set;
    output.CollectWaits(set);
    std::vector<pollfd> fds = set.Descriptors();
    for (Peer* peer : peers) {
      if (peer->reading && peer->Fd() >= 0) fds.push_back({peer->Fd(), POLLIN, 0});
    }
    int timeout = set.TimeoutMs(KWaitSet::NowMs());
    if (timeout < 0 || timeout > 20) timeout = 20;
    poll(fds.data(), fds.size(), timeout);
    output.Poll();
  }
}

inline std::string Get(const std::string& path, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// The body of a complete response with Content-Length; empty until it is all there.
inline bool ResponseComplete(const std::string& text, std::string* body = nullptr) {
  const size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  const size_t length = text.find("Content-Length: ");
  if (length == std::string::npos || length > end) return false;
  const size_t size = std::stoul(text.substr(length + 16));
  if (text.size() < end + 4 + size) return false;
  if (body) *body = text.substr(end + 4, size);
  return true;
}

// The body of a chunked response, as far as its chunks are complete.
inline std::string Dechunked(const std::string& text) {
  std::string body;
  size_t at = text.find("\r\n\r\n");
  if (at == std::string::npos) return body;
  at += 4;
  for (;;) {
    const size_t line = text.find("\r\n", at);
    if (line == std::string::npos) break;
    const size_t size = std::stoul(text.substr(at, line - at), nullptr, 16);
    if (size == 0 || line + 2 + size + 2 > text.size()) break;
    body.append(text, line + 2, size);
    at = line + 2 + size + 2;
  }
  return body;
}

inline int StatusOf(const std::string& text) {
  if (text.size() < 12 || text.compare(0, 5, "HTTP/") != 0) return 0;
  return std::atoi(text.c_str() + 9);
}
