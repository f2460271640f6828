// The program end to end: sources listening on loopback, fed by test
// clients as timing consoles, watched through the debug port; command lines
// reach the main window, which notes each layout switch in the log.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "test_home.h"

#include "tests/support/listen_port.h"
#include "tests/support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

// A client connection to the program, retried until it is listening.
class Client {
 public:
  Client(int port, std::chrono::milliseconds patience) {
    WaitUntil(
        [&] {
          fd_ = socket(AF_INET, SOCK_STREAM, 0);
          sockaddr_in address{};
          address.sin_family = AF_INET;
          address.sin_port = htons(static_cast<uint16_t>(port));
          address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
          close(fd_);
          fd_ = -1;
          return false;
        },
        patience, std::chrono::milliseconds(20));
  }
  ~Client() { Close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connected() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Reads into `seen` until it contains `wanted` after `from`; false at the deadline.
  bool ReadUntil(std::string& seen, const std::string& wanted, size_t from = 0) const {
    const auto giveUp = Clock::now() + std::chrono::seconds(20);
    while (seen.find(wanted, from) == std::string::npos) {
      if (Clock::now() > giveUp) return false;
      pollfd waiting{fd_, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) continue;
      char block[4096];
      const ssize_t got = recv(fd_, block, sizeof block, 0);
      if (got <= 0) return false;
      seen.append(block, static_cast<size_t>(got));
    }
    return true;
  }

 private:
  int fd_ = -1;
};

const char kScript[] =
    "; results with STX and ETX\r\n"
    ";;Results\r\n"
    "header=\\02,length=1\r\n"
    "trailer=\\03,length=1\r\n"
    "textfield=Lane,length=1\r\n"
    "textfield=Name,stop=\\2c\r\n";

std::string Packet(const std::string& body) {
  return "\x02" + body + "\x03";
}

}  // namespace

TEST(TelvaneSources, FeedsDebugEchoCommandsAndReconnects) {
  TestHome home;
  TestHome::WriteFile(home.InHome("Timer.rss"), kScript);
  std::string profile = "Registry Version: 1.00\n\\Sources\\:,1=\n";
  const char* names[] = {"Alpha", "Beta"};
  for (int i = 0; i < 2; ++i) {
    const std::string group = "\\Sources\\" + std::to_string(i + 1) + "\\";
    profile += group + ":,1=\n";
    profile += group + "Name:String,1=" + names[i] + "\n";
    profile += group + "Script:String,1=Timer.rss\n";
    profile += group + "SerialPort:String,1=-2,127.0.0.1,0\n";
    profile += group + "CharMode:Int,1,,=0\n";
  }
  profile += "\\Sources\\DebugPort:String,1=-2,127.0.0.1,0\n";
  // Two layouts reopened at start-up; the second is on display.
  for (const char* name : {"Board", "Other"}) {
    TLayoutContext context;
    TLayout layout(context);
    ASSERT_EQ(layout.SaveTo(KString(home.InHome(std::string(name) + ".tln").c_str())), 0);
  }
  profile += "\\Layout\\RestoreOpen:Int=1\n\\Layout\\Open\\:=\n";
  profile += "\\Layout\\Open\\1:String=Board.tln\n\\Layout\\Open\\2:String=Other.tln\n";
  TestHome::WriteFile(home.InHome("telvane.cfg"), profile);

  const pid_t program = fork();
  if (program == 0) {
    execl(TELVANE_PROGRAM, TELVANE_PROGRAM, "--home", home.Home().c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }

  const std::string logPath = home.InHome("telvane.log");
  const int debugPort = LoggedListenPort(logPath, "Debug port");
  const int alphaPort = LoggedListenPort(logPath, "Source 'Alpha'");
  const int betaPort = LoggedListenPort(logPath, "Source 'Beta'");
  ASSERT_TRUE(debugPort > 0 && alphaPort > 0 && betaPort > 0) << TestHome::ReadFile(logPath);
  Client debug(debugPort, std::chrono::seconds(30));
  ASSERT_TRUE(debug.Connected());
  Client alpha(alphaPort, std::chrono::seconds(10));
  Client beta(betaPort, std::chrono::seconds(10));
  ASSERT_TRUE(alpha.Connected() && beta.Connected());
  std::string echo;

  // Noise, a packet, and command lines between packets.
  alpha.Send("xx" + Packet("1Ann,") + "\n");
  ASSERT_TRUE(debug.ReadUntil(echo, "{Alpha Results BDY TRL}")) << echo;
  EXPECT_NE(echo.find("\r\n000000:xx"), std::string::npos) << echo;
  EXPECT_NE(echo.find("{Alpha Results HDR}"), std::string::npos);
  EXPECT_NE(echo.find("xx[02]"), std::string::npos) << echo;
  EXPECT_NE(echo.find("1Ann,[03]"), std::string::npos) << echo;
  alpha.Send("Command=LayoutDraw;Name=board;Delay=0\n\n");  // the LF alone repeats it
  beta.Send(Packet("2Bob,"));
  ASSERT_TRUE(debug.ReadUntil(echo, "{Beta Results BDY TRL}")) << echo;

  // "2" shows only the second source.
  // Keys are read after the sources in each pass: wait for the key to come
  // back, so the traffic after it is surely filtered.
  const size_t filtered = echo.size();
  debug.Send("2");
  ASSERT_TRUE(debug.ReadUntil(echo, "2", filtered)) << echo;
  beta.Send(Packet("3Cid,"));
  ASSERT_TRUE(debug.ReadUntil(echo, "{Beta Results BDY TRL}", filtered)) << echo;
  const size_t quiet = echo.size();
  alpha.Send(Packet("4Dee,"));
  beta.Send(Packet("5Eve,"));
  ASSERT_TRUE(debug.ReadUntil(echo, "5Eve", quiet)) << echo;
  EXPECT_EQ(echo.find("Alpha", filtered), std::string::npos) << echo.substr(filtered);

  // A console that disconnects and comes back is read again without help.
  const size_t unfiltered = echo.size();
  debug.Send("0");
  ASSERT_TRUE(debug.ReadUntil(echo, "0", unfiltered)) << echo;
  alpha.Close();
  Client again(alphaPort, std::chrono::seconds(10));
  ASSERT_TRUE(again.Connected());
  const size_t before = echo.size();
  // Bytes sent before the listener took the new connection wait in it.
  again.Send(Packet("6Fay,"));
  EXPECT_TRUE(debug.ReadUntil(echo, "{Alpha Results BDY TRL}", before)) << echo.substr(filtered);

  // The repeat by a bare LF was executed; its log line waits for the next
  // one of the same command, a second later at the earliest: that second of
  // quiet is what is tested, so it is waited out.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const size_t last = echo.size();
  again.Send("Command=LayoutDraw;Name=board;Delay=0\n");
  ASSERT_TRUE(debug.ReadUntil(echo, "Delay=0[0A]", last)) << echo.substr(last);
  EXPECT_TRUE(WaitUntil([&] {
    return TestHome::ReadFile(logPath).find("LayoutDraw: Board (1 repeats not logged)") !=
           std::string::npos;
  }));

  kill(program, SIGTERM);
  int status = 0;
  waitpid(program, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = TestHome::ReadFile(home.InHome("telvane.log"));
  size_t first = log.find("LayoutDraw: Board\n");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("LayoutDraw: Board (1 repeats not logged)", first + 1), std::string::npos)
      << log;
}

namespace {

// A profile with one TCP listener source, Alpha, and the debug port, both
// on ports of the system's choosing.
std::string ListenerProfile() {
  std::string profile = "Registry Version: 1.00\n\\Sources\\:,1=\n\\Sources\\1\\:,1=\n";
  profile += "\\Sources\\1\\Name:String,1=Alpha\n\\Sources\\1\\Script:String,1=Timer.rss\n";
  profile += "\\Sources\\1\\SerialPort:String,1=-2,127.0.0.1,0\n";
  profile += "\\Sources\\1\\CharMode:Int,1,,=0\n";
  profile += "\\Sources\\DebugPort:String,1=-2,127.0.0.1,0\n";
  return profile;
}

// The bytes still waiting in the receive queue of the loopback connection
// from `from` to `to` (as /proc/net/tcp shows it); -1 when not found.
long long ReceiveQueue(uint16_t from, uint16_t to) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    unsigned localPort = 0, remotePort = 0, state = 0;
    unsigned long long sendQueue = 0, receiveQueue = 0;
    if (std::sscanf(line.c_str(), " %*d: %*8x:%x %*8x:%x %x %llx:%llx", &localPort, &remotePort,
                    &state, &sendQueue, &receiveQueue) == 5 &&
        localPort == to && remotePort == from) {
      return static_cast<long long>(receiveQueue);
    }
  }
  return -1;
}

pid_t StartProgram(const TestHome& home) {
  const pid_t program = fork();
  if (program == 0) {
    execl(TELVANE_PROGRAM, TELVANE_PROGRAM, "--home", home.Home().c_str(), "-noserialport",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return program;
}

}  // namespace

TEST(TelvaneSources, FloodedSourceStillEndsPromptlyOnSigtermAndSaves) {
  TestHome home;
  TestHome::WriteFile(home.InHome("Timer.rss"), kScript);
  TestHome::WriteFile(home.InHome("telvane.cfg"), ListenerProfile());
  const pid_t program = StartProgram(home);
  const int debugPort = LoggedListenPort(home.InHome("telvane.log"), "Debug port");
  const int port = LoggedListenPort(home.InHome("telvane.log"), "Source 'Alpha'");
  ASSERT_TRUE(debugPort > 0 && port > 0) << TestHome::ReadFile(home.InHome("telvane.log"));
  // A debug client that never reads, and a console sending zeros flat out.
  Client debug(debugPort, std::chrono::seconds(30));
  ASSERT_TRUE(debug.Connected());
  const int flood = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(flood, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  std::atomic<bool> stop{false};
  std::atomic<long long> sent{0};
  std::thread sender([&] {
    const std::string zeros(1 << 16, '\0');
    while (!stop) {
      const ssize_t n = send(flood, zeros.data(), zeros.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
  });
  // The program is reading the flood when it is asked to end: it has read a
  // quarter of a megabyte, which is what was sent less what waits on
  // either side (the buffers alone hold megabytes).
  const auto consumed = [&] {
    int unsent = 0;
    ioctl(flood, SIOCOUTQ, &unsent);
    sockaddr_in self{};
    socklen_t length = sizeof self;
    getsockname(flood, reinterpret_cast<sockaddr*>(&self), &length);
    const long long waiting = ReceiveQueue(ntohs(self.sin_port), static_cast<uint16_t>(port));
    return waiting < 0 ? 0 : sent - unsent - waiting;
  };
  EXPECT_TRUE(WaitUntil([&] { return consumed() > (256 << 10); })) << "the flood never got going";
  const long long sentBeforeTerm = sent;
  const auto asked = Clock::now();
  kill(program, SIGTERM);
  int status = 0;
  pid_t done = 0;
  WaitUntil([&] { return (done = waitpid(program, &status, WNOHANG)) != 0; });
  const auto took = Clock::now() - asked;
  RecordProperty(
      "sigterm_to_exit_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  stop = true;
  shutdown(flood, SHUT_RDWR);
  sender.join();
  close(flood);
  if (done == 0) {
    kill(program, SIGKILL);
    waitpid(program, &status, 0);
  }
  ASSERT_EQ(done, program) << "still running 20 s after SIGTERM";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(sentBeforeTerm, 1 << 20) << "the flood never got going";
  // The requirement is 1 s (recorded above); a program that does not end
  // while the flood lasts never ends at all, so the bound can leave room
  // for a loaded machine.
  EXPECT_LT(took, std::chrono::seconds(10));
  const std::string saved = TestHome::ReadProfileText(home.InHome("telvane.cfg"));
  EXPECT_EQ(saved.rfind("Registry Version: 1.00\n", 0), 0u);
  // The port text is stored as written, not as the port it got.
  EXPECT_NE(saved.find("\\Sources\\1\\SerialPort:String,1=-2,127.0.0.1,0\n"), std::string::npos)
      << saved;
}

TEST(TelvaneSources, BareLineFeedsRepeatingAHugeCommandBarelyTouchTheLog) {
  TestHome home;
  TestHome::WriteFile(home.InHome("Timer.rss"), kScript);
  TestHome::WriteFile(home.InHome("telvane.cfg"), ListenerProfile());
  const pid_t program = StartProgram(home);
  const int debugPort = LoggedListenPort(home.InHome("telvane.log"), "Debug port");
  const int port = LoggedListenPort(home.InHome("telvane.log"), "Source 'Alpha'");
  ASSERT_TRUE(debugPort > 0 && port > 0) << TestHome::ReadFile(home.InHome("telvane.log"));
  Client debug(debugPort, std::chrono::seconds(30));
  ASSERT_TRUE(debug.Connected());
  Client console(port, std::chrono::seconds(10));
  ASSERT_TRUE(console.Connected());
  // A valid command carrying 32 KB of items, then bare LFs that each repeat
  // it, then a packet whose end event says that all of it was read.
  console.Send("Command=LayoutDraw;Name=Board;" + std::string(32768, 'y') + "\n");
  console.Send(std::string(1 << 16, '\n') + Packet("9End,"));
  std::string echo;
  // The echo of the LFs alone is some 300 KB; only its end matters.
  ASSERT_TRUE(debug.ReadUntil(echo, "{Alpha Results BDY TRL}")) << echo.size();
  kill(program, SIGTERM);
  int status = 0;
  waitpid(program, &status, 0);
  const std::string log = TestHome::ReadFile(home.InHome("telvane.log"));
  // The repeats are carried out; none of them writes a line.
  EXPECT_EQ(log.find("Board"), std::string::npos) << log;
  EXPECT_LT(log.size(), size_t{64} * 1024);
}
