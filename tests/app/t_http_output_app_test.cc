/*
 * Runs the HTTP output end to end inside a live application. The profile turns the server on with
 * a token and opens two demo layouts. A client thread then asks for the display state, the board
 * image and three execute commands, while the application's loop keeps serving. A handler in the
 * loop waits for the client, records which layout the display shows and ends the run; only then
 * are the replies checked.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "app/t_z_application.h"
#include "app/t_z_control.h"
#include "app/t_z_display_window.h"
#include "app/t_z_layout_mdi.h"
#include "app_run.h"
#include "layout/t_layout.h"
#include "outputs/t_http_output.h"
#include "test_home.h"

namespace {

// One request on its own connection, answered in full (the server closes).
std::string Ask(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The five-second receive limit keeps a server that never answers, or never closes, from holding
  // the test for ever.
  timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  // A failed connect or a short send leaves the reply empty, and the expectations then print it.
  // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
      reply.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return reply;
}

std::string Post(int port, const std::string& command, const std::string& headers) {
  // Content-Length counts the command's bytes. Each line in `headers` must end in CRLF, as the
  // Authorization line passed in does.
  return Ask(port, "POST /execute HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
                       "Content-Length: " + std::to_string(command.size()) + "\r\n\r\n" + command);
}

TEST(HttpOutputApp, ServesTheDisplayAndSwitchesLayoutsWithTheToken) {
  TestHome home;
  const std::string demo = std::string(TELVANE_TEST_DATA) + "/../../assets/demo/";
  // The token in the profile is the one that the accepted and unknown requests send after
  // "Bearer".
  TestHome::WriteFile(
      home.InHome("telvane.cfg"),
      "Registry Version: "
      "1.00\n\\Layout\\:,1=\n\\Layout\\RestoreOpen:Int,1,,=3\n\\Layout\\Open\\:,1=\n"
      "\\Layout\\Open\\1:String,1=" +
          demo + "Start.tln\n\\Layout\\Open\\2:String,1=" + demo +
          "Results.tln\n\\Output\\:,1=\n\\Output\\Http\\:,1=\n\\Output\\Http\\Port:Int,1,,=-1\n"
          "\\Output\\Http\\Token:String,1=venue-7\n");
  AppRun run({"--home", home.Home()});
  std::thread client;
  std::atomic<bool> clientDone{false};
  std::string state, png, refused, accepted, unknown;
  run.At(300, [&](TZApplication& a) {
    ASSERT_NE(a.HttpOutput(), nullptr);
    // The port is read from the running server. The requests are then made on a thread of their
    // own, so that the application's loop can serve them meanwhile.
    const int port = a.HttpOutput()->Server().Port();
    client = std::thread([&, port] {
      state = Ask(port, "GET /state.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
      png = Ask(port, "GET /board.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
      // The same command without the Authorization header must be refused with 401 and must leave
      // the display alone.
      refused = Post(port, "Command=LayoutDraw;Name=Results;Delay=0", "");
      accepted = Post(port, "Command=LayoutDraw;Name=Results;Delay=0",
                      "Authorization: Bearer venue-7\r\n");
      unknown = Post(port, "Command=LayoutDraw;Name=Nowhere", "Authorization: Bearer venue-7\r\n");
      clientDone = true;
    });
  });
  const TDisplayContent* shown = nullptr;
  const TDisplayContent* results = nullptr;
  // Held in a named std::function so that it can schedule itself again every 50 ms until the
  // client is done. It then records the displayed layout and the Results window's layout and asks
  // the loop to exit.
  std::function<void(TZApplication&)> waitForClient = [&](TZApplication& a) {
    if (!clientDone) {
      run.At(50, waitForClient);
      return;
    }
    shown = a.DisplayWindow()->Display().Layout();
    for (TZLayoutMDI* window : a.Control()->LayoutWindows())
      if (window->Title().EqualsNoCase(u"Results")) results = &window->Layout();
    a.RequestExit();
  };
  run.At(400, waitForClient);
  run.app->Run();
  // The client captures the result strings by reference, so it is joined before they are read.
  if (client.joinable()) client.join();
  EXPECT_EQ(state.rfind("HTTP/1.1 200", 0), 0u) << state;
  EXPECT_NE(state.find("\"layout\":"), std::string::npos);
  EXPECT_EQ(png.rfind("HTTP/1.1 200", 0), 0u) << png.substr(0, 100);
  EXPECT_NE(png.find("\x89PNG"), std::string::npos);
  EXPECT_EQ(refused.rfind("HTTP/1.1 401", 0), 0u) << refused;
  EXPECT_EQ(accepted.rfind("HTTP/1.1 200", 0), 0u) << accepted;
  EXPECT_NE(accepted.find("\"result\":\"done\""), std::string::npos) << accepted;
  EXPECT_EQ(unknown.rfind("HTTP/1.1 422", 0), 0u) << unknown;
  EXPECT_NE(unknown.find("no layout window named Nowhere"), std::string::npos) << unknown;
  ASSERT_NE(results, nullptr);
  // The display must show the very layout object of the Results window, put there by the accepted
  // command.
  EXPECT_EQ(shown, results);
}

}  // namespace
