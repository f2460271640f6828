#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The local endpoint through which other programs ask the running program
// to do something ("OpenLayout,path"): a Unix-domain stream socket in a
// folder only the user can enter. A client sends one command of at most
// 511 bytes ended by LF and reads one line back, "ACK" or "BUSY", followed
// by a line naming the program's home ("home=/path"), which clients that
// read one line never see.
class KCommandServer {
 public:
  static constexpr int kMaxCommandBytes = 511;
  static constexpr int kMaxClients = 16;
  // A client that has not finished its line by then is dropped.
  static constexpr std::chrono::milliseconds kClientTimeout{5000};
  // While every slot is taken and more wait, a client idle this long gives
  // its slot to the next: clients that hold connections without sending
  // cannot keep one that sends its line in time out.
  static constexpr std::chrono::milliseconds kCrowdedTimeout{200};

  // Who answered a request.
  struct Peer {
    int pid = 0;
    std::string home;
  };

  // Takes one command; false answers BUSY.
  using Handler = std::function<bool(const std::string& command)>;

  KCommandServer() = default;
  KCommandServer(const KCommandServer&) = delete;
  KCommandServer& operator=(const KCommandServer&) = delete;
  ~KCommandServer();

  // $XDG_RUNTIME_DIR/Telvane (an absolute XDG_RUNTIME_DIR only), else
  // /tmp/Telvane-<uid>.
  static std::string DefaultFolder();
  static std::string SocketPath(const std::string& folder) { return folder + "/System"; }

  // Makes the folder (mode 0700; an existing one must be a directory of
  // this user with no access for others), removes a socket nobody serves
  // and listens. False with `error` set when it cannot.
  bool Listen(const std::string& folder, Handler handler, std::string& error);
  void Stop();
  // The home named after each answer.
  void SetHome(std::string home) { home_ = std::move(home); }
  bool IsListening() const { return listenFd_ >= 0; }
  // The listening descriptor, for the event loop to wait on; -1 when none.
  int Fd() const { return listenFd_; }
  // The descriptors of clients still sending, for the same reason.
  std::vector<int> ClientFds() const;

  // Accepts waiting clients and reads what they sent, without blocking.
  void Poll();

  // One request as a client: connects, sends `command` and an LF, and
  // returns the answer line without its LF; false with `error` set when no
  // server answers within `timeoutMs`.
  static bool Send(const std::string& socketPath, const std::string& command, int timeoutMs,
                   std::string& answer, std::string& error, Peer* peer = nullptr);

 private:
  struct Client {
    int fd = -1;
    std::string line;
    bool overflow = false;
    std::chrono::steady_clock::time_point since;
  };
  void Finish(Client& client);
  // Closes the client that has waited longest without sending anything, if
  // it has waited kCrowdedTimeout; false when none has.
  bool DropIdlest(std::chrono::steady_clock::time_point now);

  int listenFd_ = -1;
  std::string path_;
  Handler handler_;
  std::string home_;
  std::vector<Client> clients_;
};
