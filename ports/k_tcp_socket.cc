/*
 * Runs a TCP port as a three-state machine (idle, connecting, connected) that only Poll advances.
 * IsOpen, SendNow and Fetch (when its buffer is empty) all call Poll, so checking the port is what
 * accepts clients, finishes non-blocking connects, retries an absent server and notices a closed
 * peer. A listener keeps its listening descriptor beside the data descriptor and, with
 * keep-busy-client, one held newcomer that PromoteWaiting lets in later. Input goes straight into
 * the caller's span or through a block buffer, and AddWaits tells an outside waiter what Poll
 * would look at.
 */
#include "ports/k_tcp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/k_log.h"
#include "base/k_wait_set.h"
#include "base/k_x.h"
#include "ports/k_periodic_task.h"
#include "ports/k_port_config.h"

namespace {

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(address);
  to.sin_port = htons(port);
  return to;
}

void SetOption(int fd, int level, int name, int value) {
  ::setsockopt(fd, level, name, &value, sizeof value);
}

}  // namespace

KTCPSocket::KTCPSocket(int bufferSize) : KSocket(bufferSize) {}

KTCPSocket::~KTCPSocket() {
  Close();
}

std::unique_ptr<KStream> KTCPSocket::Clone() const {
  auto copy = std::make_unique<KTCPSocket>(BufferSize());
  CloneSettings(*copy);
  copy->noDelay_ = noDelay_;
  copy->keepAlive_ = keepAlive_;
  copy->reconnect_ = reconnect_;
  copy->blockingConnect_ = blockingConnect_;
  copy->replaceOnAccept_ = replaceOnAccept_;
  copy->keepBusyClient_ = keepBusyClient_;
  copy->idleClientMs_ = idleClientMs_;
  copy->SetEmptyIsLoopback(EmptyIsLoopback());
  copy->receiveBlock_ = receiveBlock_;
  return copy;
}

// Values below 1 become 1, and any bytes still buffered are dropped; Fetch resizes receive_ on its
// next read.
void KTCPSocket::SetReceiveBlock(int bytes) {
  receiveBlock_ = std::max(bytes, 1);
  receive_.clear();
  receiveCount_ = receivePosition_ = 0;
}

uint16_t KTCPSocket::LocalPort() const {
  const int fd = listenFd_ >= 0 ? listenFd_ : fd_;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

uint16_t KTCPSocket::ChosenPort(const KStream* stream, const KString& spec) {
  const auto* tcp = dynamic_cast<const KTCPSocket*>(stream);
  if (!tcp || !tcp->IsListening() || !KPortConfig::ListensOnAnyPort(spec)) return 0;
  return tcp->LocalPort();
}

// Both options are written whether on or off, so every new or accepted socket matches the current
// settings.
void KTCPSocket::ApplyOptions(int fd) const {
  SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, keepAlive_ ? 1 : 0);
  if (keepAlive_) {
    // A timing system that vanishes without a word is noticed within
    // about a quarter of a minute rather than hours.
    SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleS);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalS);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveCount);
  }
  SetOption(fd, IPPROTO_TCP, TCP_NODELAY, noDelay_ ? 1 : 0);
}

bool KTCPSocket::SetSpec(const KString& spec) {
  // A connect text without token 1 (the address) is refused and the port closed. For a listen
  // text, an empty address becomes loopback with EmptyIsLoopback and any address otherwise.
  const int kind = KPortConfig::PortNumber(spec);
  if ((kind != KPortConfig::kKindTCPConnect && kind != KPortConfig::kKindTCPListen) ||
      (kind == KPortConfig::kKindTCPConnect && !KPortConfig::HasToken(spec, 1))) {
    Close();
    return false;
  }
  KString error;
  uint16_t port = 0;
  uint32_t address = 0;
  const uint32_t whenEmpty = kind == KPortConfig::kKindTCPListen && EmptyIsLoopback()
                                 ? KPortConfig::kAddressLoopback
                                 : KPortConfig::kAddressAny;
  if (!KPortConfig::ReadIPPort(spec, port, error, kind == KPortConfig::kKindTCPListen) ||
      !KPortConfig::ResolveIPAddress(spec, whenEmpty, address, error)) {
    Close();
    LogRefused(spec, error);
    return false;
  }
  // A connect is reported as successful even while still in progress. Only a failed listen is
  // logged here, and only when the network was started.
  if (kind == KPortConfig::kKindTCPConnect) return Connect(address, port);
  if (Listen(address, port)) return true;
  if (NetworkAvailable()) LogRefused(spec, KString(u"cannot listen on that address and port"));
  return false;
}

uint32_t KTCPSocket::LocalAddress() const {
  return BoundAddress(listenFd_ >= 0 ? listenFd_ : fd_);
}

void KTCPSocket::Close() {
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  if (waitingFd_ >= 0) ::close(waitingFd_);
  waitingFd_ = -1;
  remoteAddress_ = 0;
  remotePort_ = 0;
  KSocket::Close();
}

void KTCPSocket::CloseSocket() {
  KSocket::CloseSocket();
  state_ = kIdle;
  receiveCount_ = receivePosition_ = 0;
}

// The peer is stored before the first attempt so Poll can retry. With reconnect on, a failed first
// attempt still returns true and leaves the state connecting without a socket, with the next try
// due kReconnectIntervalMs later.
bool KTCPSocket::Connect(uint32_t address, uint16_t port) {
  Close();
  if (!NetworkAvailable()) return false;
  remoteAddress_ = address;
  remotePort_ = port;
  nextConnectMs_ = KPeriodicTask::TickCount() + kReconnectIntervalMs;
  if (StartConnect()) return true;
  if (reconnect_) return true;  // the poll keeps trying
  Close();
  return false;
}

// Uses the base CloseSocket so that state_ becomes connecting rather than idle. A blocking connect
// completes inside connect, with EINTR retried, and only then does the socket turn non-blocking.
// Otherwise EINPROGRESS or EINTR leaves completion to Poll's POLLOUT check. Returns false only
// when no socket could be made or the connect failed at once.
bool KTCPSocket::StartConnect() {
  KSocket::CloseSocket();
  receiveCount_ = receivePosition_ = 0;
  state_ = kConnecting;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ApplyOptions(fd);
  fd_ = fd;
  if (!blockingConnect_) {
    MakeNonBlocking(fd);
    blocking_ = false;
  }
  const sockaddr_in to = MakeAddress(remoteAddress_, remotePort_);
  int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  while (result != 0 && errno == EINTR && blockingConnect_) {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  if (blockingConnect_) {
    MakeNonBlocking(fd);
    blocking_ = false;
  }
  if (result == 0) {
    state_ = kConnected;
    ++generation_;
    return true;
  }
  if (errno == EINPROGRESS || errno == EINTR) return true;
  // Refused at once: no socket until the next attempt.
  KSocket::CloseSocket();
  return false;
}

// The non-blocking listener lets accept4 in Poll return at once, and SO_REUSEADDR allows binding a
// port still in TIME_WAIT. Port 0 makes the system choose, and LocalPort reads it back.
bool KTCPSocket::Listen(uint32_t address, uint16_t port) {
  Close();
  if (!NetworkAvailable()) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  MakeNonBlocking(fd);
  SetOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
  const sockaddr_in at = MakeAddress(address, port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 5) != 0) {
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  return true;
}

// A reconnecting client drops only the descriptor and stays connecting, so Poll retries once
// nextConnectMs_ is due. Anything else goes idle, and a listener immediately hands the port to a
// held newcomer.
void KTCPSocket::Broken() {
  if (reconnect_ && remotePort_ != 0 && listenFd_ < 0) {
    KSocket::CloseSocket();
    receiveCount_ = receivePosition_ = 0;
    state_ = kConnecting;  // without a socket: the next attempt is due
  } else {
    CloseSocket();  // a listener keeps listening for the next client
    if (waitingFd_ >= 0) PromoteWaiting(KPeriodicTask::TickCount(), true);
  }
}

// The old client's unread buffered bytes are discarded by CloseSocket. The generation grows and
// the silence clock starts now.
void KTCPSocket::TakeClient(int fd) {
  CloseSocket();
  fd_ = fd;
  blocking_ = false;
  state_ = kConnected;
  ++generation_;
  lastReceiveMs_ = KPeriodicTask::TickCount();
  ApplyOptions(fd);
}

// Without keep-busy-client, or with no connected client, the newcomer simply becomes the data
// connection. Otherwise it is held, and any newcomer held before it is closed.
void KTCPSocket::AcceptWaiting() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  const bool busy = keepBusyClient_ && fd_ >= 0 && state_ == kConnected;
  if (!busy) {
    TakeClient(fd);
    return;
  }
  // The newest newcomer is the one most likely to be the console coming
  // back; an older one still waiting gives way to it.
  const bool replacedWaiting = waitingFd_ >= 0;
  if (replacedWaiting) ::close(waitingFd_);
  waitingFd_ = fd;
  KString line(u"TCP port ");
  line.AppendInt(LocalPort());
  line.Append(replacedWaiting ? u": a newer client waits in place of the one waiting"
                              : u": a second client waits while the current one is connected");
  KLog::Log(line, KLog::kMessage);
}

// Unless the current client is known to be gone, the handover waits while it has buffered bytes or
// was heard within idleClientMs_. For example, with the default 15000 ms, a client last heard at
// tick 10000 keeps the port until tick 25000.
void KTCPSocket::PromoteWaiting(int64_t nowMs, bool currentGone) {
  if (waitingFd_ < 0) return;
  if (!currentGone) {
    if (fd_ >= 0 && state_ == kConnected &&
        (BufferedBytes() > 0 || nowMs - lastReceiveMs_ < idleClientMs_)) {
      return;
    }
  }
  const int fd = waitingFd_;
  waitingFd_ = -1;
  KString line(u"TCP port ");
  line.AppendInt(LocalPort());
  line.Append(currentGone ? u": the waiting client takes over from the one that closed"
                          : u": the waiting client takes over from the silent one");
  KLog::Log(line, KLog::kMessage);
  TakeClient(fd);
}

bool KTCPSocket::IsOpen() const {
  // Checking the port is what moves a connection along, as on every kind
  // of port that polls; the const interface cannot say so.
  return const_cast<KTCPSocket*>(this)->Poll();
}

bool KTCPSocket::Poll() {
  // One zero-time wait tells whether a client knocks and how the data
  // socket stands.
  pollfd probe[2] = {};
  int count = 0;
  int listenAt = -1;
  int dataAt = -1;
  // The listener is probed only when a newcomer may take the data connection. The data socket is
  // probed for POLLOUT while connecting, and for POLLIN only when nothing is buffered; there,
  // POLLIN serves to spot a closed peer.
  if (listenFd_ >= 0 && (replaceOnAccept_ || fd_ < 0)) {
    probe[count] = pollfd{listenFd_, POLLIN, 0};
    listenAt = count++;
  }
  if (fd_ >= 0 && state_ == kConnecting) {
    probe[count] = pollfd{fd_, POLLOUT, 0};
    dataAt = count++;
  } else if (fd_ >= 0 && state_ == kConnected && BufferedBytes() == 0) {
    probe[count] = pollfd{fd_, POLLIN, 0};
    dataAt = count++;
  }
  if (count > 0) {
    int ready;
    do {
      ready = ::poll(probe, static_cast<nfds_t>(count), 0);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
      for (int i = 0; i < count; ++i) probe[i].revents = 0;
    }
  }
  if (listenAt >= 0 && (probe[listenAt].revents & POLLIN)) {
    const int before = fd_;
    const uint32_t generation = generation_;
    AcceptWaiting();
    // After a new client, the probe result belongs to the old socket. Comparing the generation
    // catches a new socket that reused the same descriptor number.
    if (fd_ != before || generation != generation_) dataAt = -1;  // a fresh client
  }
  // Connecting without a socket means a retry is pending, at most one per kReconnectIntervalMs. It
  // counts as connected only if connect succeeded at once.
  if (state_ == kConnecting && fd_ < 0) {
    if (!reconnect_ || remotePort_ == 0) {
      state_ = kIdle;
      return false;
    }
    const int64_t now = KPeriodicTask::TickCount();
    if (now < nextConnectMs_) return false;
    nextConnectMs_ = now + kReconnectIntervalMs;
    if (!StartConnect()) return false;
    return state_ == kConnected;
  }
  if (fd_ < 0 || state_ == kIdle) return false;
  // A connect in progress ends when the socket turns writable. Both SO_ERROR and getpeername must
  // show success, or the attempt counts as broken.
  if (state_ == kConnecting) {
    if (dataAt < 0 || probe[dataAt].revents == 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 &&
        ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
      state_ = kConnected;
      ++generation_;
      lastReceiveMs_ = KPeriodicTask::TickCount();
    } else {
      Broken();
      return false;
    }
  }
  // A one-byte peek tells data, which stays in place for Fetch, from an orderly close (0) or a
  // hard error.
  if (state_ == kConnected && dataAt >= 0 && probe[dataAt].revents != 0) {
    uint8_t byte = 0;
    const ssize_t peeked = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      Broken();
      // Broken may already have promoted a held client, so the new state is returned.
      return state_ == kConnected;
    }
  }
  // A held newcomer is considered only when the current client showed no input in this poll.
  if (waitingFd_ >= 0 && state_ == kConnected && (dataAt < 0 || probe[dataAt].revents == 0)) {
    PromoteWaiting(KPeriodicTask::TickCount(), false);
  }
  return state_ == kConnected;
}

// Buffered bytes are served first without touching the socket. When the buffer is empty, a request
// of at least one block is read straight into the caller's span, and a shorter one pulls a whole
// block into receive_. For example, with the default 16384-byte block, a 1-byte request may fill
// receive_ with up to 16384 bytes that later calls copy from.
int KTCPSocket::Fetch(std::span<uint8_t> into) {
  const int max = static_cast<int>(into.size());
  gone_ = false;
  if (BufferedBytes() <= 0) {
    if (!Poll()) {
      gone_ = true;
      return 0;
    }
    const bool direct = max >= receiveBlock_;
    receivePosition_ = receiveCount_ = 0;
    if (!direct && receive_.size() != static_cast<size_t>(receiveBlock_)) {
      receive_.assign(static_cast<size_t>(receiveBlock_), 0);
    }
    uint8_t* target = direct ? into.data() : receive_.data();
    const size_t room = direct ? into.size() : receive_.size();
    ssize_t got;
    do {
      got = ::recv(fd_, target, room, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (got <= 0) {
      // The peer closed (an orderly end, nothing to report) or the
      // connection failed; either way the poll starts over.
      const bool failed = got < 0;
      Broken();
      gone_ = true;
      // Only a failed receive throws. An orderly close returns 0 with gone_ set, which
      // ShortReadCode turns into the receive error.
      if (failed) throw KXStream(kErrorReceive, 0);
      return 0;
    }
    lastReceiveMs_ = KPeriodicTask::TickCount();
    if (direct) return static_cast<int>(got);
    receiveCount_ = static_cast<int>(got);
  }
  const int take = std::min(max, BufferedBytes());
  std::memcpy(into.data(), receive_.data() + receivePosition_, static_cast<size_t>(take));
  receivePosition_ += take;
  return take;
}

// Hang-up and error also end the wait, so the next Fetch reports the end rather than the reader
// waiting out the time-out.
bool KTCPSocket::AwaitInput(int timeoutMs) {
  if (state_ != kConnected || fd_ < 0) return false;
  return (Wait(fd_, POLLIN, timeoutMs) & (POLLIN | POLLHUP | POLLERR)) != 0;
}

int32_t KTCPSocket::ShortReadCode() const {
  return gone_ ? kErrorReceive : kErrorReceiveShort;
}

// Mirrors Poll: the listener when it may take a client, and a deadline when a held newcomer could
// replace a silent client. While connecting it uses POLLOUT or the retry time; when connected, an
// immediate wake for buffered bytes, or POLLIN.
void KTCPSocket::AddWaits(KWaitSet& set) const {
  if (listenFd_ >= 0 && (replaceOnAccept_ || fd_ < 0)) set.Add(listenFd_, POLLIN);
  if (waitingFd_ >= 0 && state_ == kConnected) set.DueAt(lastReceiveMs_ + idleClientMs_);
  if (state_ == kConnecting) {
    if (fd_ >= 0) {
      set.Add(fd_, POLLOUT);
    } else if (reconnect_ && remotePort_ != 0) {
      set.DueAt(nextConnectMs_);
    }
    return;
  }
  if (state_ != kConnected || fd_ < 0) return;
  if (BufferedBytes() > 0) {
    set.DueNow();
  } else {
    set.Add(fd_, POLLIN);
  }
}

// Each send polls first, so a closed or unfinished connection fails with the send error before any
// byte goes. A partial send throws with the count that went.
int KTCPSocket::SendNow(const uint8_t* bytes, int count) {
  if (!Poll()) throw KXStream(kErrorSend, 0);
  const int sent = SendSome(bytes, count, WriteTimeout(), nullptr, 0);
  if (sent < 0) throw KXStream(kErrorSend, 0);
  if (sent < count) throw KXStream(kErrorSendShort, sent);
  return sent;
}

// Each time the buffer fills completely it is flushed. For example, with a 100-byte buffer,
// writing 250 bytes sends two flushes of 100 and keeps 50 for the next FlushOutput.
void KTCPSocket::Write(const void* bytes, int count) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  if (!HasWriteBuffer()) {
    SendNow(in, count);
  } else {
    int accepted = 0;
    while (accepted < count) {
      const int take = std::min(count - accepted, BufferSize() - writeCount_);
      std::memcpy(writeBuffer_.data() + writeCount_, in + accepted, static_cast<size_t>(take));
      writeCount_ += take;
      accepted += take;
      if (writeCount_ == BufferSize()) FlushOutput();
    }
  }
  NotifyWrite(bytes, count);
}

void KTCPSocket::FlushOutput() {
  if (!HasWriteBuffer() || writeCount_ == 0) return;
  const int count = writeCount_;
  // What could not go is dropped rather than sent again and again.
  writeCount_ = 0;
  SendNow(writeBuffer_.data(), count);
}
