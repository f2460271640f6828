// capture and send, run as separate programs over loopback TCP: a feed
// played by send and recorded by capture comes back byte for byte with its
// timing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/k_buffered_file.h"
#include "base/k_memory_stream.h"
#include "ports/k_capture_file.h"
#include "tests/base/temp_dir.h"

#include "tests/support/wait_until.h"
#include "tests/tools/cli_process.h"

namespace {

// A missing file gives an empty vector, because the failed stream yields no characters.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<KCapture::Chunk> ReadCapture(const std::string& path) {
  KMemoryStream stream(ReadFile(path));
  KCapture::Reader reader(stream);
  std::vector<KCapture::Chunk> chunks;
  KCapture::Chunk chunk;
  while (reader.Next(chunk)) chunks.push_back(chunk);
  // Every capture read here has already been closed by its process, so a cut-off last chunk counts
  // as a failure.
  EXPECT_FALSE(reader.Truncated());
  return chunks;
}

// The arrival time of every byte of a capture, in order.
std::vector<int64_t> ByteTimes(const std::vector<KCapture::Chunk>& chunks,
                               std::vector<uint8_t>& bytes) {
  std::vector<int64_t> times;
  for (const auto& chunk : chunks) {
    for (const uint8_t byte : chunk.bytes) {
      bytes.push_back(byte);
      // Each byte takes its chunk's timestamp, so a three-byte chunk at 40000 µs adds 40000 three
      // times and the two vectors stay matched index for index.
      times.push_back(chunk.atUs);
    }
  }
  return times;
}

// The bytes a capture being written holds so far.
size_t RecordedBytes(const std::string& path) {
  // Truncated is not checked here because capture may be partway through writing a chunk, and the
  // count only grows as the file does.
  KMemoryStream stream(ReadFile(path));
  KCapture::Reader reader(stream);
  size_t bytes = 0;
  KCapture::Chunk chunk;
  while (reader.Next(chunk)) bytes += chunk.bytes.size();
  return bytes;
}

// The port a command listening on port 0 printed it got; 0 when it printed
// none in time.
int ListeningPort(const std::string& output) {
  // Polls the output file with the default patience until a `{"port":` appears with a
  // `"type":"listening"` after it; atoi reads the digits after the colon, so
  // `{"port":41234,"type":"listening"}` gives 41234.
  static const std::string kLine = "{\"port\":";
  int port = 0;
  WaitUntil([&] {
    const std::vector<uint8_t> bytes = ReadFile(output);
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(kLine);
    if (at == std::string::npos || text.find("\"type\":\"listening\"", at) == std::string::npos)
      return false;
    port = std::atoi(text.c_str() + at + kLine.size());
    return port > 0;
  });
  return port;
}

}  // namespace

TEST(CaptureAndSend, AFeedRoundTripsByteForByteWithItsTiming) {
  TempDir dir;
  const std::string feed = dir.Path() + "/feed.tvcap";
  std::vector<KCapture::Chunk> played;
  {
    KMemoryStream out;
    KCapture::Writer writer(out);
    for (int i = 0; i < 25; ++i) {
      KCapture::Chunk chunk;
      // Chunks fall 40 ms apart with 0, 7 or 14 ms of jitter, so chunk 4 lands at 4*40000 + 1*7000
      // = 167000 µs.
      chunk.atUs = i * 40000 + (i % 3) * 7000;
      // Chunk i holds i%5+1 bytes valued i*10+j (chunk 7 holds 70, 71, 72), so sizes cycle 1 to 5
      // and total 75 bytes.
      for (int j = 0; j <= i % 5; ++j) chunk.bytes.push_back(static_cast<uint8_t>(i * 10 + j));
      writer.Add(chunk.atUs, chunk.bytes.data(), static_cast<int>(chunk.bytes.size()));
      played.push_back(chunk);
    }
    std::ofstream(feed, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.Bytes().data()),
               static_cast<std::streamsize>(out.Bytes().size()));
  }
  const std::string recorded = dir.Path() + "/recorded.tvcap";
  const pid_t capture =
      SpawnCli({"capture", "-2,127.0.0.1,0", "--out", recorded, "--seconds", "20"},
               dir.Path() + "/capture.json");
  // send starts only after capture has reported its chosen port, so it has something to connect
  // to.
  const std::string port = std::to_string(ListeningPort(dir.Path() + "/capture.json"));
  const pid_t send = SpawnCli({"send", "-1,127.0.0.1," + port, feed, "--wait-seconds", "10"},
                              dir.Path() + "/send.json");
  ASSERT_EQ(FinishCli(send), 0);
  size_t sentBytes = 0;
  for (const auto& chunk : played) sentBytes += chunk.bytes.size();
  // send can exit before capture has written every byte to disk, so the test waits for the file to
  // hold them all before stopping capture.
  EXPECT_TRUE(WaitUntil([&] { return RecordedBytes(recorded) >= sentBytes; }));
  kill(capture, SIGINT);  // ends the recording cleanly
  ASSERT_EQ(FinishCli(capture), 0);

  std::vector<uint8_t> expectedBytes;
  const auto expectedTimes = ByteTimes(played, expectedBytes);
  std::vector<uint8_t> gotBytes;
  const auto gotTimes = ByteTimes(ReadCapture(recorded), gotBytes);
  ASSERT_EQ(gotBytes, expectedBytes);
  int64_t worstUs = 0;
  for (size_t i = 0; i < gotTimes.size(); ++i) {
    // Both offsets are taken from each stream's first byte, so the start latency cancels; a byte
    // due 167000 µs after the first that arrives 169500 µs after it drifts 2500 µs.
    const int64_t drift = (gotTimes[i] - gotTimes[0]) - (expectedTimes[i] - expectedTimes[0]);
    worstUs = std::max(worstUs, drift < 0 ? -drift : drift);
  }
  // Loopback on a loaded machine: a few milliseconds normally, well under this.
  EXPECT_LT(worstUs, 40000) << "worst timing error " << worstUs << " us";
  // The margin is printed even when the test passes, so the measured error shows in the test log.
  std::printf("worst timing error: %lld us\n", static_cast<long long>(worstUs));
}

TEST(CaptureAndSend, PlainBytesGoAtTheRateAndAListenerWaitsForItsPeer) {
  TempDir dir;
  const std::string plain = dir.Path() + "/plain.bin";
  std::string text;
  for (int i = 0; i < 40; ++i) text += "Command=Trigger;Name=Go\n";  // 960 bytes
  std::ofstream(plain, std::ios::binary) << text;
  const std::string recorded = dir.Path() + "/recorded.tvcap";
  // send listens this time; capture is the client that connects to it.
  const auto start = std::chrono::steady_clock::now();
  const pid_t send =
      SpawnCli({"send", "-2,127.0.0.1,0", plain, "--rate", "1920", "--wait-seconds", "10"},
               dir.Path() + "/send.json");
  const std::string port = std::to_string(ListeningPort(dir.Path() + "/send.json"));
  const pid_t capture =
      SpawnCli({"capture", "-1,127.0.0.1," + port, "--out", recorded, "--seconds", "20"},
               dir.Path() + "/capture.json");
  ASSERT_EQ(FinishCli(send), 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(WaitUntil([&] { return RecordedBytes(recorded) >= text.size(); }));
  // SIGTERM here, SIGINT in the test above, and capture must exit 0 on either one.
  kill(capture, SIGTERM);
  ASSERT_EQ(FinishCli(capture), 0);
  std::vector<uint8_t> got;
  const auto times = ByteTimes(ReadCapture(recorded), got);
  EXPECT_EQ(std::string(got.begin(), got.end()), text);
  ASSERT_FALSE(times.empty());
  const double spanSeconds = static_cast<double>(times.back() - times.front()) / 1e6;
  EXPECT_GT(spanSeconds, 0.4);  // 960 bytes at 1920 per second take half a second
  EXPECT_LT(spanSeconds, 0.5 + 0.3);
  // Staying under send's --wait-seconds of 10 shows that the wait ended because capture connected.
  EXPECT_LT(seconds, 10.0);
}

// A source on this machine binds its UDP port shared (as the program does);
// send must deliver to it from a port of its own, not bind the same one and
// take its own datagrams.
TEST(CaptureAndSend, UdpDatagramsReachAProgramReadingThatPortOnThisMachine) {
  TempDir dir;
  const std::string plain = dir.Path() + "/plain.bin";
  std::string text;
  for (int i = 0; i < 20; ++i) text += "Command=Trigger;Name=Go\n";  // 480 bytes
  std::ofstream(plain, std::ios::binary) << text;
  // The socket is nonblocking with SO_REUSEADDR, and it is bound to port 0 on loopback so the
  // kernel picks a free port, which getsockname then reads back.
  const int reader = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(reader, 0);
  const int on = 1;
  setsockopt(reader, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  ASSERT_EQ(bind(reader, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(getsockname(reader, reinterpret_cast<sockaddr*>(&at), &length), 0);
  const std::string port = std::to_string(ntohs(at.sin_port));
  // `-3` is the UDP spec, and --rate 4800 paces the 480 bytes over about a tenth of a second.
  const pid_t send = SpawnCli({"send", "-3,127.0.0.1," + port, plain, "--rate", "4800"},
                              dir.Path() + "/send.json");
  std::string got;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polling in 100 ms slices lets the 20 s deadline be checked even when nothing arrives; the
  // datagrams are appended in arrival order, and the comparison relies on loopback keeping that
  // order.
  while (got.size() < text.size() && std::chrono::steady_clock::now() < giveUp) {
    pollfd wanted{reader, POLLIN, 0};
    if (poll(&wanted, 1, 100) <= 0) continue;
    char datagram[2048];
    const ssize_t n = recv(reader, datagram, sizeof datagram, 0);
    if (n > 0) got.append(datagram, static_cast<size_t>(n));
  }
  EXPECT_EQ(FinishCli(send), 0);
  close(reader);
  EXPECT_EQ(got, text);
  const std::vector<uint8_t> report = ReadFile(dir.Path() + "/send.json");
  // The summary must count all 480 bytes the file held.
  EXPECT_NE(std::string(report.begin(), report.end()).find("\"bytes\":480"), std::string::npos);
}

TEST(CaptureAndSend, BadInputIsAnErrorNotACrash) {
  TempDir dir;
  const std::string damaged = dir.Path() + "/damaged.tvcap";
  // The length is given explicitly so the embedded zero bytes are written.
  std::ofstream(damaged, std::ios::binary) << std::string("TVCAP\r\n\x1a\x00\x00\x09\x00", 12);
  // A damaged feed, a missing feed and a port spec that cannot be parsed each make send exit 1,
  // while capture's rejected argument exits 2.
  EXPECT_EQ(FinishCli(SpawnCli({"send", "-1,127.0.0.1,1", damaged}, "/dev/null")), 1);
  EXPECT_EQ(FinishCli(SpawnCli({"send", "-1,127.0.0.1,1", dir.Path() + "/missing"}, "/dev/null")),
            1);
  EXPECT_EQ(FinishCli(SpawnCli({"capture", "0,9600", "--out", dir.Path() + "/x"}, "/dev/null")), 2);
  EXPECT_EQ(FinishCli(SpawnCli({"send", "garbage", damaged}, "/dev/null")), 1);
}

TEST(CaptureAndSend, SendEndsAtOnceOnASignalInTheMiddleOfALongGap) {
  // Each signal gets its own directory and listener, and each must cut the long gap short.
  for (const int which : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(which);
    TempDir dir;
    const std::string bytes = dir.Path() + "/bytes.bin";
    std::ofstream(bytes, std::ios::binary) << "0123456789";
    // A listener standing in for the program.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t length = sizeof at;
    // getsockname reads back the port the kernel chose, for use in send's spec.
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
    ASSERT_EQ(listen(listener, 1), 0);
    // One byte a second, a thousand times slower: the second byte is due in
    // a quarter of an hour.
    const pid_t send = SpawnCli({"send", "--rate", "1", "--speed", "0.001",
                                 "-1,127.0.0.1," + std::to_string(ntohs(at.sin_port)), bytes},
                                dir.Path() + "/send.json");
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    char first = 0;
    // The first byte goes out at once, so once it has arrived send is inside the long gap when the
    // signal lands.
    ASSERT_EQ(recv(peer, &first, 1, 0), 1);
    EXPECT_EQ(first, '0');
    kill(send, which);
    const auto asked = std::chrono::steady_clock::now();
    // A signal during the gap is a clean end: exit status 0, not 128 plus the signal.
    EXPECT_EQ(FinishCli(send), 0);
    // The gap is a quarter of an hour: a send that sat it out never ends here.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(60));
    const std::vector<uint8_t> summary = ReadFile(dir.Path() + "/send.json");
    // Only the one byte delivered before the signal is counted.
    EXPECT_NE(std::string(summary.begin(), summary.end()).find("\"bytes\":1"), std::string::npos);
    close(peer);
    close(listener);
  }
}

TEST(CaptureAndSend, SendRefusesSpeedsAndRatesThatMeanNothing) {
  TempDir dir;
  const std::string bytes = dir.Path() + "/bytes.bin";
  std::ofstream(bytes, std::ios::binary) << "x";
  for (const char* option : {"--speed", "--rate"}) {
    // Not a number, infinite, zero, negative, huge, tiny and non-numeric: each of these values
    // must be refused.
    for (const char* value : {"nan", "inf", "0", "-1", "1e300", "abc", "1e-9"}) {
      // The short --wait-seconds keeps a wrongly accepted value from waiting long on port 9.
      const pid_t send =
          SpawnCli({"send", option, value, "--wait-seconds", "0.1", "-1,127.0.0.1,9", bytes},
                   dir.Path() + "/out.json");
      const int status = FinishCli(send);
      EXPECT_NE(status, 0) << option << " " << value;
      // Status 3 means the options were accepted and port 9 was tried, so every refusal must come
      // before that step.
      EXPECT_NE(status, 3) << option << " " << value << " was taken and the port tried";
    }
  }
}
