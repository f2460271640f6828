/*
 * Tests the spec readers and formatters in KPortConfig, the source and debug port menus, and
 * reading KPortSettings from the settings tree. A spec is a comma-separated string whose first
 * token picks the kind: a positive COM number for serial, -1 to -4 for TCP connect, TCP listen,
 * UDP and MQTT, and 0 or anything unreadable for none. Each reader extracts one token and falls
 * back to a default when that token is bad; FormatSerial and FormatNetwork write strings that the
 * readers read back unchanged. A menu's Make keeps the current port object when that object
 * accepts the new spec's kind, and otherwise builds a new one; a spec with no kind yields a bare
 * KStream.
 */
#include "ports/k_port_config.h"

#include <gtest/gtest.h>

#include <string>

#include "base/k_stream_menu.h"
#include "config/k_default_settings.h"
#include "config/k_registry.h"
#include "ports/k_mqtt_port.h"
#include "ports/k_port_menus.h"
#include "ports/k_serial_port.h"
#include "ports/k_tcp_socket.h"
#include "ports/k_udp_socket.h"
#include "tests/base/captured_log.h"

namespace {

using namespace KPortConfig;

// Shorthand that turns a narrow literal into a KString; every literal passed in is ASCII.
KString S(const char* text) {
  return KString(text);
}

TEST(KPortConfig, SerialTokensAndTheirDefaults) {
  // Token order: port, baud, data bits, parity, stop bits, refresh period in ms.
  const KString spec = S("3,19200,7,e,2");
  EXPECT_EQ(PortNumber(spec), 3);
  EXPECT_EQ(Baud(spec), 19200);
  EXPECT_EQ(DataBits(spec), kDataBits7);
  EXPECT_EQ(Parity(spec), kParityEven);
  EXPECT_EQ(StopBits(spec), kStopBits2);
  EXPECT_EQ(RefreshMs(spec), 0);

  // '3,abc': everything after the port falls back.
  const KString bad = S("3,abc");
  EXPECT_EQ(PortNumber(bad), 3);
  EXPECT_EQ(Baud(bad), 9600);
  EXPECT_EQ(DataBits(bad), kDataBits8);
  EXPECT_EQ(Parity(bad), kParityNone);
  EXPECT_EQ(StopBits(bad), kStopBits1);

  // Data-bit codes exist for 4 to 8; 9 and 3 fall back to 8.
  EXPECT_EQ(DataBits(S("3,9600,9,N,1.0")), kDataBits8);
  EXPECT_EQ(DataBits(S("3,9600,3")), kDataBits8);
  EXPECT_EQ(DataBits(S("3,9600,4")), kDataBits4);
  EXPECT_EQ(DataBits(S("3,9600,5")), kDataBits5);
  // Only "1.0", "1.5", "2.0" and a bare "2" are recognised; "3", "1.55", "2.5" and "x" all read as
  // one stop bit.
  EXPECT_EQ(StopBits(S("3,9600,8,N,3")), kStopBits1);
  EXPECT_EQ(StopBits(S("3,9600,8,N,1.5")), kStopBits15);
  EXPECT_EQ(StopBits(S("3,9600,8,N,2.0")), kStopBits2);
  EXPECT_EQ(StopBits(S("3,9600,8,N,1.0")), kStopBits1);
  EXPECT_EQ(StopBits(S("3,9600,8,N,1.55")), kStopBits1);
  EXPECT_EQ(StopBits(S("3,9600,8,N,2.5")), kStopBits1);
  EXPECT_EQ(StopBits(S("3,9600,8,N,x")), kStopBits1);

  // Baud: any positive integer, in the shared number syntax.
  EXPECT_EQ(Baud(S("1,12800")), 12800);
  // 0x2580 is 9600 in hex, so the shared syntax accepts a 0x prefix; zero, negative and empty
  // values fall back to 9600.
  EXPECT_EQ(Baud(S("1,0x2580")), 9600);
  EXPECT_EQ(Baud(S("1,0")), 9600);
  EXPECT_EQ(Baud(S("1,-300")), 9600);
  EXPECT_EQ(Baud(S("1,")), 9600);
}

TEST(KPortConfig, ParityLetterIgnoresCaseAndBlanks) {
  // Spaces and tabs around the letter are trimmed and case is ignored; an unknown, empty or blank
  // token means no parity.
  EXPECT_EQ(Parity(S("1,9600,8, o ,1")), kParityOdd);
  EXPECT_EQ(Parity(S("1,9600,8,E")), kParityEven);
  EXPECT_EQ(Parity(S("1,9600,8,m")), kParityMark);
  EXPECT_EQ(Parity(S("1,9600,8,\tS")), kParitySpace);
  EXPECT_EQ(Parity(S("1,9600,8,n")), kParityNone);
  EXPECT_EQ(Parity(S("1,9600,8,X")), kParityNone);
  EXPECT_EQ(Parity(S("1,9600,8,")), kParityNone);
  EXPECT_EQ(Parity(S("1,9600,8,   ")), kParityNone);
}

TEST(KPortConfig, FirstTokenKinds) {
  EXPECT_EQ(PortNumber(S("0,9600,8,N,1.0")), 0);
  EXPECT_EQ(PortNumber(S("")), 0);
  // A non-numeric first token such as "COM1" reads as 0, the same as "0" or an empty spec.
  EXPECT_EQ(PortNumber(S("COM1,9600")), 0);
  EXPECT_EQ(PortNumber(S("-1,10.0.0.5,5000")), kKindTCPConnect);
  EXPECT_EQ(PortNumber(S("-2")), kKindTCPListen);
  EXPECT_EQ(PortNumber(S("-3,,1950")), kKindUDP);
  // A leading zero makes the token octal, so "010" is port 8, not port 10.
  EXPECT_EQ(PortNumber(S("010,9600")), 8);  // octal, as everywhere
}

TEST(KPortConfig, RefreshPeriodKeepsItsSign) {
  EXPECT_EQ(RefreshMs(S("2,19200,7,E,1.0,500")), 500);
  // The sign is kept because a negative period means the period is stored but refresh is off; the
  // serial tests check this.
  EXPECT_EQ(RefreshMs(S("2,19200,7,E,1.0,-500")), -500);
  EXPECT_EQ(RefreshMs(S("2,19200,7,E,1.0,")), 0);
  EXPECT_EQ(RefreshMs(S("2,19200,7,E,1.0")), 0);
}

TEST(KPortConfig, NetworkTokens) {
  EXPECT_EQ(IPAddress(S("-2,0.0.0.0,2099")), 0u);
  EXPECT_EQ(IPAddress(S("-2,,2099")), 0u);
  EXPECT_EQ(IPAddress(S("-2")), 0u);
  EXPECT_EQ(IPAddress(S("-1,10.0.0.5,5000")), 0x0A000005u);
  EXPECT_EQ(IPAddress(S("-1,127.1,5000")), 0x7F000001u);  // the classic short forms
  // Unreadable text, an octet of 256 and a non-ASCII digit all give kAddressNone; an absent, empty
  // or all-zero address gives 0.
  EXPECT_EQ(IPAddress(S("-1,nonsense,5000")), kAddressNone);
  EXPECT_EQ(IPAddress(S("-1,10.0.0.256,5000")), kAddressNone);
  EXPECT_EQ(IPAddress(KString(u"-1,10.0.0.\u0661,5")), kAddressNone);
  EXPECT_EQ(IPPort(S("-1,10.0.0.5,5000")), 5000);
  // IPPort reduces modulo 65536: 70000 becomes 4464 and -1 becomes 65535. A missing or non-numeric
  // port gives 0.
  EXPECT_EQ(IPPort(S("-1,10.0.0.5,70000")), 70000 - 65536);
  EXPECT_EQ(IPPort(S("-1,10.0.0.5,-1")), 65535);
  EXPECT_EQ(IPPort(S("-1,10.0.0.5,x")), 0);
  EXPECT_EQ(IPPort(S("-1,10.0.0.5")), 0);
  EXPECT_TRUE(HasToken(S("-2,,2099"), 1));
  EXPECT_FALSE(HasToken(S("-2"), 1));
  KString token;
  // Token indices count from 0 and the token is not trimmed; an index past the end, or a negative
  // one, returns false.
  EXPECT_TRUE(Token(S("a, b ,c"), 1, token));
  EXPECT_EQ(token, KString(u" b "));  // taken as it stands
  EXPECT_FALSE(Token(S("a,b"), 2, token));
  EXPECT_FALSE(Token(S("a,b"), -1, token));
}

// What a socket opens on: 1 to 65535, and 0 only where the caller allows
// a port of the system's choosing (a listener).
TEST(KPortConfig, StrictPortAndPortZero) {
  // port starts at 7 so that each success visibly overwrites it.
  uint16_t port = 7;
  KString error;
  EXPECT_TRUE(ReadIPPort(S("-2,127.0.0.1,65535"), port, error));
  EXPECT_EQ(port, 65535);
  EXPECT_TRUE(ReadIPPort(S("-1,127.0.0.1,1"), port, error));
  EXPECT_EQ(port, 1);
  EXPECT_FALSE(ReadIPPort(S("-2,127.0.0.1,0"), port, error));
  EXPECT_EQ(error, KString(u"the port is outside 1 to 65535"));
  // With the fourth argument set to true, 0 is accepted and the range named in the error becomes
  // "0 to 65535".
  EXPECT_TRUE(ReadIPPort(S("-2,127.0.0.1,0"), port, error, true));
  EXPECT_EQ(port, 0);
  for (const char* spec : {"-2,127.0.0.1,-1", "-2,127.0.0.1,65536"}) {
    EXPECT_FALSE(ReadIPPort(S(spec), port, error, true)) << spec;
    EXPECT_EQ(error, KString(u"the port is outside 0 to 65535")) << spec;
  }
  // An empty token, an absent token and "0x" with no digits all give the "missing or not a number"
  // message, not the range message.
  for (const char* spec : {"-2,127.0.0.1,", "-2,127.0.0.1", "-2,127.0.0.1,0x"}) {
    EXPECT_FALSE(ReadIPPort(S(spec), port, error, true)) << spec;
    EXPECT_EQ(error, KString(u"the port is missing or not a number")) << spec;
  }

  // True only for the listen kind (-2) with a port token whose value is exactly zero, including
  // "00" and an empty address. 65536 wraps to 0 in IPPort but is refused here.
  EXPECT_TRUE(ListensOnAnyPort(S("-2,127.0.0.1,0")));
  EXPECT_TRUE(ListensOnAnyPort(S("-2,,0")));
  EXPECT_TRUE(ListensOnAnyPort(S("-2,0.0.0.0,00")));
  EXPECT_FALSE(ListensOnAnyPort(S("-2,127.0.0.1,2000")));
  EXPECT_FALSE(ListensOnAnyPort(S("-2,127.0.0.1,65536")));  // 0 modulo 65536, but no port
  EXPECT_FALSE(ListensOnAnyPort(S("-2,127.0.0.1,")));
  EXPECT_FALSE(ListensOnAnyPort(S("-1,127.0.0.1,0")));
  EXPECT_FALSE(ListensOnAnyPort(S("-3,127.0.0.1,0")));
  EXPECT_FALSE(ListensOnAnyPort(S("0")));
}

TEST(KPortConfig, FormatterWritesWhatTheReadersRead) {
  // Parity is written as a capital letter and stop bits always with one decimal; with no refresh
  // argument, no sixth token is written.
  EXPECT_EQ(FormatSerial(1, 9600, kDataBits8, kParityNone, kStopBits1), KString(u"1,9600,8,N,1.0"));
  EXPECT_EQ(FormatSerial(0, 9600, kDataBits8, kParityNone, kStopBits1), KString(u"0,9600,8,N,1.0"));
  EXPECT_EQ(FormatSerial(2, 19200, kDataBits7, kParityEven, kStopBits1, 500),
            KString(u"2,19200,7,E,1.0,500"));
  EXPECT_EQ(FormatSerial(4, 300, kDataBits5, kParityMark, kStopBits15, -250),
            KString(u"4,300,5,M,1.5,-250"));
  EXPECT_EQ(FormatSerial(4, 300, kDataBits4, kParitySpace, kStopBits2), KString(u"4,300,4,S,2.0"));
  EXPECT_EQ(FormatNetwork(-1, 0x0A000005u, 5000), KString(u"-1,10.0.0.5,5000"));
  // kAddressNone is written as 255.255.255.255.
  EXPECT_EQ(FormatNetwork(-3, kAddressNone, 65535), KString(u"-3,255.255.255.255,65535"));

  // The loops pass the raw codes 0–4, 0–4 and 0–2, so every one of the 75 code combinations must
  // survive formatting and reading back.
  for (int bits = 0; bits <= 4; ++bits) {
    for (int parity = 0; parity <= 4; ++parity) {
      for (int stop = 0; stop <= 2; ++stop) {
        const KString spec = FormatSerial(7, 115200, bits, parity, stop, 20);
        EXPECT_EQ(PortNumber(spec), 7);
        EXPECT_EQ(Baud(spec), 115200);
        EXPECT_EQ(DataBits(spec), bits);
        EXPECT_EQ(Parity(spec), parity);
        EXPECT_EQ(StopBits(spec), stop);
        EXPECT_EQ(RefreshMs(spec), 20);
      }
    }
  }
}

TEST(KPortMenus, MakeReusesTheCurrentPortOnlyWhenItsKindServes) {
  KStreamMenu menu;
  KPortMenus::BuildSourceMenu(menu, KPortSettings{});
  // The source menu has four kinds: serial, TCP, UDP and MQTT.
  ASSERT_EQ(menu.Count(), 4);

  std::unique_ptr<KStream> port = menu.Make(S("1,9600,8,N,1.0"), nullptr);
  auto* serial = dynamic_cast<KSerialPort*>(port.get());
  ASSERT_NE(serial, nullptr);
  // Source serial ports only read, have no output buffer, and move raw 8-bit bytes without line
  // handling or a read time-out.
  EXPECT_EQ(serial->AccessMode(), KSerialPort::kAccessRead);
  EXPECT_EQ(serial->OutputSize(), 0);
  EXPECT_EQ(serial->ReadEncoding(), KStream::kEncoding8Bit);
  EXPECT_EQ(serial->WriteEncoding(), KStream::kEncoding8Bit);
  EXPECT_EQ(serial->ReadLineMode(), KStream::kLineNone);
  EXPECT_EQ(serial->WriteLineMode(), KStream::kLineNone);
  EXPECT_EQ(serial->ReadTimeout(), 0);

  // Another COM port: the same object.
  port = menu.Make(S("5,19200"), std::move(port));
  // The same pointer shows that Make reused the object instead of building a new one.
  EXPECT_EQ(port.get(), serial);

  port = menu.Make(S("-1,10.0.0.5,5000"), std::move(port));
  auto* tcp = dynamic_cast<KTCPSocket*>(port.get());
  ASSERT_NE(tcp, nullptr);
  // Source TCP ports reconnect, let a new client replace an old one, connect without blocking,
  // keep connections alive by default and have no write buffer.
  EXPECT_TRUE(tcp->Reconnect());
  EXPECT_TRUE(tcp->ReplaceOnAccept());
  EXPECT_TRUE(tcp->KeepBusyClient());  // a sending console is never cut off
  EXPECT_FALSE(tcp->BlockingConnect());
  EXPECT_TRUE(tcp->KeepAlive());
  EXPECT_FALSE(tcp->HasWriteBuffer());
  EXPECT_EQ(tcp->ReadLineMode(), KStream::kLineNone);
  port = menu.Make(S("-2,,2099"), std::move(port));
  // A listen spec (-2) is served by the same TCP object that was built for a connect spec (-1).
  EXPECT_EQ(port.get(), tcp);

  port = menu.Make(S("-3,,1950"), std::move(port));
  auto* udp = dynamic_cast<KUDPSocket*>(port.get());
  ASSERT_NE(udp, nullptr);
  // The UDP buffer size comes from the default settings.
  EXPECT_EQ(udp->BufferSize(), 2048);
  EXPECT_EQ(udp->ReceiveSize(), KUDPSocket::kReceiveBytes);  // no datagram is ever cut
  EXPECT_EQ(udp->MaxDatagram(), 536);

  // An MQTT topic is a source's port too, made raw like every other.
  port = menu.Make(S("-4,broker,1883,venue/pool/raw"), std::move(port));
  ASSERT_NE(dynamic_cast<KMqttPort*>(port.get()), nullptr);
  EXPECT_EQ(port->ReadEncoding(), KStream::kEncoding8Bit);
  EXPECT_EQ(port->ReadLineMode(), KStream::kLineNone);

  // A first token of 0, empty text, a non-number and the unknown kind -5 all yield a bare KStream.
  // The typeid check rules out any subclass of KStream.
  for (const char* none : {"0,9600,8,N,1.0", "", "abc", "-5,1,2"}) {
    port = menu.Make(S(none), std::move(port));
    ASSERT_NE(port, nullptr);
    const KStream& made = *port;
    EXPECT_EQ(typeid(made), typeid(KStream)) << none;
    EXPECT_FALSE(port->IsOpen());
    EXPECT_FALSE(port->HasMore());  // never has data
  }
}

TEST(KPortMenus, DebugMenuAndBufferSizes) {
  KStreamMenu menu;
  KPortSettings settings;
  // A bufferSize of 100 is raised to 2048, as the serial sizes below show.
  settings.bufferSize = 100;  // raised to 2048
  settings.keepAlive = false;
  KPortMenus::BuildDebugMenu(menu, settings);
  std::unique_ptr<KStream> port = menu.Make(S("2"), nullptr);
  auto* serial = dynamic_cast<KSerialPort*>(port.get());
  ASSERT_NE(serial, nullptr);
  // The debug serial port both reads and writes, and each direction gets the effective size of
  // 2048.
  EXPECT_EQ(serial->AccessMode(), KSerialPort::kAccessRead | KSerialPort::kAccessWrite);
  EXPECT_EQ(serial->OutputSize(), 2048);
  EXPECT_EQ(serial->InputSize(), 2048);

  port = menu.Make(S("-2,,2099"), std::move(port));
  auto* tcp = dynamic_cast<KTCPSocket*>(port.get());
  ASSERT_NE(tcp, nullptr);
  // Keep-alive follows the settings here; the source TCP port above had it on under the default
  // settings.
  EXPECT_FALSE(tcp->KeepAlive());
  EXPECT_FALSE(tcp->KeepBusyClient());  // the newest watcher takes the debug port

  KStreamMenu big;
  settings.bufferSize = 8192;
  KPortMenus::BuildSourceMenu(big, settings);
  port = big.Make(S("-3,,1950"), nullptr);
  // 8192 is above the minimum, so the UDP buffer takes it as given.
  EXPECT_EQ(dynamic_cast<KUDPSocket&>(*port).BufferSize(), 8192);

  // A UDP object without a write buffer serves no kind.
  EXPECT_FALSE(KUDPSocket(0, 2048).Accepts(-3));
  EXPECT_TRUE(KUDPSocket(16, 0).Accepts(-3));
  // A TCP object does not accept the UDP kind, and a serial port does not accept kind 0.
  EXPECT_FALSE(KTCPSocket().Accepts(-3));
  EXPECT_FALSE(KSerialPort(1, 16, 0).Accepts(0));
}

TEST(KPortSettings, ReadFromTheSettingsTree) {
  KRegistry root(KDefaultSettings::Table());
  KPortSettings settings = KPortSettings::FromSettings(root);
  // A bufferSize of 100 stays as stored, but EffectiveBufferSize raises it to 2048.
  EXPECT_EQ(settings.EffectiveBufferSize(), 2048);
  EXPECT_TRUE(settings.keepAlive);
  ASSERT_NE(root.Apply(u"Sources\\BufferSize:Int=100"), nullptr);
  ASSERT_NE(root.Apply(u"Sources\\KeepAlive:Int=0"), nullptr);
  settings = KPortSettings::FromSettings(root);
  EXPECT_EQ(settings.bufferSize, 100);
  EXPECT_EQ(settings.EffectiveBufferSize(), 2048);
  EXPECT_FALSE(settings.keepAlive);
  ASSERT_NE(root.Apply(u"Sources\\BufferSize:Int=65536"), nullptr);
  EXPECT_EQ(KPortSettings::FromSettings(root).EffectiveBufferSize(), 65536);
  // A size that would have every serial and UDP port ask for gigabytes is
  // held, and the log says so.
  CapturedLog log;
  ASSERT_TRUE(log.IsOpen());
  ASSERT_NE(root.Apply(u"Sources\\BufferSize:Int=2147483647"), nullptr);
  // 2147483647 is held to kMaxBufferSize, which the log line below shows is 16777216.
  EXPECT_EQ(KPortSettings::FromSettings(root).EffectiveBufferSize(), KPortSettings::kMaxBufferSize);
  const std::string lines = log.Text();
  EXPECT_NE(lines.find("\\Sources\\BufferSize 2147483647 is held to 16777216"), std::string::npos)
      << lines;
  KPortSettings big;
  big.bufferSize = 1 << 30;
  // Setting the field directly is capped the same way, without going through FromSettings.
  EXPECT_EQ(big.EffectiveBufferSize(), KPortSettings::kMaxBufferSize);
}

}  // namespace
