// What the network ports bind and where they refuse to open: the addresses
// read back from the sockets, and the reasons in the log.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/k_log.h"
#include "base/k_stream_menu.h"
#include "loopback.h"
#include "ports/k_port_config.h"
#include "ports/k_port_menus.h"
#include "ports/k_tcp_socket.h"
#include "ports/k_udp_socket.h"
#include "tests/support/temp_home.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

// Each test gets fresh source and debug menus, a log file in a temporary home, and a UDP port
// number of its own.
class SocketAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The network is started before any menu is built or any socket made; if it fails, the test
    // stops here.
    ASSERT_TRUE(KSocket::StartNetwork());
    // Both menus are built from the same default settings, so any difference the tests see comes
    // from the menu itself.
    KPortMenus::BuildSourceMenu(sources_, KPortSettings{});
    KPortMenus::BuildDebugMenu(debug_, KPortSettings{});
    ASSERT_TRUE(log_.Open(KString(home_.File("telvane.log").c_str())));
    // Ports write their refusals through this instance, so they land in the file that Log() reads;
    // TearDown clears it because log_ ends with the fixture.
    KLog::SetInstance(&log_);
  }
  void TearDown() override { KLog::SetInstance(nullptr); }

  // Opens `spec` through the menu; the stream, open or not.
  std::unique_ptr<KStream> Open(KStreamMenu& menu, const std::string& spec) {
    std::unique_ptr<KStream> port = menu.Make(KString(spec), nullptr);
    // Make only builds the stream. SetSpec opens it, and its result is kept in opened_ for the
    // checks that follow.
    opened_ = port->SetSpec(KString(spec));
    return port;
  }
  static uint32_t Bound(const KStream& port) {
    // A stream that is not a KSocket makes the reference cast throw, which fails the test.
    return dynamic_cast<const KSocket&>(port).LocalAddress();
  }
  std::string Log() {
    // The log is closed so that its file can be read in full, then opened again so that later
    // entries still have a place to go.
    log_.Close();
    std::ifstream in(home_.File("telvane.log"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    log_.Open(KString(home_.File("telvane.log").c_str()));
    return text;
  }
  // UDP ports are refused on port 0, so datagram specs use this number instead.
  std::string Port() const { return udp_.Text(); }

  Loopback::ReservedUdpPort udp_;
  TempHome home_;
  KLog log_;
  KStreamMenu sources_;
  KStreamMenu debug_;
  bool opened_ = false;
};

TEST_F(SocketAddressTest, ListenersBindWhatThePortTextNames) {
  // Specs read kind,address,port; here -2 is a listener and port 0 lets the system choose.
  auto port = Open(sources_, "-2,127.0.0.1,0");
  ASSERT_TRUE(opened_);
  EXPECT_EQ(Bound(*port), kLoopback);
  port = Open(sources_, "-2,localhost,0");
  ASSERT_TRUE(opened_);
  EXPECT_EQ(Bound(*port), kLoopback);
  // A source listener with no address is on every address, as ever...
  port = Open(sources_, "-2,,0");
  ASSERT_TRUE(opened_);
  EXPECT_EQ(Bound(*port), 0u);
  // ...the debug port stays on this machine unless told otherwise.
  port = Open(debug_, "-2,,0");
  ASSERT_TRUE(opened_);
  EXPECT_EQ(Bound(*port), kLoopback);
  port = Open(debug_, "-2,0.0.0.0,0");
  ASSERT_TRUE(opened_);
  EXPECT_EQ(Bound(*port), 0u);
}

TEST_F(SocketAddressTest, UdpBindsItsAddressAndBroadcastsOnlyWhenTold) {
  // Kind -3 is a datagram port.
  auto port = Open(sources_, "-3,127.0.0.1," + Port());
  ASSERT_TRUE(opened_);
  EXPECT_EQ(Bound(*port), kLoopback);
  auto& udp = dynamic_cast<KUDPSocket&>(*port);
  EXPECT_FALSE(udp.SendsBroadcast());
  port = Open(sources_, "-3,," + Port());
  ASSERT_TRUE(opened_);
  EXPECT_EQ(Bound(*port), 0u);
  EXPECT_FALSE(dynamic_cast<KUDPSocket&>(*port).SendsBroadcast());
  EXPECT_EQ(dynamic_cast<KUDPSocket&>(*port).RemoteAddress(), 0u);
  // The broadcast address is the one case that turns broadcast sending on.
  port = Open(sources_, "-3,255.255.255.255," + Port());
  ASSERT_TRUE(opened_);
  EXPECT_TRUE(dynamic_cast<KUDPSocket&>(*port).SendsBroadcast());
  // Another machine's address is where datagrams go: receive on every address.
  port = Open(sources_, "-3,192.0.2.7," + Port());
  ASSERT_TRUE(opened_);
  EXPECT_EQ(Bound(*port), 0u);
  EXPECT_EQ(dynamic_cast<KUDPSocket&>(*port).RemoteAddress(), 0xC0000207u);
  // The debug menu keeps a datagram port on loopback too when it is given no address.
  port = Open(debug_, "-3,," + Port());
  ASSERT_TRUE(opened_);
  EXPECT_EQ(Bound(*port), kLoopback);
}

TEST_F(SocketAddressTest, BadPortsAndHostsAreRefusedWithAReason) {
  // Every spec must both fail SetSpec and leave the stream closed; the spec is streamed into the
  // message so a failure names it.
  for (const std::string& spec :
       {std::string("-1,127.0.0.1,0"), std::string("-3,127.0.0.1,0"),
        std::string("-2,127.0.0.1,65536"), std::string("-2,127.0.0.1,-1"),
        std::string("-2,127.0.0.1,20x"), std::string("-2,127.0.0.1,2147483648"),
        std::string("-3,127.0.0.1,70000"), std::string("-1,127.0.0.1,"),
        std::string("-1,no-such-host.invalid,5000"), std::string("-3,no-such-host.invalid,5000")}) {
    auto port = Open(sources_, spec);
    EXPECT_FALSE(opened_) << spec;
    EXPECT_FALSE(port->IsOpen()) << spec;
  }
  // The log is read only after the loop, so all ten refusals are in it.
  const std::string log = Log();
  // Port 0 is for listeners only: a client or a datagram port needs a real one.
  EXPECT_NE(log.find("Port \"-1,127.0.0.1,0\" not opened: the port is outside 1 to 65535"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Port \"-3,127.0.0.1,0\" not opened: the port is outside 1 to 65535"),
            std::string::npos)
      << log;
  // A listener may use 0, so its range starts at 0; 65536 is one past the top.
  EXPECT_NE(log.find("Port \"-2,127.0.0.1,65536\" not opened: the port is outside 0 to 65535"),
            std::string::npos)
      << log;
  // Trailing characters make the whole port text invalid, not just the part after 20.
  EXPECT_NE(log.find("Port \"-2,127.0.0.1,20x\" not opened: the port is missing or not a number"),
            std::string::npos);
  // Both unresolvable specs name the same host, so this one search covers the client and the
  // datagram port.
  EXPECT_NE(log.find("no IPv4 address for host no-such-host.invalid"), std::string::npos);
}

}  // namespace
