#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/wait_until.h"

// The port a listener opened on port 0 got, as the program logs it:
// `<who> ... listens on port N` (who: `Source 'Alpha'`, `Debug port`).
// 0 when no such line appears in `patience`.
inline int LoggedListenPort(const std::string& logPath, const std::string& who,
                            std::chrono::milliseconds patience = std::chrono::seconds(30)) {
  static const std::string kListens = " listens on port ";
  int port = 0;
  WaitUntil(
      [&] {
        std::ifstream in(logPath, std::ios::binary);
        const std::string log{std::istreambuf_iterator<char>(in), {}};
        for (size_t at = log.find(who); at != std::string::npos; at = log.find(who, at + 1)) {
          const size_t end = log.find('\n', at);
          const size_t note = log.find(kListens, at);
          if (note == std::string::npos || note > end) continue;
          port = std::atoi(log.c_str() + note + kListens.size());
          return port > 0;
        }
        return false;
      },
      patience, std::chrono::milliseconds(10));
  return port;
}

// A loopback TCP port held bound without listening, for the whole test:
// connections to it are refused, and nobody else can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~RefusingPort() {
    if (fd_ >= 0) close(fd_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int Port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};
