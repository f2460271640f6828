/*
 * Runs the HTTP output over real loopback sockets. Each test owns a 64×32 memory surface painted
 * in one colour, a FakeHost and a THttpOutput with short limits, calls Start, and then drives the
 * server through PumpUntil while Peer sockets send raw HTTP text and collect what comes back.
 * Request opens a new connection for each call, and Execute wraps a command as a POST to /execute.
 * Parts cuts the complete JPEG frames out of a chunked multipart reply. The tests cover routing,
 * frames shared between clients, event-stream diffs, command authorization, the client limit, and
 * clients that are stuck, slow or oversized. To change settings, a test calls Stop and then Start
 * again.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/k_memory_stream.h"
#include "render/k_bitmap.h"
#include "render/k_jpeg_codec.h"
#include "tests/outputs/http_test_support.h"

namespace {

// The short deadlines (800 ms per request, 2 s idle, 500 ms keep-alive) let the timeout tests
// finish in seconds.
THttpLimits QuickLimits() {
  THttpLimits limits;
  limits.requestMs = 800;
  limits.idleSeconds = 2;
  limits.keepAliveMs = 500;
  return limits;
}

class HttpServer : public testing::Test {
 protected:
  HttpServer() : surface(64, 32), output(surface, host, QuickLimits()) { Paint(0x00FF8000u); }

  // Empty address and token leave the server's defaults in place. maxFps 50 caps how often frames
  // are encoded. A failed ASSERT here returns only from Start, so the test records the failure but
  // the caller keeps running.
  void Start(const std::string& address = "", const std::string& token = "") {
    THttpSettings settings;
    settings.address = address;
    settings.token = token;
    settings.maxFps = 50;
    std::string error;
    ASSERT_TRUE(output.Start(settings, error)) << error;
    ASSERT_GT(output.Server().Port(), 0);
  }
  void Paint(uint32_t colour) {
    std::vector<uint32_t> pixels(64 * 32, colour);
    surface.CopyBlock(KRect::FromSize(0, 0, 64, 32), pixels.data());
  }
  // One request on a new connection, pumped until its answer is complete.
  std::string Request(const std::string& text, std::string* body = nullptr) {
    // A new Peer for every call means each request starts on a fresh connection. It is pumped
    // until ResponseComplete finds the whole body, and the raw reply, headers included, is
    // returned.
    Peer peer(output.Server().Port());
    peer.Send(text);
    PumpUntil(output, {&peer}, [&] { return ResponseComplete(peer.received, body); });
    return peer.received;
  }
  std::string Execute(const std::string& command, const std::string& headers = "") {
    // Content-Length is the byte count of the command. Any extra headers must each end in \r\n so
    // that the blank line still ends the header.
    return Request("POST /execute HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                   "Content-Length: " + std::to_string(command.size()) + "\r\n\r\n" + command);
  }

  KMemorySurface surface;
  FakeHost host;
  THttpOutput output;
};

// The JPEG parts of a multipart stream that are complete.
std::vector<std::string> Parts(const std::string& response) {
  std::vector<std::string> parts;
  // The chunk framing is removed first, so the part headers and part bodies can be searched as one
  // stream.
  const std::string stream = Dechunked(response);
  const std::string head = "Content-Type: image/jpeg\r\nContent-Length: ";
  for (size_t at = stream.find(head); at != std::string::npos; at = stream.find(head, at)) {
    at += head.size();
    const size_t end = stream.find("\r\n\r\n", at);
    if (end == std::string::npos) break;
    // The length is the digits between the Content-Length header and the blank line that ends the
    // part header.
    const size_t size = std::stoul(stream.substr(at, end - at));
    // A part counts once the boundary after it has arrived.
    if (stream.compare(end + 4 + size, 18, "\r\n--telvaneframe\r\n") != 0) break;
    parts.push_back(stream.substr(end + 4, size));
    // The search resumes past this part's bytes, so JPEG data is never scanned for a header.
    at = end + 4 + size;
  }
  return parts;
}

TEST_F(HttpServer, ServesThePageTheStateAndThePictureAndNothingElse) {
  Start();
  std::string body;
  std::string reply = Request(Get("/"), &body);
  EXPECT_EQ(StatusOf(reply), 200);
  EXPECT_NE(reply.find("text/html"), std::string::npos);
  // The page must refer to the frame stream and open the event stream, because the browser test
  // reads the board through them.
  EXPECT_NE(body.find("/board.mjpeg"), std::string::npos);
  EXPECT_NE(body.find("EventSource(\"/events\")"), std::string::npos);

  host.SetValues("3", "12.34");
  reply = Request(Get("/state.json"), &body);
  EXPECT_EQ(StatusOf(reply), 200);
  const auto state = nlohmann::json::parse(body);
  EXPECT_EQ(state["layout"], "Start");
  EXPECT_EQ(state["sources"][0]["name"], "Timer");
  EXPECT_EQ(state["sources"][0]["status"], "Running");
  EXPECT_EQ(state["packets"][0]["packet"], "Race");
  EXPECT_EQ(state["packets"][0]["fields"]["Time"], "12.34");

  reply = Request(Get("/board.png"), &body);
  EXPECT_EQ(StatusOf(reply), 200);
  ASSERT_GT(body.size(), 24u);
  // Bytes 1 to 3 of the PNG signature spell PNG.
  EXPECT_EQ(body.substr(1, 3), "PNG");
  // IHDR width and height, big-endian.
  EXPECT_EQ(static_cast<uint8_t>(body[19]), 64);
  EXPECT_EQ(static_cast<uint8_t>(body[23]), 32);

  // Unknown paths and paths that climb out of the root both get 404.
  EXPECT_EQ(StatusOf(Request(Get("/etc/passwd"))), 404);
  EXPECT_EQ(StatusOf(Request(Get("/../telvane.cfg"))), 404);
  // /execute takes only POST, as Execute sends it, and DELETE is refused for every path.
  EXPECT_EQ(StatusOf(Request(Get("/execute"))), 405);
  EXPECT_EQ(StatusOf(Request("DELETE / HTTP/1.1\r\nHost: x\r\n\r\n")), 405);
}

TEST_F(HttpServer, NoClientNoWork) {
  Start();
  for (int i = 0; i < 5; ++i) {
    // The colour is i times blue, so it differs on every pass and the surface really changes. Even
    // so, no frame may be encoded without a client.
    Paint(0x000000FFu * static_cast<uint32_t>(i));
    output.Poll();
  }
  KWaitSet set;
  output.CollectWaits(set);
  EXPECT_FALSE(set.HasDeadline());
  // With no client connected, the wait set holds a single descriptor and no timer.
  EXPECT_EQ(set.Descriptors().size(), 1u);
  EXPECT_EQ(output.Frames().FramesEncoded(), 0u);
  EXPECT_FALSE(output.State().Listening());
}

TEST_F(HttpServer, JpegStreamSendsDecodableFramesOncePerChangeSharedByAllClients) {
  Start();
  Peer a(output.Server().Port());
  Peer b(output.Server().Port());
  a.Send(Get("/board.mjpeg"));
  b.Send(Get("/board.mjpeg"));
  // The first frame comes twice, so that a browser shows it at once.
  ASSERT_TRUE(PumpUntil(output, {&a, &b}, [&] {
    return Parts(a.received).size() == 2 && Parts(b.received).size() == 2;
  }));
  EXPECT_EQ(Parts(a.received)[0], Parts(a.received)[1]);
  EXPECT_NE(a.received.find("multipart/x-mixed-replace; boundary=telvaneframe"), std::string::npos);
  EXPECT_EQ(output.Frames().FramesEncoded(), 1u);
  // A blue repaint must give each client exactly one more part and the encoder exactly one more
  // frame.
  Paint(0x000000FFu);
  ASSERT_TRUE(PumpUntil(output, {&a, &b}, [&] {
    return Parts(a.received).size() == 3 && Parts(b.received).size() == 3;
  }));
  EXPECT_EQ(output.Frames().FramesEncoded(), 2u);
  const std::string last = Parts(a.received)[2];
  EXPECT_EQ(last, Parts(b.received)[2]);
  KMemoryStream stream(last.data(), last.size());
  KBitmap bitmap;
  KJpegCodec::Read(bitmap, stream);
  EXPECT_EQ(bitmap.Width(), 64);
  EXPECT_EQ(bitmap.Height(), 32);
  uint8_t red = 0, green = 0, blue = 0;
  ASSERT_TRUE(bitmap.GetPixel(10, 10, red, green, blue));
  // A loose tolerance on a pure blue pixel allows for JPEG loss.
  EXPECT_LT(red, 16);
  EXPECT_LT(green, 16);
  EXPECT_GT(blue, 235);
  a.Close();
  b.Close();
  // After both peers close, the server must notice and drop both frame streams.
  ASSERT_TRUE(PumpUntil(output, {}, [&] { return output.Server().FrameStreams() == 0; }));
}

TEST_F(HttpServer, EventStreamSendsTheStateOnConnectThenOnlyChanges) {
  Start();
  host.SetValues("1", "10.00");
  Peer peer(output.Server().Port());
  peer.Send(Get("/events"));
  // The first message on a new stream is a full state event that already carries the current Time.
  ASSERT_TRUE(PumpUntil(output, {&peer}, [&] {
    return peer.received.find("\n\n") != std::string::npos &&
           peer.received.find("event: state") != std::string::npos;
  }));
  EXPECT_NE(peer.received.find("text/event-stream"), std::string::npos);
  EXPECT_NE(peer.received.find("\"Time\":\"10.00\""), std::string::npos);

  // The buffer is cleared so that the next search sees only data sent after this point.
  peer.received.clear();
  host.SetValues("1", "10.51");
  output.State().Packet(KString("Timer"), host.definition);
  ASSERT_TRUE(PumpUntil(output, {&peer},
                        [&] { return peer.received.find("event: packet") != std::string::npos; }));
  // Only the field that changed.
  EXPECT_NE(peer.received.find("\"fields\":{\"Time\":\"10.51\"}"), std::string::npos)
      << peer.received;

  // An unchanged packet sends nothing; a layout switch and a trigger do.
  peer.received.clear();
  // Sending the same values again must produce nothing. The layout change and the trigger
  // (Action=Off arrives as "off") each produce an event.
  output.State().Packet(KString("Timer"), host.definition);
  host.layout = "Results";
  output.State().SourceCommand(KString("Command=Trigger;Name=Go;Action=Off"));
  ASSERT_TRUE(PumpUntil(output, {&peer}, [&] {
    return peer.received.find("\"layout\":\"Results\"") != std::string::npos &&
           peer.received.find("\"trigger\":\"Go\",\"action\":\"off\"") != std::string::npos;
  }));
  EXPECT_EQ(peer.received.find("event: packet"), std::string::npos);

  // A page that reconnects has the current values at once.
  peer.Close();
  // A new connection receives a state event that already includes the last packet, the new layout
  // and the trigger's state.
  Peer again(output.Server().Port());
  again.Send(Get("/events"));
  ASSERT_TRUE(PumpUntil(output, {&again},
                        [&] { return again.received.find("10.51") != std::string::npos; }));
  EXPECT_NE(again.received.find("\"layout\":\"Results\""), std::string::npos);
  EXPECT_NE(again.received.find("\"Go\":\"off\""), std::string::npos);
}

TEST_F(HttpServer, AnEventStreamThatFellBehindGetsTheWholeStateAgain) {
  Start();
  Peer peer(output.Server().Port());
  peer.Send(Get("/events"));
  ASSERT_TRUE(PumpUntil(output, {&peer},
                        [&] { return peer.received.find("event: state") != std::string::npos; }));
  peer.received.clear();
  // More than kMaxEvents changed packets are queued between two pumps. A client that falls that
  // far behind gets a fresh state event instead of the packet events it missed.
  for (size_t i = 0; i < TBoardState::kMaxEvents + 10; ++i) {
    host.SetValues("1", std::to_string(i).c_str());
    output.State().Packet(KString("Timer"), host.definition);
  }
  ASSERT_TRUE(PumpUntil(output, {&peer},
                        [&] { return peer.received.find("event: state") != std::string::npos; }));
  EXPECT_EQ(peer.received.find("event: packet"), std::string::npos);
}

TEST_F(HttpServer, CommandsOnLoopbackNeedTheTokenOnlyWhenOneIsSet) {
  Start();
  // With no token configured, a command is passed to the host unchanged and answered with a JSON
  // result of done.
  std::string reply = Execute("Command=LayoutDraw;Name=Results");
  EXPECT_EQ(StatusOf(reply), 200) << reply;
  EXPECT_NE(reply.find("\"result\":\"done\""), std::string::npos);
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0], "Command=LayoutDraw;Name=Results");

  // host.next sets the outcome of the next command. Busy maps to 503, and an error maps to 422
  // with its message in the body.
  host.next = {TExecuteResult::Outcome::kBusy, "a dialog is open"};
  reply = Execute("OpenLayout,/tmp/x.tln");
  EXPECT_EQ(StatusOf(reply), 503);
  EXPECT_NE(reply.find("\"result\":\"busy\""), std::string::npos);
  host.next = {TExecuteResult::Outcome::kError, "no layout window named Nope"};
  reply = Execute("Command=LayoutDraw;Name=Nope");
  EXPECT_EQ(StatusOf(reply), 422);
  EXPECT_NE(reply.find("no layout window named Nope"), std::string::npos);
  // An empty command and a command containing a newline are refused with 400.
  EXPECT_EQ(StatusOf(Execute("")), 400);
  EXPECT_EQ(StatusOf(Execute("a\nb")), 400);
  // A page of another site cannot drive the board through a local browser.
  EXPECT_EQ(StatusOf(Execute("Command=Trigger;Name=Go", "Origin: http://evil.example\r\n")), 403);
  EXPECT_EQ(host.commands.size(), 3u);

  output.Stop();
  Start("127.0.0.1", "s3cret");
  host.next = {};
  // Once a token is set, a missing header, a wrong bearer token and a Basic credential all get
  // 401, and the host sees none of them.
  EXPECT_EQ(StatusOf(Execute("Command=Trigger;Name=Go")), 401);
  EXPECT_EQ(StatusOf(Execute("Command=Trigger;Name=Go", "Authorization: Bearer wrong\r\n")), 401);
  EXPECT_EQ(StatusOf(Execute("Command=Trigger;Name=Go", "Authorization: Basic czNjcmV0\r\n")), 401);
  EXPECT_EQ(host.commands.size(), 3u);
  // The Bearer scheme is matched regardless of case.
  EXPECT_EQ(StatusOf(Execute("Command=Trigger;Name=Go", "Authorization: bearer s3cret\r\n")), 200);
  EXPECT_EQ(host.commands.size(), 4u);
  // Reads stay open.
  EXPECT_EQ(StatusOf(Request(Get("/state.json"))), 200);
}

TEST_F(HttpServer, CommandsBeyondLoopbackAlwaysNeedAToken) {
  // Bound beyond loopback without a token, every command is refused, and the reply mentions Token.
  Start("0.0.0.0");
  std::string reply = Execute("Command=Trigger;Name=Go");
  EXPECT_EQ(StatusOf(reply), 401);
  EXPECT_NE(reply.find("Token"), std::string::npos);
  EXPECT_TRUE(host.commands.empty());
  output.Stop();
  Start("0.0.0.0", "venue");
  EXPECT_EQ(StatusOf(Execute("Command=Trigger;Name=Go")), 401);
  EXPECT_EQ(StatusOf(Execute("Command=Trigger;Name=Go", "Authorization: Bearer venue\r\n")), 200);
  EXPECT_EQ(host.commands.size(), 1u);
}

TEST_F(HttpServer, TheThirtyThirdClientIsTurnedAwayAndItsPlaceFreedLater) {
  Start();
  std::vector<std::unique_ptr<Peer>> peers;
  std::vector<Peer*> all;
  // That makes 33 connections, one more than the 32 the test expects the server to keep.
  for (int i = 0; i < 33; ++i) {
    peers.push_back(std::make_unique<Peer>(output.Server().Port()));
    all.push_back(peers.back().get());
  }
  // The test waits until 32 connections have been accepted before any peer sends, so the refused
  // one is the last.
  ASSERT_TRUE(PumpUntil(output, all, [&] { return output.Server().Clients() == 32; }));
  // Let the last one be accepted too, then ask with it.
  for (int i = 0; i < 33; ++i) peers[static_cast<size_t>(i)]->Send(Get("/state.json"));
  // StatusOf returns 0 until a status line has arrived, so this waits for every peer to get an
  // answer.
  ASSERT_TRUE(PumpUntil(output, all, [&] {
    for (Peer* peer : all)
      if (StatusOf(peer->received) == 0) return false;
    return true;
  }));
  int ok = 0, refused = 0;
  for (Peer* peer : all) {
    ok += StatusOf(peer->received) == 200;
    refused += StatusOf(peer->received) == 503;
  }
  // Exactly one peer is turned away with 503, and every other peer is served.
  EXPECT_EQ(ok, 32);
  EXPECT_EQ(refused, 1);
  // Destroying the peers must bring the client count back to 0, after which a fresh request is
  // served again, so the refused slot is freed.
  peers.clear();
  all.clear();
  ASSERT_TRUE(PumpUntil(output, {}, [&] { return output.Server().Clients() == 0; }));
  EXPECT_EQ(StatusOf(Request(Get("/state.json"))), 200);
}

TEST_F(HttpServer, AClientThatNeverReadsIsDroppedWithoutHoldingBackTheOthers) {
  // Noisy frames of a real board's size fill any socket buffer quickly.
  surface.Resize(320, 180);
  Start();
  Peer stuck(output.Server().Port());
  stuck.reading = false;
  int size = 4096;
  // The small receive buffer, together with reading switched off, makes the server's send queue
  // for this peer back up quickly.
  setsockopt(stuck.Fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  stuck.Send(Get("/board.mjpeg"));
  Peer live(output.Server().Port());
  live.Send(Get("/board.mjpeg"));
  uint32_t seed = 1;
  std::vector<uint32_t> pixels(320 * 180);
  const bool dropped = PumpUntil(
      output, {&stuck, &live},
      [&] {
        // Every pass refills all 320×180 pixels from the running seed, so each frame differs from
        // the last and stays large.
        for (uint32_t& pixel : pixels) pixel = (seed = seed * 1103515245u + 12345u) >> 8;
        surface.CopyBlock(KRect::FromSize(0, 0, 320, 180), pixels.data());
        // The wait ends when only one frame stream is left, meaning the stuck peer has been
        // dropped. 15000 ms bounds the wait.
        return output.Server().FrameStreams() == 1;
      },
      15000);
  EXPECT_TRUE(dropped);
  // The live peer must still be open and must have received several frames while the stuck one was
  // filling up.
  EXPECT_FALSE(live.closed);
  const size_t before = Parts(live.received).size();
  EXPECT_GT(before, 3u);
  // A fresh repaint checks that the live peer keeps getting frames after the drop.
  Paint(0x00123456u);
  ASSERT_TRUE(PumpUntil(output, {&live}, [&] { return Parts(live.received).size() > before; }))
      << before << " " << live.received.size() << " " << output.Server().FrameStreams() << " "
      << output.Frames().FramesEncoded() << " " << live.closed;
}

TEST_F(HttpServer, OversizedRequestsAreRefusedWithoutBeingKept) {
  Start();
  // A 10 MB command announced as such is refused before its body.
  Peer big(output.Server().Port());
  // 10485760 is 10 × 1024 × 1024. The declared length alone is enough for a 413, even though 64
  // KiB of body follows.
  big.Send("POST /execute HTTP/1.1\r\nHost: x\r\nContent-Length: 10485760\r\n\r\n");
  big.Send(std::string(65536, 'a'));
  ASSERT_TRUE(PumpUntil(output, {&big}, [&] { return StatusOf(big.received) != 0; }));
  EXPECT_EQ(StatusOf(big.received), 413);
  // 10 MB of header lines.
  Peer header(output.Server().Port());
  header.Send("GET / HTTP/1.1\r\nHost: x\r\nX-Fill: ");
  const std::string block(65536, 'b');
  size_t sent = 0;
  PumpUntil(output, {&header}, [&] {
    // Send returns the bytes actually written, so `sent` counts only what the server took before
    // it refused or closed.
    if (sent < (10u << 20)) sent += header.Send(block);
    return header.closed || StatusOf(header.received) != 0;
  });
  EXPECT_TRUE(StatusOf(header.received) >= 400 || header.closed) << header.received.substr(0, 80);
  // Refused long before all of it was taken.
  EXPECT_LT(sent, 10u << 20);
  // A body without a length that runs past the limit.
  Peer chunked(output.Server().Port());
  chunked.Send("POST /execute HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
  // Four chunks of 0x800 (2048) bytes make 8192 bytes with no Content-Length, and the 413 shows
  // the body limit sits below that.
  for (int i = 0; i < 4; ++i) chunked.Send("800\r\n" + std::string(2048, 'c') + "\r\n");
  chunked.Send("0\r\n\r\n");
  ASSERT_TRUE(PumpUntil(output, {&chunked}, [&] { return StatusOf(chunked.received) != 0; }));
  EXPECT_EQ(StatusOf(chunked.received), 413);
  // None of the three oversized requests reached the host.
  EXPECT_TRUE(host.commands.empty());
}

TEST_F(HttpServer, ASlowlorisClientIsCutOffWhileOthersAreServed) {
  Start();
  Peer slow(output.Server().Port());
  // The request line is sent without ending the header, so the request stays open.
  slow.Send("GET / HTTP/1.1\r\n");
  int64_t nextByteMs = KWaitSet::NowMs();
  const int64_t startMs = nextByteMs;
  std::string body;
  bool servedMeanwhile = false;
  const bool cut = PumpUntil(
      output, {&slow},
      [&] {
        // One byte every 100 ms keeps the connection well inside the 2 s idle limit, so only the
        // 800 ms request deadline can end it.
        if (KWaitSet::NowMs() >= nextByteMs) {
          slow.Send("X");
          nextByteMs += 100;
        }
        if (!servedMeanwhile && KWaitSet::NowMs() > startMs + 300) {
          // After 300 ms, another client is served once while the slow one is still being fed.
          servedMeanwhile = StatusOf(Request(Get("/state.json"))) == 200;
        }
        return slow.closed;
      },
      30000);
  EXPECT_TRUE(cut);
  EXPECT_TRUE(servedMeanwhile);
  // Cut by the request deadline: a server that only minded idleness would
  // serve the dribble for as long as it lasts.
  EXPECT_LT(KWaitSet::NowMs() - startMs, 20000);
  // The slow peer is closed without receiving any status line.
  EXPECT_EQ(StatusOf(slow.received), 0);
}

}  // namespace
