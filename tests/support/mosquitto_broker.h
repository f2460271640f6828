#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "tests/support/temp_home.h"
#include "tests/support/wait_until.h"

// A real mosquitto on loopback for one test, stopped when this goes. It
// cannot listen on port 0, so it is started on a random high port and again
// on another one when that port is taken. The broker keeps its state in a
// file, so a Restart on the same port brings back sessions and retained
// messages, as a broker restarted by its service manager does.
class MosquittoBroker {
 public:
  struct Options {
    bool allowAnonymous = true;
    // The text of an ACL file; empty for none.
    std::string acl;
  };

  MosquittoBroker() : MosquittoBroker(Options{}) {}
  explicit MosquittoBroker(Options options) : options_(options) {
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 20 && pid_ <= 0; ++attempt) {
      port_ = static_cast<int>(std::uniform_int_distribution<int>(20000, 60000)(random));
      if (Launch()) break;
      // Only a taken port is worth another try.
      if (Log().find("in use") == std::string::npos) break;
    }
    if (pid_ <= 0) port_ = 0;
  }
  ~MosquittoBroker() { Stop(); }
  MosquittoBroker(const MosquittoBroker&) = delete;
  MosquittoBroker& operator=(const MosquittoBroker&) = delete;

  bool Running() const { return pid_ > 0; }
  int Port() const { return port_; }
  std::string Log() const {
    std::ifstream file(home_.File("mosquitto.log"));
    return {std::istreambuf_iterator<char>(file), {}};
  }

  // Ends the broker the way its service manager does (it saves its state).
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // Starts it again on the same port; false when that did not come up.
  bool Restart() {
    Stop();
    // The old listener's port may linger for a moment.
    bool refused = false;
    return WaitUntil(
               [&] {
                 if (Launch()) return true;
                 refused = Log().find("in use") == std::string::npos;
                 return refused;
               },
               std::chrono::seconds(5), std::chrono::milliseconds(100)) &&
           !refused;
  }

 private:
  bool Launch() {
    const std::string config = home_.File("mosquitto.conf");
    std::ofstream(home_.File("mosquitto.log"), std::ios::trunc).close();
    {
      std::ofstream out(config);
      // Started as root it would become the user "mosquitto", who cannot
      // write here.
      const passwd* user = ::getpwuid(::getuid());
      out << "user " << (user ? user->pw_name : "root") << "\n"
          << "listener " << port_ << " 127.0.0.1\n"
          << "allow_anonymous " << (options_.allowAnonymous ? "true" : "false") << "\n"
          << "persistence true\n"
          << "persistence_location " << home_.Path() << "/\n"
          << "log_dest file " << home_.File("mosquitto.log") << "\n"
          << "log_type all\n"
          << "max_queued_messages 100000\n";
      if (!options_.acl.empty()) {
        std::ofstream(home_.File("acl")) << options_.acl;
        out << "acl_file " << home_.File("acl") << "\n";
      }
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Its warnings belong in its log, not in the test's output.
      if (FILE* err = std::fopen(home_.File("mosquitto.stderr").c_str(), "w")) {
        ::dup2(fileno(err), STDERR_FILENO);
      }
      ::execlp("mosquitto", "mosquitto", "-c", config.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid < 0) return false;
    // Up when it accepts a connection; gone when the port was taken.
    bool gone = false;
    WaitUntil(
        [&] {
          int status = 0;
          if (::waitpid(pid, &status, WNOHANG) == pid) return gone = true;
          const std::string log = Log();
          if (log.find("Error") == std::string::npos &&
              log.find("listen socket on port " + std::to_string(port_)) != std::string::npos &&
              Accepts() && ::waitpid(pid, &status, WNOHANG) == 0) {
            pid_ = pid;
          }
          return pid_ == pid;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(20));
    if (gone) return false;
    if (pid_ == pid) return true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
  }

  bool Accepts() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }

  Options options_;
  TempHome home_;
  int port_ = 0;
  pid_t pid_ = -1;
};
