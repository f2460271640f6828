/*
 * Serves commands over a Unix-domain socket. Listen prepares a folder open only to the user, binds
 * the socket there and takes over a leftover socket file when nobody answers at it. Each call to
 * Poll accepts waiting clients without blocking and reads one line from each; a finished line goes
 * to the handler, and the client is answered ACK or BUSY, plus a home line when one is set, and
 * closed. A client is also closed when it errs, runs past its time-out, or, when all slots are
 * full and another waits, is the idlest. Send is the other side: it connects, writes one line and
 * waits a bounded time for the answer.
 */
#include "ports/k_command_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The path and its terminating NUL must fit sun_path; the memset leaves the unused tail zeroed.
bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The folder must be the user's own and closed to others: anyone who could
// enter it could send commands in the user's name.
bool PrivateFolder(const std::string& folder, std::string& error) {
  // EEXIST is accepted because an existing folder is checked below.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + folder + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  // lstat rather than stat, so a symbolic link at the folder's path is refused rather than
  // followed.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  if (info.st_uid != getuid()) {
    error = folder + " belongs to another user";
    return false;
  }
  // 077 covers every group and other permission bit; such a folder is tightened with chmod and
  // refused only when chmod fails.
  if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
    error = folder + " is open to other users";
    return false;
  }
  return true;
}

// Cuts a UTF-8 text to at most `limit` bytes without splitting a character.
void CutUtf8(std::string& text, size_t limit) {
  // Steps back over continuation bytes (10xxxxxx) to a character's start, e.g. "abcé" (5 bytes)
  // with limit 4: byte 4 is a continuation, byte 3 starts é, so the text becomes "abc".
  if (text.size() <= limit) return;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

void SendLine(int fd, const char* line) {
  const size_t length = std::strlen(line);
  // One small write on a fresh socket; a client that does not read loses it.
  [[maybe_unused]] const ssize_t sent = send(fd, line, length, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

KCommandServer::~KCommandServer() {
  Stop();
}

std::string KCommandServer::DefaultFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The runtime folder is taken only when it is an absolute path; otherwise a folder in /tmp named
  // with the user id.
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/Telvane";
  return "/tmp/Telvane-" + std::to_string(getuid());
}

bool KCommandServer::Listen(const std::string& folder, Handler handler, std::string& error) {
  // A second Listen first drops the earlier socket and its clients.
  Stop();
  if (!PrivateFolder(folder, error)) return false;
  const std::string path = SocketPath(folder);
  sockaddr_un address{};
  if (!FillAddress(path, address)) {
    error = "socket path too long: " + path;
    return false;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    // EADDRINUSE means a file already exists at the socket path.
    if (errno != EADDRINUSE) {
      error = "bind " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    // A socket file from a copy that ended without removing it: replace it
    // only when nobody answers there.
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The probe is a blocking socket, and its connect succeeds only when some process is listening
    // at the path.
    const bool served =
        probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (probe >= 0) close(probe);
    struct stat info {};
    // Also refused when the path is not a socket, so no other kind of file gets unlinked.
    if (served || lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
      error = path + " is in use";
      close(fd);
      return false;
    }
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      error = "bind " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
  }
  if (listen(fd, kMaxClients) != 0) {
    error = std::string("listen: ") + std::strerror(errno);
    close(fd);
    // bind already created the socket file, so it is removed again.
    unlink(path.c_str());
    return false;
  }
  listenFd_ = fd;
  path_ = path;
  handler_ = std::move(handler);
  return true;
}

void KCommandServer::Stop() {
  for (Client& client : clients_) close(client.fd);
  clients_.clear();
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
    unlink(path_.c_str());
  }
}

std::vector<int> KCommandServer::ClientFds() const {
  std::vector<int> fds;
  for (const Client& client : clients_) fds.push_back(client.fd);
  return fds;
}

// Only clients that have sent nothing yet and have been connected at least kCrowdedTimeout
// qualify; of those, the one connected longest is closed. False when none qualifies.
bool KCommandServer::DropIdlest(std::chrono::steady_clock::time_point now) {
  auto idlest = clients_.end();
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (!it->line.empty() || now - it->since < kCrowdedTimeout) continue;
    if (idlest == clients_.end() || it->since < idlest->since) idlest = it;
  }
  if (idlest == clients_.end()) return false;
  close(idlest->fd);
  clients_.erase(idlest);
  return true;
}

void KCommandServer::Poll() {
  if (listenFd_ < 0) return;
  const auto now = std::chrono::steady_clock::now();
  for (;;) {
    if (static_cast<int>(clients_.size()) >= kMaxClients) {
      // Only when someone else is waiting does an idle client lose its slot.
      pollfd waiting{listenFd_, POLLIN, 0};
      // A zero time-out poll only checks for a pending connection; with none, or nobody to drop,
      // accepting stops.
      if (poll(&waiting, 1, 0) <= 0 || !DropIdlest(now)) break;
    }
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // Accepting runs until nothing more is pending, when accept4 fails.
    if (fd < 0) break;
    // `since` is the accept time; it is not renewed as bytes arrive.
    clients_.push_back(Client{fd, {}, false, now});
  }
  for (size_t i = 0; i < clients_.size();) {
    Client& client = clients_[i];
    bool done = false;
    char block[512];
    for (;;) {
      const ssize_t got = recv(client.fd, block, sizeof(block), 0);
      if (got > 0) {
        // Bytes after the first newline are not kept; the client is closed after its one line.
        const char* end = static_cast<const char*>(std::memchr(block, '\n', size_t(got)));
        const size_t take = end ? size_t(end - block) : size_t(got);
        // Keep one byte more than the limit, to know whether to cut.
        const size_t room =
            kMaxCommandBytes + 1 - std::min<size_t>(client.line.size(), kMaxCommandBytes + 1);
        client.line.append(block, std::min(take, room));
        if (end != nullptr) {
          Finish(client);
          done = true;
          break;
        }
        // Reading goes on until the socket has nothing more, so a line may build up over several
        // calls.
        continue;
      }
      if (got == 0) {
        // Closed without a line end: what came is the command.
        if (!client.line.empty()) Finish(client);
        done = true;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        done = true;
      }
      break;
    }
    // The time-out counts from the accept, so a client that keeps sending without a newline is
    // still closed.
    if (!done && now - client.since > kClientTimeout) done = true;
    if (done) {
      close(client.fd);
      // Erasing moves the next client into slot i, so i is not advanced.
      clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void KCommandServer::Finish(Client& client) {
  std::string command = client.line;
  // A CRLF line ending is taken as well as a bare LF.
  if (!command.empty() && command.back() == '\r') command.pop_back();
  CutUtf8(command, kMaxCommandBytes);
  // Without a handler every command is answered BUSY.
  const bool taken = handler_ ? handler_(command) : false;
  std::string answer = taken ? "ACK\n" : "BUSY\n";
  // The home line goes out in the same send as the answer, which is where Send looks for it.
  if (!home_.empty()) answer += "home=" + home_ + "\n";
  SendLine(client.fd, answer.c_str());
}

bool KCommandServer::Send(const std::string& socketPath, const std::string& command, int timeoutMs,
                          std::string& answer, std::string& error, Peer* peer) {
  sockaddr_un address{};
  if (!FillAddress(socketPath, address)) {
    error = "socket path too long: " + socketPath;
    return false;
  }
  // A blocking socket, so the send loop below waits rather than spins.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    error = "no running telvane answers at " + socketPath;
    if (fd >= 0) close(fd);
    return false;
  }
  std::string line = command;
  CutUtf8(line, kMaxCommandBytes);
  line += '\n';
  size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "the program closed the connection";
      close(fd);
      return false;
    }
    sent += size_t(n);
  }
  answer.clear();
  // One deadline covers the whole answer, not each byte.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd waiting{fd, POLLIN, 0};
    // An interrupted poll with time left is retried with the time recomputed.
    if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0) {
      if (left > 0 && errno == EINTR) continue;
      error = "no answer from the program";
      close(fd);
      return false;
    }
    char ch = 0;
    // Read one byte at a time so nothing past the answer's newline is taken; the answer stops at a
    // newline, a close, or after 65 characters.
    const ssize_t n = recv(fd, &ch, 1, 0);
    if (n <= 0 || ch == '\n' || answer.size() > 64) break;
    answer += ch;
  }
  if (peer != nullptr) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    // SO_PEERCRED gives the credentials of the process at the other end, here the server's pid.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
      peer->pid = credentials.pid;
    // The home line came in the same write as the answer, if at all.
    std::string rest;
    char block[4096];
    // A single non-blocking read; when nothing is there, peer->home is left as it was.
    const ssize_t got = recv(fd, block, sizeof(block), MSG_DONTWAIT);
    if (got > 0) rest.assign(block, static_cast<size_t>(got));
    if (rest.rfind("home=", 0) == 0) {
      const size_t end = rest.find('\n');
      // Skips the five characters of "home=" and stops before the newline, e.g. "home=/x\n" gives
      // "/x".
      peer->home = rest.substr(5, end == std::string::npos ? std::string::npos : end - 5);
    }
  }
  close(fd);
  // An answer with no characters before the newline or close counts as failure.
  if (answer.empty()) {
    error = "the program closed the connection";
    return false;
  }
  return true;
}
