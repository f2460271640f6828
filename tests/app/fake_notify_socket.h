#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The service manager's end of NOTIFY_SOCKET: a datagram socket that records
// what the program says, and judges it hung the way systemd does, when a
// whole watchdog interval passes without a ping.
class FakeNotifySocket {
 public:
  using Clock = std::chrono::steady_clock;

  FakeNotifySocket(std::string path, int watchdogMs) : path_(std::move(path)), watchdogMs_(watchdogMs) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (bound_) reader_ = std::thread([this] { Read(); });
  }
  ~FakeNotifySocket() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  FakeNotifySocket(const FakeNotifySocket&) = delete;
  FakeNotifySocket& operator=(const FakeNotifySocket&) = delete;

  bool Bound() const { return bound_; }
  // The environment a service with this watchdog gets.
  std::string WatchdogUsec() const { return std::to_string(watchdogMs_ * 1000); }

  std::vector<std::string> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  int Count(const std::string& message) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count(messages_.begin(), messages_.end(), message));
  }
  // Waits until `message` has come `count` times; false after `capMs`.
  bool WaitFor(const std::string& message, int count, int capMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(capMs), [&] {
      return std::count(messages_.begin(), messages_.end(), message) >= count;
    });
  }
  // Waits until a watchdog interval has passed since the last ping without
  // another one: what systemd takes for a hang. False after `capMs`.
  bool WaitUntilHung(int capMs) {
    const Clock::time_point cap = Clock::now() + std::chrono::milliseconds(capMs);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const Clock::time_point deadline = lastPing_ + std::chrono::milliseconds(watchdogMs_);
      if (pinged_ && Clock::now() >= deadline) return true;
      if (Clock::now() >= cap) return false;
      changed_.wait_until(lock, pinged_ ? std::min(deadline, cap) : cap);
    }
  }
  // The longest time between two pings so far.
  Clock::duration LongestGap() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return longestGap_;
  }

 private:
  void Read() {
    pollfd wanted{fd_, POLLIN, 0};
    while (!stop_) {
      // Wakes now and then only to notice the end of the test.
      if (poll(&wanted, 1, 50) <= 0) continue;
      char buffer[512];
      const ssize_t length = recv(fd_, buffer, sizeof buffer, 0);
      if (length <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      std::string text(buffer, static_cast<size_t>(length));
      if (text == "WATCHDOG=1") {
        const Clock::time_point now = Clock::now();
        if (pinged_) longestGap_ = std::max(longestGap_, now - lastPing_);
        pinged_ = true;
        lastPing_ = now;
      }
      messages_.push_back(std::move(text));
      changed_.notify_all();
    }
  }

  std::string path_;
  int watchdogMs_;
  int fd_ = -1;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
  bool pinged_ = false;
  Clock::time_point lastPing_{};
  Clock::duration longestGap_{};
};
