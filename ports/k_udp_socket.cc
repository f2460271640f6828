/*
 * Opens a datagram socket per port text, binding it only when a receive buffer exists, and keeps
 * the target address and port for sending. Writes only collect bytes; FlushOutput cuts them into
 * datagrams of at most maxDatagram_ and sends each through SendSome. Reading goes through
 * receive_, with receiveCount_ and receivePosition_ marking what is left of the current datagram.
 * Fetch refills it through ReceiveDatagram, which skips looped-back own datagrams and truncated
 * ones.
 */
#include "ports/k_udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/k_log.h"
#include "base/k_wait_set.h"
#include "base/k_x.h"
#include "ports/k_port_config.h"

// Without a write buffer, or with a non-positive receive size, receive_ stays empty and the port
// never reads. Otherwise it holds at least kReceiveBytes, so a requested 1000 still gets 65536.
KUDPSocket::KUDPSocket(int bufferSize, int receiveSize, int maxDatagram)
    : KSocket(bufferSize), maxDatagram_(std::max(maxDatagram, 1)), receiveSize_(receiveSize) {
  if (HasWriteBuffer() && receiveSize > 0) {
    receive_.assign(static_cast<size_t>(std::max(receiveSize, kReceiveBytes)), 0);
  }
}

KUDPSocket::~KUDPSocket() {
  Close();
}

std::unique_ptr<KStream> KUDPSocket::Clone() const {
  auto copy = std::make_unique<KUDPSocket>(BufferSize(), receiveSize_, maxDatagram_);
  CloneSettings(*copy);
  copy->SetEmptyIsLoopback(EmptyIsLoopback());
  return copy;
}

bool KUDPSocket::IsOpen() const {
  return HasWriteBuffer() && fd_ >= 0 && remotePort_ != 0;
}

bool KUDPSocket::SetSpec(const KString& spec) {
  Close();
  if (!NetworkAvailable() || !HasWriteBuffer()) return false;
  if (KPortConfig::PortNumber(spec) != KPortConfig::kKindUDP) return false;
  KString error;
  uint16_t port = 0;
  uint32_t address = 0;
  const uint32_t whenEmpty = EmptyIsLoopback() ? KPortConfig::kAddressLoopback : 0;
  if (!KPortConfig::ReadIPPort(spec, port, error) ||
      !KPortConfig::ResolveIPAddress(spec, whenEmpty, address, error)) {
    LogRefused(spec, error);
    return false;
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  blocking_ = false;
  int on = 1;
  broadcast_ = KPortConfig::IsBroadcast(address);
  if (broadcast_) ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // The kernel send buffer is raised to the write buffer size when smaller, never lowered.
  int sendBuffer = 0;
  socklen_t length = sizeof sendBuffer;
  if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &length) == 0 &&
      sendBuffer < BufferSize()) {
    sendBuffer = BufferSize();
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  }
  // Only a receiving port binds; a send-only socket gets its local port from the system at the
  // first send.
  if (!receive_.empty()) {
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // 4 × 65536 = 262144 bytes.
    int receiveBuffer = kReceiveBytes * 4;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    // A broadcast or multicast address is received on every address.
    const bool bindNamed = address != 0 && !broadcast_ && (address >> 28) != 0xE;
    at.sin_addr.s_addr = htonl(bindNamed ? address : INADDR_ANY);
    int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    if (bound != 0 && bindNamed && errno == EADDRNOTAVAIL) {
      // Another machine's address: where datagrams go, not one to bind.
      at.sin_addr.s_addr = htonl(INADDR_ANY);
      bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    }
    if (bound != 0) {
      ::close(fd);
      LogRefused(spec, KString(u"cannot receive on that address and port"));
      return false;
    }
  }
  fd_ = fd;
  boundAddress_ = BoundAddress(fd);
  remoteAddress_ = address;
  remotePort_ = port;
  return true;
}

// MSG_TRUNC makes recvfrom return the datagram's full length, so a result above the buffer size
// reveals a cut datagram.
bool KUDPSocket::ReceiveDatagram() {
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t got;
    do {
      got = ::recvfrom(fd_, receive_.data(), receive_.size(), MSG_DONTWAIT | MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&from), &fromLength);
    } while (got < 0 && errno == EINTR);
    receivePosition_ = 0;
    receiveCount_ = 0;
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
      throw KXStream(kErrorReceive, 0);
    }
    // Our own datagrams, sent to the loopback port we receive on, are no
    // input (no other socket here can hold that port).
    const uint32_t sender = ntohl(from.sin_addr.s_addr);
    if (ntohs(from.sin_port) == remotePort_ && (sender >> 24) == 127 &&
        (remoteAddress_ >> 24) == 127) {
      continue;
    }
    if (static_cast<size_t>(got) > receive_.size()) {
      // Cut by the buffer: what is left of it is dropped, never glued to
      // the next one.
      ++lost_;
      KString line(u"UDP port ");
      line.AppendInt(remotePort_);
      line.Append(u": a datagram larger than the receive buffer was lost");
      KLog::Log(line, KLog::kError);
      continue;
    }
    receiveCount_ = static_cast<int>(got);
    return true;
  }
}

void KUDPSocket::Close() {
  remoteAddress_ = 0;
  remotePort_ = 0;
  broadcast_ = false;
  boundAddress_ = 0;
  KSocket::Close();
}

void KUDPSocket::CloseSocket() {
  KSocket::CloseSocket();
  receiveCount_ = receivePosition_ = 0;
}

// Serves the current datagram until it is used up, then receives the next, so a read never spans
// two datagrams: with 10 bytes left and 20 asked, 10 come back. A 0-byte datagram returns 0 with
// emptyDatagram_ set.
int KUDPSocket::Fetch(std::span<uint8_t> into) {
  emptyDatagram_ = false;
  if (receive_.empty() || fd_ < 0) return 0;
  if (receivePosition_ >= receiveCount_) {
    if (!ReceiveDatagram()) return 0;
    emptyDatagram_ = receiveCount_ == 0;
  }
  const int take = std::min(static_cast<int>(into.size()), receiveCount_ - receivePosition_);
  std::memcpy(into.data(), receive_.data() + receivePosition_, static_cast<size_t>(take));
  receivePosition_ += take;
  return take;
}

bool KUDPSocket::AwaitInput(int timeoutMs) {
  // An empty datagram ends an exact read at once.
  if (emptyDatagram_ || receive_.empty() || fd_ < 0) return false;
  return (Wait(fd_, POLLIN, timeoutMs) & POLLIN) != 0;
}

int32_t KUDPSocket::ShortReadCode() const {
  return emptyDatagram_ ? kErrorReceiveShort : kErrorReceive;
}

// Unread bytes make the wait due at once; the socket is added either way.
void KUDPSocket::AddWaits(KWaitSet& set) const {
  if (receive_.empty() || fd_ < 0) return;
  if (receivePosition_ < receiveCount_) set.DueNow();
  set.Add(fd_, POLLIN);
}

// Bytes beyond the free room are not stored and the stored count is thrown. For example, with 90
// of 100 bytes used, a 20-byte write keeps 10 and throws with 10.
void KUDPSocket::Write(const void* bytes, int count) {
  if (!IsOpen()) throw KXStream(kErrorSend, 0);
  const int take = std::min(count, BufferSize() - writeCount_);
  std::memcpy(writeBuffer_.data() + writeCount_, bytes, static_cast<size_t>(std::max(take, 0)));
  writeCount_ += std::max(take, 0);
  if (take < count) throw KXStream(kErrorSendShort, std::max(take, 0));
  NotifyWrite(bytes, count);
}

void KUDPSocket::FlushOutput() {
  if (writeCount_ == 0) return;
  const int count = writeCount_;
  // A datagram that cannot go now is gone; keeping it would only block
  // everything after it.
  writeCount_ = 0;
  // Checked after clearing, so a closed port loses the collected output too.
  if (!IsOpen()) throw KXStream(kErrorSend, 0);
  // No address named: nowhere to send, and never the broadcast address.
  if (remoteAddress_ == 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(remoteAddress_);
  to.sin_port = htons(remotePort_);
  int sent = 0;
  // For example, 1200 bytes with the default 536 go as 536, 536 and 128. A failure reports how
  // many bytes went before it.
  while (sent < count) {
    const int piece = std::min(maxDatagram_, count - sent);
    const int done = SendSome(writeBuffer_.data() + sent, piece, WriteTimeout(), &to, sizeof to);
    if (done < 0) throw KXStream(kErrorSend, sent);
    if (done < piece) throw KXStream(kErrorSendShort, sent + done);
    sent += piece;
  }
}
