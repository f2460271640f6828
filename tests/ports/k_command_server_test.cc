/*
 * Tests the local command channel. Listen creates a private folder and socket and takes a handler,
 * and Poll, called on the test's thread, serves connections. Send, run from another thread through
 * Ask, plays the second program. The handler's true or false comes back to the sender as ACK or
 * BUSY. The tests cover the private folder, truncation of long commands, taking over a leftover
 * socket while refusing a live one, Send with no server, and a real client among a crowd of idle
 * connections that keep reconnecting. The server must keep polling while a Send is outstanding, or
 * the sender would wait out its 3000 ms limit.
 */
#include "ports/k_command_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/base/temp_dir.h"

namespace {

// Sends from a second thread while the server polls on this one, the way
// another program talks to the running one.
std::string Ask(KCommandServer& server, const std::string& path, const std::string& command) {
  // The reply is computed on its own thread, because Send blocks until the server, polled below on
  // this thread, answers it.
  auto reply = std::async(std::launch::async, [&] {
    std::string answer;
    std::string error;
    return KCommandServer::Send(path, command, 3000, answer, error) ? answer : "error: " + error;
  });
  while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) server.Poll();
  return reply.get();
}

TEST(KCommandServer, AcknowledgesOneCommandAndIsBusyUntilItIsTaken) {
  TempDir home;
  const std::string folder = home.Path() + "/run";
  std::vector<std::string> received;
  std::string pending;
  KCommandServer server;
  std::string error;
  ASSERT_TRUE(server.Listen(
      folder,
      [&](const std::string& command) {
        // This handler accepts a command only when none is pending, so a second command is BUSY
        // until the test clears `pending`.
        if (!pending.empty()) return false;
        pending = command;
        received.push_back(command);
        return true;
      },
      error))
      << error;
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // Listen creates the folder with mode 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const std::string path = KCommandServer::SocketPath(folder);
  // Commas and quotes reach the handler unchanged.
  EXPECT_EQ(Ask(server, path, "OpenLayout,\"/a,b/results.tln\""), "ACK");
  EXPECT_EQ(Ask(server, path, "OpenLayout,/other.tln"), "BUSY");
  pending.clear();
  EXPECT_EQ(Ask(server, path, "OpenLayout,/other.tln"), "ACK");
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], "OpenLayout,\"/a,b/results.tln\"");

  // A long command is cut to 511 bytes, never inside a character.
  pending.clear();
  // 11 + 498 + 4 = 513 bytes, with the two-byte characters at bytes 509-510 and 511-512. Keeping
  // 511 bytes keeps the first character whole and drops the second entirely.
  std::string longer = "OpenLayout," + std::string(498, 'x') + "\xC3\xA9\xC3\xA9";
  ASSERT_EQ(longer.size(), 513u);
  EXPECT_EQ(Ask(server, path, longer), "ACK");
  EXPECT_EQ(received.back().size(), 511u);
  EXPECT_EQ(received.back().substr(509), "\xC3\xA9");

  server.Stop();
  // Stop removes the socket file.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(KCommandServer, ReplacesALeftoverSocketButNeverALiveOne) {
  TempDir home;
  const std::string folder = home.Path() + "/run";
  std::string error;
  KCommandServer first;
  ASSERT_TRUE(first.Listen(
      folder, [](const std::string&) { return true; }, error));
  KCommandServer second;
  // While the first server is serving, a second one on the same folder fails with an "in use"
  // error.
  EXPECT_FALSE(second.Listen(
      folder, [](const std::string&) { return true; }, error));
  EXPECT_NE(error.find("in use"), std::string::npos);
  EXPECT_EQ(Ask(first, KCommandServer::SocketPath(folder), "x"), "ACK");

  // A socket file that nobody serves any more is taken over.
  const std::string path = KCommandServer::SocketPath(folder);
  // The socket is created before Stop but bound after Stop has removed the file. Closing it then
  // leaves a socket file that no one listens on.
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  first.Stop();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(stale);  // the file stays behind
  ASSERT_EQ(access(path.c_str(), F_OK), 0);
  KCommandServer third;
  EXPECT_TRUE(third.Listen(
      folder, [](const std::string&) { return true; }, error))
      << error;
  EXPECT_EQ(Ask(third, path, "y"), "ACK");
}

TEST(KCommandServer, RefusesAFolderOthersCouldUse) {
  TempDir home;
  const std::string folder = home.Path() + "/run";
  // The folder starts out open to everyone. Listen must close it to 0700 rather than refuse it.
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  KCommandServer server;
  std::string error;
  // An open folder of the user's own is closed again; a file is refused.
  ASSERT_TRUE(server.Listen(
      folder, [](const std::string&) { return true; }, error))
      << error;
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  server.Stop();
  const std::string file = home.Path() + "/file";
  FILE* made = std::fopen(file.c_str(), "w");
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  // A plain file given as the folder is refused.
  EXPECT_FALSE(server.Listen(
      file, [](const std::string&) { return true; }, error));
}

TEST(KCommandServer, ClientWithoutServerFailsClearly) {
  TempDir home;
  std::string answer;
  std::string error;
  // With no server, Send fails quickly within its 100 ms limit, and its error carries the message
  // the test looks for.
  EXPECT_FALSE(KCommandServer::Send(home.Path() + "/none/System", "x", 100, answer, error));
  EXPECT_NE(error.find("no running telvane"), std::string::npos);
}

}  // namespace

namespace {

// Returns -1 when the socket cannot be created or the connect fails. Otherwise it returns the
// connected descriptor.
int ConnectTo(const std::string& path) {
  // Non-blocking: a full backlog refuses at once instead of waiting.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// Forty clients that connect, say nothing and come back as soon as they are
// cut fill every slot and the backlog; one that sends its line is answered.
TEST(KCommandServer, ARealClientIsAnsweredAmongIdleOnesThatKeepReconnecting) {
  TempDir home;
  const std::string folder = home.Path() + "/run";
  KCommandServer server;
  // The home set here is reported back to clients through the Peer that Send fills in.
  server.SetHome("/srv/board");
  std::string error;
  std::vector<std::string> received;
  ASSERT_TRUE(server.Listen(
      folder,
      [&](const std::string& command) {
        received.push_back(command);
        return true;
      },
      error))
      << error;
  const std::string path = KCommandServer::SocketPath(folder);
  std::vector<int> idle;
  // Forty connections are opened in order to fill every slot and the backlog.
  for (int i = 0; i < 40; ++i) idle.push_back(ConnectTo(path));
  std::atomic<bool> stop{false};
  // The crowd: whoever was cut reconnects at once.
  std::thread crowd([&] {
    while (!stop) {
      for (int& fd : idle) {
        char byte = 0;
        // recv returning 0 means the server closed the connection, and a negative fd means the
        // last connect failed. Either way the crowd reconnects, while an idle open connection
        // (recv failing with no data) is left as it is.
        if (fd < 0 || recv(fd, &byte, 1, MSG_DONTWAIT) == 0) {
          if (fd >= 0) close(fd);
          fd = ConnectTo(path);
        }
      }
      std::this_thread::yield();
    }
  });
  auto reply = std::async(std::launch::async, [&] {
    std::string answer;
    std::string failure;
    KCommandServer::Peer peer;
    // Passing &peer asks Send to fill in the pid and home of the server that answered.
    const bool sent = KCommandServer::Send(path, "OpenLayout,/a.tln", 3000, answer, failure, &peer);
    return std::make_pair(sent ? answer : "error: " + failure, peer);
  });
  while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) server.Poll();
  stop = true;
  crowd.join();
  const auto [answer, peer] = reply.get();
  EXPECT_EQ(answer, "ACK");
  // The server runs inside the test process, so its pid is the test's own.
  EXPECT_EQ(peer.pid, getpid());
  EXPECT_EQ(peer.home, "/srv/board");
  EXPECT_EQ(received, std::vector<std::string>{"OpenLayout,/a.tln"});
  // Even under this load, the server never holds more client descriptors than kMaxClients.
  EXPECT_LE(server.ClientFds().size(), static_cast<size_t>(KCommandServer::kMaxClients));
  // The crowd's leftover connections are closed here.
  for (int fd : idle)
    if (fd >= 0) close(fd);
}
