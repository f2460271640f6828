// The program end to end under input an attacker or a careless setting
// sends: pictures named by the feed that would block or leave their folder,
// a layout that is a FIFO, a screen count no window can hold. It must keep
// answering and drawing, and end on SIGTERM with its profile saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "ports/k_command_server.h"
#include "test_home.h"
#include "tests/ports/loopback.h"
#include "tests/support/listen_port.h"
#include "tests/support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
const std::string kDemo = std::string(TELVANE_TEST_DATA) + "/../../assets/demo/";

std::string Page(const std::vector<std::string>& commands) {
  std::string page = "\x02V";
  for (const std::string& command : commands) page += "\x12" + command + "\x14";
  return page + "\x04\x03";
}

pid_t Start(const TestHome& home) {
  const std::string snapshot = home.InHome("display.png") + ",100";
  const pid_t child = fork();
  if (child == 0) {
    execl(TELVANE_PROGRAM, TELVANE_PROGRAM, "--home", home.Home().c_str(), "-noserialport",
          "--snapshot", snapshot.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// Waits for the program to end; -1 when it is still running at the deadline
// (then it is killed).
int EndsWithin(pid_t child, std::chrono::seconds limit) {
  int status = 0;
  if (WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, limit))
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return -1;
}

bool WaitFor(const std::function<bool()>& done,
             std::chrono::seconds limit = std::chrono::seconds(30)) {
  return WaitUntil(done, limit, std::chrono::milliseconds(20));
}

std::string Ask(const TestHome& home, const std::string& command) {
  std::string answer;
  std::string error;
  if (!KCommandServer::Send(KCommandServer::SocketPath(home.RuntimeFolder()), command, 5000, answer,
                            error))
    return "error: " + error;
  return answer;
}

}  // namespace

TEST(TelvaneHostileInput, FeedPicturesAndAFifoLayoutLeaveTheProgramAnsweringAndDrawing) {
  TestHome home;
  for (const char* name : {"Chronvale.rss", "Board.tln", "demo-wave.gif"})
    fs::copy_file(kDemo + name, home.InHome(name));
  ASSERT_EQ(mkfifo(home.InHome("trap.gif").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(home.InHome("trap.tln").c_str(), 0600), 0);
  // What a save killed in an earlier run left behind.
  TestHome::WriteFile(home.InHome("telvane.cfg.tvsave-Ab12Cd"), "half a profile");
  std::string profile = "Registry Version: 1.00\n\\Sources\\:,1=\n\\Sources\\1\\:,1=\n";
  profile += "\\Sources\\1\\Name:String,1=Pool\n\\Sources\\1\\Script:String,1=Chronvale.rss\n";
  profile += "\\Sources\\1\\SerialPort:String,1=-2,127.0.0.1,0\n";
  profile += "\\Sources\\1\\CharMode:Int,1,,=0\n";
  profile +=
      "\\Layout\\RestoreOpen:Int=1\n\\Layout\\Open\\:=\n\\Layout\\Open\\1:String=Board.tln\n";
  TestHome::WriteFile(home.InHome("telvane.cfg"), profile);

  const pid_t program = Start(home);
  const int port = LoggedListenPort(home.InHome("telvane.log"), "Source 'Pool'");
  int console = -1;
  ASSERT_TRUE(
      WaitFor([&] { return (console = Loopback::Connect(static_cast<uint16_t>(port))) >= 0; }));
  EXPECT_FALSE(fs::exists(home.InHome("telvane.cfg.tvsave-Ab12Cd")));

  const std::string pages =
      Page({"LayoutSetup=4,4", "ImageSetup=2,2,0,0", "ImageDraw=/dev/ptmx", "LayoutFlush"}) +
      Page({"ImageDraw=trap.gif", "LayoutFlush"}) +
      Page({"ImageDraw=../../etc/passwd", "LayoutFlush"});
  ASSERT_TRUE(Loopback::SendAll(console, pages));
  const std::string log = home.InHome("telvane.log");
  ASSERT_TRUE(WaitFor([&] {
    const std::string text = TestHome::ReadFile(log);
    return text.find("\"../../etc/passwd\" from a feed refused") != std::string::npos &&
           text.find(home.InHome("trap.gif") + "\" refused: not a regular file") !=
               std::string::npos &&
           text.find("\"/dev/ptmx\" from a feed refused") != std::string::npos;
  })) << TestHome::ReadFile(log);

  // A remote caller names a FIFO as a layout: the error goes to the log.
  EXPECT_EQ(Ask(home, "OpenLayout,\"" + home.InHome("trap.tln") + "\""), "ACK");
  ASSERT_TRUE(WaitFor([&] {
    return TestHome::ReadFile(log).find(home.InHome("trap.tln") +
                                        ": Error opening a file (3002).") != std::string::npos;
  })) << TestHome::ReadFile(log);
  // Still answering, and still drawing what the feed sends.
  EXPECT_EQ(Ask(home, "OpenLayout,\"" + home.InHome("Board.tln") + "\""), "ACK");
  // The snapshot is rewritten whole every 100 ms; what it shows must change.
  const QImage before(QString::fromStdString(home.InHome("display.png")));
  ASSERT_FALSE(before.isNull());
  ASSERT_TRUE(Loopback::SendAll(console, Page({"LayoutBackColor=200,0,0", "TextSetup=4,1,0,3",
                                               "TextDraw=ALIVE", "LayoutFlush"})));
  EXPECT_TRUE(WaitFor([&] {
    const QImage now(QString::fromStdString(home.InHome("display.png")));
    return !now.isNull() && now != before;
  }));
  close(console);

  fs::remove(home.InHome("telvane.cfg"));
  kill(program, SIGTERM);
  EXPECT_EQ(EndsWithin(program, std::chrono::seconds(20)), 0);
  EXPECT_TRUE(fs::exists(home.InHome("telvane.cfg")));
}

TEST(TelvaneHostileInput, AScreenCountNoWindowCanHoldDrawsAndSigtermEndsIt) {
  TestHome home;
  TestHome::WriteFile(home.InHome("telvane.cfg"),
                      "Registry Version: 1.00\n\\Display\\Screens:Int=2147483647\n");
  const pid_t program = Start(home);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(home.InHome("display.png")); }));
  fs::remove(home.InHome("telvane.cfg"));
  kill(program, SIGTERM);
  EXPECT_EQ(EndsWithin(program, std::chrono::seconds(20)), 0);
  EXPECT_NE(TestHome::ReadProfileText(home.InHome("telvane.cfg")).find("Screens:Int"),
            std::string::npos);
}
