/*
 * Drives a COM port through a shared per-device record that several KSerialPort objects may hold
 * at once, each with its own access bits. Reads pull blocks from the non-blocking device into a
 * small buffer that Fetch hands out. Writes collect in output_ and reach the device on a flush.
 * While a refresh task runs, the main thread does not write: FlushOutput raises handOver_, and
 * RefreshTick copies the block into refreshBuffer_ and re-sends it each period. IsWritePending,
 * AwaitWriteRoom and AddWaits all branch on whether that task is running.
 */
#include "ports/k_serial_port.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/k_wait_set.h"
#include "base/k_x.h"
#include "ports/k_port_config.h"
#include "ports/k_serial_line.h"
#include "ports/k_serial_port_info.h"

namespace {

constexpr size_t kRefreshStackBytes = 64 * 1024;

void SleepOneMs() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// Input size is raised to at least 16 and a negative output size becomes 0. The refresh task calls
// RefreshTick on its own thread.
KSerialPort::KSerialPort(int access, int inputSize, int outputSize)
    : access_(access),
      inputSize_(std::max(inputSize, kMinInputSize)),
      output_(static_cast<size_t>(std::max(outputSize, 0))),
      refresh_([this](int64_t) { RefreshTick(); }) {}

KSerialPort::~KSerialPort() {
  Close();
}

std::unique_ptr<KStream> KSerialPort::Clone() const {
  auto copy = std::make_unique<KSerialPort>(access_, inputSize_, OutputSize());
  CloneSettings(*copy);
  return copy;
}

bool KSerialPort::IsOpen() const {
  return info_ != nullptr && info_->CheckAlive();
}

bool KSerialPort::SetSpec(const KString& spec) {
  if (!OpenPort(KPortConfig::PortNumber(spec))) return false;
  // A port whose line cannot be set is not usable, so it does not stay open.
  if (!SetLine(KPortConfig::Baud(spec), KPortConfig::DataBits(spec), KPortConfig::Parity(spec),
               KPortConfig::StopBits(spec)) ||
      !SetRefreshPeriod(KPortConfig::RefreshMs(spec))) {
    Close();
    return false;
  }
  return true;
}

bool KSerialPort::OpenPort(int number) {
  if (info_ && info_->Number() == number) return true;
  if (info_) Close();
  KSerialPortInfo* info = KSerialPortInfo::Find(number);
  if (!info || (info->usageMask_ & access_) != 0) return false;
  // The device is opened only by its first user, so a reader and a writer with different access
  // bits share one descriptor. Overlapping access bits are refused above.
  if (info->fd_ < 0 && !info->OpenDevice()) return false;
  info_ = info;
  info->usageMask_ |= access_;
  if (CanWrite()) info->writer_ = this;
  readCount_ = readPosition_ = 0;
  outputCount_ = 0;
  handOver_.store(false);
  // The kernel's input queue has a fixed size; inputSize_ has nothing to set.
  return true;
}

int KSerialPort::PortNumber() const {
  return info_ ? info_->Number() : 0;
}

void KSerialPort::Close() {
  refresh_.Stop();
  handOver_.store(false);
  if (info_) {
    info_->usageMask_ &= ~access_;
    if (info_->writer_ == this) info_->writer_ = nullptr;
    // The device closes only when the last user's bits are cleared. The refresh task was stopped
    // first, so it cannot write through info_ afterwards.
    if (info_->usageMask_ == 0) info_->CloseDevice();
    info_ = nullptr;
  }
  readCount_ = readPosition_ = 0;
  outputCount_ = 0;
  refreshCount_ = 0;
  KStream::Close();
}

bool KSerialPort::SetLine(int baud, int dataBitsCode, int parityCode, int stopBitsCode) {
  if (!info_ || info_->fd_ < 0) return false;
  if (!KSerialLine::Configure(info_->fd_, baud, KPortConfig::DataBitsOfCode(dataBitsCode),
                              parityCode, stopBitsCode)) {
    return false;
  }
  // The line settings are recorded on the shared record, so every user of the device sees them.
  info_->line_ = {true, baud, dataBitsCode, parityCode, stopBitsCode};
  // The lines nobody drives are held on; a pseudo-terminal has none.
  if (!(info_->usageMask_ & kAccessDTR)) {
    KSerialLine::SetModemLine(info_->fd_, KSerialLine::DTRBit(), true);
  }
  if (!(info_->usageMask_ & kAccessRTS)) {
    KSerialLine::SetModemLine(info_->fd_, KSerialLine::RTSBit(), true);
  }
  return true;
}

bool KSerialPort::SetDTR(bool on) {
  if (!(access_ & kAccessDTR) || !info_ || info_->fd_ < 0) return false;
  if (!KSerialLine::SetModemLine(info_->fd_, KSerialLine::DTRBit(), on)) return false;
  info_->dtrOn_ = on ? 1 : 0;
  return true;
}

bool KSerialPort::SetRTS(bool on) {
  if (!(access_ & kAccessRTS) || !info_ || info_->fd_ < 0) return false;
  if (!KSerialLine::SetModemLine(info_->fd_, KSerialLine::RTSBit(), on)) return false;
  info_->rtsOn_ = on ? 1 : 0;
  return true;
}

bool KSerialPort::SetDTRRTS(bool dtr, bool rts) {
  if (!info_ || info_->fd_ < 0) return false;
  bool ok = true;
  // Only lines whose recorded state differs are touched. Both are attempted even if the first
  // fails, and the result is false if either failed.
  if ((access_ & kAccessDTR) && info_->dtrOn_ != (dtr ? 1 : 0)) ok = SetDTR(dtr) && ok;
  if ((access_ & kAccessRTS) && info_->rtsOn_ != (rts ? 1 : 0)) ok = SetRTS(rts) && ok;
  return ok;
}

bool KSerialPort::GetCTS() const {
  int bits = 0;
  return info_ && info_->fd_ >= 0 && KSerialLine::GetModemLines(info_->fd_, bits) &&
         (bits & KSerialLine::CTSBit()) != 0;
}

bool KSerialPort::GetDSR() const {
  int bits = 0;
  return info_ && info_->fd_ >= 0 && KSerialLine::GetModemLines(info_->fd_, bits) &&
         (bits & KSerialLine::DSRBit()) != 0;
}

bool KSerialPort::Readable() const {
  return CanRead() && info_ && info_->fd_ >= 0;
}

int KSerialPort::ReadDevice(uint8_t* into, int count) {
  ssize_t got;
  do {
    got = ::read(info_->fd_, into, static_cast<size_t>(count));
  } while (got < 0 && errno == EINTR);
  if (got > 0) return static_cast<int>(got);
  if (got < 0 && errno == EAGAIN) return 0;
  // End of file on a terminal is a hang-up.
  info_->MarkLost();
  return -1;
}

bool KSerialPort::FillReadBuffer() {
  if (!Readable()) return false;
  if (readPosition_ < readCount_) return true;
  readCount_ = readPosition_ = 0;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const int got = ReadDevice(readBuffer_, kReadBlock);
    if (got < 0) return false;
    if (got > 0) {
      readCount_ = got;
      return true;
    }
    const int timeoutMs = ReadTimeout();
    // A time-out of 0 or less tries the device exactly once. Otherwise the device is polled every
    // millisecond until bytes arrive or the time-out passes.
    if (timeoutMs <= 0 ||
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs)) {
      return false;
    }
    SleepOneMs();
  }
}

int KSerialPort::Fetch(std::span<uint8_t> into) {
  unreadable_ = !Readable();
  if (unreadable_) return 0;
  const int max = static_cast<int>(into.size());
  if (readPosition_ >= readCount_) {
    readCount_ = readPosition_ = 0;
    // Requests of a block or more read straight into the caller's buffer, bypassing readBuffer_.
    // Smaller ones read a block and hand out part of it: asking for 10 when 50 arrive returns 10
    // and keeps 40 for the next call. A device failure counts as 0 bytes.
    if (max >= kReadBlock) return std::max(ReadDevice(into.data(), max), 0);
    readCount_ = std::max(ReadDevice(readBuffer_, kReadBlock), 0);
  }
  const int take = std::min(max, readCount_ - readPosition_);
  std::memcpy(into.data(), readBuffer_ + readPosition_, static_cast<size_t>(take));
  readPosition_ += take;
  return take;
}

int32_t KSerialPort::ShortReadCode() const {
  return unreadable_ ? kErrorReceive : kErrorReceiveTimeout;
}

void KSerialPort::AddWaits(KWaitSet& set) const {
  if (!info_) return;
  if (info_->fd_ < 0) {
    // With the device closed there is nothing to poll, only the time when it is next looked for.
    if (const int64_t due = info_->RecoverDueMs(); due > 0) set.DueAt(due);
    return;
  }
  short events = CanRead() ? POLLIN : 0;
  // Output the device did not take at once goes on when it has room.
  if (CanWrite() && !IsRefreshRunning() && info_->WritePending()) events |= POLLOUT;
  // Bytes already buffered must be handed out without waiting on the descriptor.
  if (readPosition_ < readCount_) set.DueNow();
  set.Add(info_->fd_, events);
}

void KSerialPort::PurgeInput() {
  readCount_ = readPosition_ = 0;
  if (info_ && info_->fd_ >= 0) ::tcflush(info_->fd_, TCIFLUSH);
}

void KSerialPort::AwaitWriteRoom(int accepted) {
  if (!IsWritePending()) return;
  const int timeoutMs = WriteTimeout();
  // Bounded by the time-out, so a device that never drains cannot hold the
  // main thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // A write time-out of 0 or less skips the wait, so a pending write throws at once. The exception
  // carries how many bytes were already accepted.
  while (timeoutMs > 0 && std::chrono::steady_clock::now() < deadline) {
    SleepOneMs();
    if (!IsWritePending()) return;
  }
  throw KXStream(kErrorTransmitBusy, accepted);
}

void KSerialPort::Write(const void* bytes, int count) {
  if (!CanWrite() || !info_ || info_->fd_ < 0) throw KXStream(kErrorTransmit, 0);
  const auto* in = static_cast<const uint8_t*>(bytes);
  if (output_.empty()) {
    AwaitWriteRoom(0);
    RawWrite(in, count);
    NotifyWrite(bytes, count);
    return;
  }
  int accepted = 0;
  while (accepted < count) {
    AwaitWriteRoom(accepted);
    // Fills the buffer chunk by chunk and flushes each full one. With 2048 bytes of buffer and
    // 5000 to write from empty, two full blocks are flushed and 904 bytes wait for FlushOutput.
    const int take = std::min(count - accepted, OutputSize() - outputCount_);
    std::memcpy(output_.data() + outputCount_, in + accepted, static_cast<size_t>(take));
    outputCount_ += take;
    accepted += take;
    if (outputCount_ == OutputSize()) FlushOutput();
  }
  NotifyWrite(bytes, count);
}

void KSerialPort::FlushOutput() {
  // A block already handed over belongs to the refresh thread until it took it.
  if (!CanWrite() || !info_ || handOver_.load(std::memory_order_acquire)) return;
  if (outputCount_ == 0) return;
  // With no refresh task, or on its own thread, the bytes go to the device here. Otherwise they
  // stay in output_ for RefreshTick to take.
  if (!IsRefreshRunning() || OnRefreshThread()) {
    const int count = outputCount_;
    outputCount_ = 0;
    RawWrite(output_.data(), count);
  } else {
    handOver_.store(true, std::memory_order_release);
  }
}

bool KSerialPort::IsWritePending() {
  // From the main thread while refreshing, pending means a handed-over block not yet taken.
  // AwaitWriteRoom therefore waits for the hand-over to clear before Write refills output_.
  if (IsRefreshRunning() && !OnRefreshThread()) return handOver_.load(std::memory_order_acquire);
  return info_ && info_->PumpWrite();
}

void KSerialPort::RawWrite(const uint8_t* bytes, int count) {
  if (!info_ || !info_->StartWrite(bytes, count)) throw KXStream(kErrorTransmit, 0);
}

void KSerialPort::RefreshTick() {
  try {
    if (handOver_.load(std::memory_order_acquire)) {
      // refreshBuffer_ was sized in SetRefreshPeriod to at least output_. The release store below
      // publishes outputCount_ = 0 to the main thread's acquire load.
      std::copy(output_.begin(), output_.begin() + outputCount_, refreshBuffer_.begin());
      refreshCount_ = outputCount_;
      outputCount_ = 0;
      handOver_.store(false, std::memory_order_release);
    }
    // Re-sends the last taken block whenever the device has finished the previous write, so the
    // same bytes go out every period until a new block is handed over.
    if (!IsWritePending() && refreshCount_ > 0) RawWrite(refreshBuffer_.data(), refreshCount_);
  } catch (const KX&) {
    // The next tick tries again; nobody on this thread could be told.
  }
}

bool KSerialPort::SetRefreshPeriod(int periodMs) {
  refresh_.Stop();
  // A block handed over but not taken is the main thread's again.
  handOver_.store(false);
  if (periodMs <= 0) return true;
  if (!info_ || info_->fd_ < 0) return false;
  if (refreshBuffer_.size() < output_.size()) refreshBuffer_.resize(output_.size());
  // The task is expected to start paused and is then resumed. Any other start state counts as
  // failure.
  if (refresh_.Start(periodMs, KThread::kPriorityAboveNormal, kRefreshStackBytes) !=
      KThread::kPaused) {
    return false;
  }
  return refresh_.Resume();
}
