// The bundled console scripts (assets/scripts/) under telvane-cli parse, over
// the captures their generators write: the packets and values each console
// sends, and damage on the wire that costs only the damaged packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/k_buffered_file.h"
#include "ports/k_capture_file.h"
#include "tests/base/temp_dir.h"
#include "tools/telvane-cli/command_registry.h"

namespace {

using nlohmann::json;

// Runs the telvane-cli parse command in-process over the bundled console scripts and the captures
// recorded for them, and checks the packets and field values each script pulls out. CaptureBytes
// flattens a capture into its raw wire bytes. Parse writes those bytes to a temporary file and
// hands it to ParseFile, which sends std::cout to a buffer, calls RunCli with --events, and turns
// each JSON output line into a Packet or a bad-check count. The damage tests cut a feed into
// pieces with Split, alter one piece and rejoin them with Join. ExpectOnlyOneLost then requires
// the clean packet list minus exactly one packet.
const std::string kScripts =
    (std::filesystem::path(TELVANE_TEST_DATA).parent_path().parent_path() / "assets" / "scripts")
        .string();

// One packet as the CLI reports it. Defaulted equality lets whole packet lists be compared: packet
// order matters, field order does not, since the map keeps names sorted.
struct Packet {
  std::string definition;
  std::map<std::string, std::string> values;
  bool operator==(const Packet&) const = default;
};

// gtest finds this overload by argument-dependent lookup and uses it to print a Packet in failure
// messages, as the definition followed by name=value pairs in sorted name order.
void PrintTo(const Packet& packet, std::ostream* out) {
  *out << packet.definition;
  for (const auto& [name, value] : packet.values) *out << " | " << name << "=" << value;
}

// Everything one CLI run yields: the packets in output order and the number of events that
// reported a failed trailer check.
struct Parsed {
  std::vector<Packet> packets;
  int badChecks = 0;
  // Returns pointers into packets, in feed order, for every packet of the given definition, or an
  // empty vector when none match. The pointers are valid only while this Parsed lives unchanged.
  std::vector<const Packet*> Of(const std::string& definition) const {
    std::vector<const Packet*> found;
    for (const Packet& packet : packets) {
      if (packet.definition == definition) found.push_back(&packet);
    }
    return found;
  }
};

// Appends the bytes of every chunk in the named capture and drops the chunk timing, so the result
// is the plain stream a script sees on the wire. Reading ends when Next returns false.
std::string CaptureBytes(const std::string& name) {
  KBufferedFile file(KString((kScripts + "/" + name).c_str()), 4096);
  file.Open(KFile::kRead, KFile::kOpenExisting);
  KCapture::Reader reader(file);
  KCapture::Chunk chunk;
  std::string bytes;
  while (reader.Next(chunk)) bytes.append(chunk.bytes.begin(), chunk.bytes.end());
  return bytes;
}

// Runs telvane-cli parse SCRIPT over the file `input`, with the debug events.
Parsed ParseFile(const std::string& script, const std::string& input) {
  const std::string path = kScripts + "/" + script;
  // argv holds c_str pointers into path and input, so both strings must outlive the RunCli call.
  // --events adds the event lines that ParseFile counts into badChecks.
  std::vector<const char*> argv = {"telvane-cli", "parse", path.c_str(), input.c_str(), "--events"};
  std::ostringstream out;
  // The CLI's output is captured by pointing std::cout at a string buffer, and the old buffer is
  // restored right after RunCli, before any check writes output.
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  const int status = RunCli(static_cast<int>(argv.size()), argv.data());
  std::cout.rdbuf(saved);
  EXPECT_EQ(status, 0);
  Parsed parsed;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    // Each output line must be one JSON object. json::parse throws on any other line, and gtest
    // reports the exception as a test failure.
    const json item = json::parse(line);
    if (item["type"] == "event") {
      // The bool adds as 0 or 1, so each event whose text ends in " BAD TRL}" counts once.
      parsed.badChecks += std::string(item["text"]).ends_with(" BAD TRL}");
      continue;
    }
    if (item["type"] != "packet") continue;
    Packet packet{item["definition"], {}};
    for (const json& field : item["fields"]) {
      // Every field of a delivered packet must have matched, and the failing JSON line is printed.
      // A repeated field name overwrites the earlier value in the map.
      EXPECT_TRUE(field["matched"].get<bool>()) << line;
      packet.values[field["name"]] = field["value"];
    }
    parsed.packets.push_back(std::move(packet));
  }
  return parsed;
}

// The same over the bytes `feed`.
Parsed Parse(const std::string& script, const std::string& feed) {
  // home must outlive ParseFile because the feed file lives in its directory. The ofstream is a
  // temporary, so it is flushed and closed at the end of its statement, before the CLI opens the
  // file.
  TempDir home;
  const std::string input = home.Path() + "/feed.bin";
  std::ofstream(input, std::ios::binary)
      .write(feed.data(), static_cast<std::streamsize>(feed.size()));
  return ParseFile(script, input);
}

// Pieces of a feed that each start with `start`: frames, modules, lines.
std::vector<std::string> Split(const std::string& feed, const std::string& starts) {
  std::vector<std::string> pieces;
  for (const char ch : feed) {
    // A new piece begins at the first byte and at every byte found in starts, which stays as the
    // first byte of its piece. Bytes before the first start byte form a piece of their own.
    // Example: Split("xAbAc", "A") gives "x", "Ab", "Ac", and Join puts them back byte for byte.
    if (pieces.empty() || starts.find(ch) != std::string::npos) pieces.emplace_back();
    pieces.back() += ch;
  }
  return pieces;
}

// Concatenates the pieces in order, undoing Split exactly.
std::string Join(const std::vector<std::string>& pieces) {
  std::string feed;
  for (const std::string& piece : pieces) feed += piece;
  return feed;
}

// The damaged feed delivers exactly the clean packets but one, of `definition`.
void ExpectOnlyOneLost(const Parsed& clean, const Parsed& damaged, const std::string& definition) {
  // An ASSERT failure returns from this helper at once, which keeps the indexing below in range.
  ASSERT_EQ(damaged.packets.size() + 1, clean.packets.size());
  size_t lost = 0;
  while (lost < damaged.packets.size() && damaged.packets[lost] == clean.packets[lost]) ++lost;
  EXPECT_EQ(clean.packets[lost].definition, definition);
  // Every packet after the gap must line up with the clean packet one index later.
  for (size_t i = lost; i < damaged.packets.size(); ++i) {
    ASSERT_EQ(damaged.packets[i], clean.packets[i + 1]) << "packet " << i << " after the damage";
  }
}

// Basketball script over its capture: team names, period, fouls, every clock frame and the first
// home score. It also checks that parse reads the capture file the same way as its flattened
// bytes.
TEST(ConsoleScriptsCliTest, DaktronicsBasketballClockScoresAndNames) {
  const std::string feed = CaptureBytes("daktronics/basketball.tvcap");
  const Parsed parsed = Parse("daktronics/allsport-basketball.rss", feed);
  EXPECT_EQ(parsed.badChecks, 0);
  // parse reads a capture file as the bytes of its chunks.
  EXPECT_EQ(
      ParseFile("daktronics/allsport-basketball.rss", kScripts + "/daktronics/basketball.tvcap")
          .packets,
      parsed.packets);
  ASSERT_EQ(parsed.Of("Home Team Name").size(), 1u);
  EXPECT_EQ(parsed.Of("Home Team Name")[0]->values.at("Home Team Name"), "CHRONVALE");
  EXPECT_EQ(parsed.Of("Guest Team Name")[0]->values.at("Guest Team Name"), "RIVERTON");
  EXPECT_EQ(parsed.Of("Period")[0]->values.at("Period"), "2");
  EXPECT_EQ(parsed.Of("Home Team Fouls")[0]->values.at("Home Team Fouls"), "4");
  // Every clock frame of the capture arrives: one a tenth from 8:00 to 7:50.
  const auto clock = parsed.Of("Main Clock");
  // One frame per tenth from 8:00.0 down to 7:50.0 is 100 steps, plus the first frame, giving 101.
  ASSERT_EQ(clock.size(), 101u);
  EXPECT_EQ(clock.front()->values.at("Main Clock Time"), "8:00");
  EXPECT_EQ(clock.front()->values.at("Main Clock Time Tenths"), "8:00.0");
  EXPECT_EQ(clock[1]->values.at("Main Clock Time Tenths"), "7:59.9");
  EXPECT_EQ(clock.back()->values.at("Main Clock Time"), "7:50");
  EXPECT_EQ(clock.back()->values.at("Main Clock Stopped"), "s");
  EXPECT_EQ(clock.front()->values.at("Main Clock Stopped"), "");
  const auto home = parsed.Of("Home Team Score");
  // The ASSERT guards the front access, and only the first home score is pinned.
  ASSERT_GE(home.size(), 2u);
  EXPECT_EQ(home.front()->values.at("Home Team Score"), "38");
}

// Swimming script: the one event packet, the running time, and two touches for each of lanes 1 to
// 8.
TEST(ConsoleScriptsCliTest, DaktronicsSwimmingRunningTimeAndPlaces) {
  const Parsed parsed =
      Parse("daktronics/omnisport-swimming.rss", CaptureBytes("daktronics/swimming.tvcap"));
  EXPECT_EQ(parsed.badChecks, 0);
  ASSERT_EQ(parsed.Of("Event").size(), 1u);
  EXPECT_EQ(parsed.Of("Event")[0]->values.at("Event Number"), "12");
  EXPECT_EQ(parsed.Of("Event")[0]->values.at("Heat Number"), "3");
  const auto running = parsed.Of("Running Time");
  ASSERT_GT(running.size(), 580u);
  EXPECT_EQ(running[0]->values.at("Running Time"), "0.10");
  // Running times step by a tenth from 0.10, so index 599 carries 0.10 + 599 × 0.10 = 60.00
  // seconds, shown as 1:00.00.
  EXPECT_EQ(running[599]->values.at("Running Time"), "1:00.00");
  // Each of the eight lanes: a split without a place, then its finish.
  std::vector<std::string> places;
  for (int lane = 1; lane <= 8; ++lane) {
    const std::string name = "Lane " + std::to_string(lane);
    const auto touches = parsed.Of(name);
    ASSERT_EQ(touches.size(), 2u) << name;
    EXPECT_EQ(touches[0]->values.at(name + " Place"), "");
    EXPECT_EQ(touches[0]->values.at(name + " Length"), "1");
    EXPECT_EQ(touches[1]->values.at(name + " Length"), "2");
    places.push_back(touches[1]->values.at(name + " Place"));
  }
  // Sorted, the finish places must be exactly 1 to 8, each once.
  std::sort(places.begin(), places.end());
  EXPECT_EQ(places, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_TRUE(parsed.Of("Lane 9").empty());
}

// Damages one clock frame in four ways, or adds noise, and expects only that frame to be lost,
// with a bad check reported where the trailer no longer fits.
TEST(ConsoleScriptsCliTest, DaktronicsDamageCostsOnlyTheDamagedFrame) {
  const std::string feed = CaptureBytes("daktronics/basketball.tvcap");
  const std::string script = "daktronics/allsport-basketball.rss";
  const Parsed clean = Parse(script, feed);
  // Each piece starts with a \x16 byte, so frames[i] is one frame with everything up to the next
  // one.
  const std::vector<std::string> frames = Split(feed, "\x16");
  ASSERT_GT(frames.size(), 60u);
  // A clock frame in the middle of the run, followed by another clock frame.
  const size_t victim = 40;
  // Frames 40 and 41 must hold the same bytes at offsets 9 to 20, which fails early if the capture
  // no longer has frame 40 followed by a frame of the same kind. The literal is split so that the
  // hex escape does not take in the digits after it.
  ASSERT_EQ(frames[victim].substr(9, 12),
            "\x01"
            "0042100000\x02");
  ASSERT_EQ(frames[victim + 1].substr(9, 12),
            "\x01"
            "0042100000\x02");
  {
    SCOPED_TRACE("a wrong checksum digit");
    std::vector<std::string> damaged = frames;
    std::string& frame = damaged[victim];
    // The second-to-last byte is set to '1' if it was '0', and to '0' otherwise, so it always
    // changes.
    char& digit = frame[frame.size() - 2];
    digit = digit == '0' ? '1' : '0';
    const Parsed parsed = Parse(script, Join(damaged));
    ExpectOnlyOneLost(clean, parsed, "Main Clock");
    EXPECT_EQ(parsed.badChecks, 1);
  }
  {
    SCOPED_TRACE("a frame cut off before its EOT");
    std::vector<std::string> damaged = frames;
    // Keeping only the first 30 bytes drops the end of the frame. Only that frame may be lost, so
    // the next frame must still be read.
    damaged[victim].resize(30);
    ExpectOnlyOneLost(clean, Parse(script, Join(damaged)), "Main Clock");
  }
  {
    SCOPED_TRACE("a changed character of the text");
    std::vector<std::string> damaged = frames;
    // XOR 0x01 flips the low bit of byte 25, changing one character of the text while the trailer
    // stays as sent, so only the check can catch it.
    damaged[victim][25] ^= 0x01;
    const Parsed parsed = Parse(script, Join(damaged));
    ExpectOnlyOneLost(clean, parsed, "Main Clock");
    EXPECT_EQ(parsed.badChecks, 1);
  }
  {
    SCOPED_TRACE("noise between frames");
    std::vector<std::string> damaged = frames;
    // Junk bytes go after frame 1 and after every seventh frame from there. The packets and the
    // check count must be the same as for the clean feed.
    for (size_t i = 1; i < damaged.size(); i += 7) {
      damaged[i] += std::string(
          "\x17\x04"
          "7F\x01"
          "0042\x02noise\x03\xff",
          16);
    }
    const Parsed parsed = Parse(script, Join(damaged));
    EXPECT_EQ(parsed.packets, clean.packets);
    EXPECT_EQ(parsed.badChecks, 0);
  }
}

// Colorado-style swimming script: digits from the capture become running, split and finish times.
TEST(ConsoleScriptsCliTest, ColoradoTimeSwimmingDigitsBecomeTimes) {
  const Parsed parsed = Parse("cts/swimming.rss", CaptureBytes("cts/swimming.tvcap"));
  EXPECT_EQ(parsed.badChecks, 0);
  ASSERT_EQ(parsed.Of("Event Heat").size(), 1u);
  EXPECT_EQ(parsed.Of("Event Heat")[0]->values.at("Event"), "14");
  EXPECT_EQ(parsed.Of("Event Heat")[0]->values.at("Heat"), "2");
  const auto running = parsed.Of("Running Time");
  ASSERT_GT(running.size(), 600u);
  // Dark leading digits take their separator with them.
  EXPECT_EQ(running[0]->values.at("Running Time"), "0.10");
  EXPECT_EQ(running[98]->values.at("Running Time"), "9.90");
  // Index i carries (i + 1) tenths, so 98 gives 9.90 and 99 gives 10.00, the first time with a
  // tens digit.
  EXPECT_EQ(running[99]->values.at("Running Time"), "10.00");
  EXPECT_EQ(running[599]->values.at("Running Time"), "1:00.00");
  std::vector<std::string> places;
  for (int lane = 1; lane <= 8; ++lane) {
    const std::string name = "Lane " + std::to_string(lane);
    const auto modules = parsed.Of(name);
    ASSERT_EQ(modules.size(), 2u) << name;
    EXPECT_EQ(modules[0]->values.at(name + " Lane"), std::to_string(lane));
    EXPECT_EQ(modules[0]->values.at(name + " Time"), "");
    EXPECT_EQ(modules[1]->values.at(name + " Lane"), std::to_string(lane));
    const std::string time = modules[1]->values.at(name + " Time");
    // A finish time must be five characters, or seven beginning with "1:".
    EXPECT_TRUE(time.size() == 5 || (time.size() == 7 && time.starts_with("1:"))) << time;
    places.push_back(modules[1]->values.at(name + " Place"));
  }
  std::sort(places.begin(), places.end());
  EXPECT_EQ(places, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
}

TEST(ConsoleScriptsCliTest, ColoradoTimeDamageCostsOnlyTheDamagedModule) {
  const std::string feed = CaptureBytes("cts/swimming.tvcap");
  const std::string script = "cts/swimming.rss";
  const Parsed clean = Parse(script, feed);
  // Modules start at a byte with the high bit set.
  std::string starts;
  // Every byte value from 0x80 to 0xFF starts a module.
  for (int ch = 0x80; ch <= 0xFF; ++ch) starts += static_cast<char>(ch);
  const std::vector<std::string> modules = Split(feed, starts);
  // The finish of lane 3 (channel byte B8), the last module of that lane.
  size_t victim = modules.size();
  for (size_t i = 0; i < modules.size(); ++i) {
    if (static_cast<unsigned char>(modules[i][0]) == 0xB8) victim = i;
  }
  ASSERT_LT(victim, modules.size());
  ASSERT_EQ(modules[victim].size(), 9u);
  {
    SCOPED_TRACE("a module cut short");
    std::vector<std::string> damaged = modules;
    // Removing bytes 3 to 5 leaves six of the nine bytes, and the parser reports one failed check.
    damaged[victim].erase(3, 3);
    const Parsed parsed = Parse(script, Join(damaged));
    ExpectOnlyOneLost(clean, parsed, "Lane 3");
    EXPECT_EQ(parsed.badChecks, 1);
  }
  {
    SCOPED_TRACE("a digit in the wrong place");
    std::vector<std::string> damaged = modules;
    // XOR 0x10 changes byte 6 of the module, and only that module may be lost.
    damaged[victim][6] = static_cast<char>(damaged[victim][6] ^ 0x10);
    ExpectOnlyOneLost(clean, Parse(script, Join(damaged)), "Lane 3");
  }
  {
    SCOPED_TRACE("noise between modules");
    std::vector<std::string> damaged = modules;
    // Three bytes, none with the high bit set, go after module 1 and every fifth module from
    // there. They start no module, and the packets must be unchanged.
    for (size_t i = 1; i < damaged.size(); i += 5) damaged[i] += "\x03\x11\x7f";
    EXPECT_EQ(Parse(script, Join(damaged)).packets, clean.packets);
  }
}

// Time lines and new-number lines of the tdc8001 script, including the status and channel values
// of the last lines.
TEST(ConsoleScriptsCliTest, AlgeTdcLinesAndNewNumbers) {
  const Parsed parsed = Parse("alge/tdc8001.rss", CaptureBytes("alge/tdc8001.tvcap"));
  const auto times = parsed.Of("Time");
  ASSERT_EQ(times.size(), 12u);
  EXPECT_EQ(times[0]->values.at("Status"), "");
  EXPECT_EQ(times[0]->values.at("Number"), "0001");
  EXPECT_EQ(times[0]->values.at("Channel"), "C0");
  // The time is 13 characters, the same length as the "10:33:21.5000" of the last line.
  EXPECT_EQ(times[0]->values.at("Time").size(), 13u);
  EXPECT_EQ(times[0]->values.at("Time").substr(0, 6), "10:30:");
  EXPECT_EQ(times[0]->values.at("Group"), "01");
  EXPECT_EQ(times[1]->values.at("Channel"), "C1");
  EXPECT_EQ(times[10]->values.at("Status"), "c");
  EXPECT_EQ(times[11]->values.at("Status"), "?");
  EXPECT_EQ(times[11]->values.at("Channel"), "C1");
  EXPECT_EQ(times[11]->values.at("Time"), "10:33:21.5000");
  EXPECT_EQ(times[11]->values.at("Group"), "00");
  const auto numbers = parsed.Of("New Number");
  ASSERT_EQ(numbers.size(), 5u);
  EXPECT_EQ(numbers[4]->values.at("New Number"), "0005");
}

TEST(ConsoleScriptsCliTest, AlgeTimyLinesWithoutGroup) {
  const Parsed parsed = Parse("alge/timy.rss", CaptureBytes("alge/timy.tvcap"));
  // The running time lines between them are too short to be read.
  ASSERT_EQ(parsed.packets.size(), 12u);
  EXPECT_EQ(parsed.packets[0].values.at("Number"), "1");
  EXPECT_EQ(parsed.packets[0].values.at("Channel"), "c0");
  EXPECT_EQ(parsed.packets[11].values.at("Channel"), "c1M");
  EXPECT_EQ(parsed.packets[11].values.at("Time"), "10:33:21.5000");
}

TEST(ConsoleScriptsCliTest, AlgeDamageCostsOnlyTheDamagedLine) {
  const std::string feed = CaptureBytes("alge/tdc8001.tvcap");
  const std::string script = "alge/tdc8001.rss";
  const Parsed clean = Parse(script, feed);
  // Lines as they follow their CR; piece 2 is the first finish line.
  const std::vector<std::string> lines = Split(feed, "\r");
  ASSERT_EQ(lines[2].substr(0, 9), "\r 0001 C1");
  // Cuts of 1, 3 and 12 bytes from offset 10 of the first finish line must each lose only that one
  // Time packet.
  for (const size_t cut : {1, 3, 12}) {
    SCOPED_TRACE(cut);
    std::vector<std::string> damaged = lines;
    damaged[2].erase(10, cut);
    ExpectOnlyOneLost(clean, Parse(script, Join(damaged)), "Time");
  }
  {
    SCOPED_TRACE("noise lines between the lines");
    std::vector<std::string> damaged = lines;
    for (size_t i = 1; i < damaged.size(); i += 2) damaged[i] += "\r\x7f#noise";
    EXPECT_EQ(Parse(script, Join(damaged)).packets, clean.packets);
  }
}

// Results script: running times, eight header pages going from unofficial to official, and the
// result lines on each page.
TEST(ConsoleScriptsCliTest, FinishLynxRunningTimeAndResultPages) {
  const Parsed parsed = Parse("finishlynx/results.rss", CaptureBytes("finishlynx/results.tvcap"));
  const auto running = parsed.Of("Running Time");
  ASSERT_GT(running.size(), 100u);
  EXPECT_EQ(running[0]->values.at("Running Time"), "0.1");
  const auto headers = parsed.Of("Results Header");
  ASSERT_EQ(headers.size(), 8u);
  EXPECT_EQ(headers[0]->values.at("Official"), "UNOFFICIAL");
  EXPECT_EQ(headers[7]->values.at("Official"), "OFFICIAL");
  EXPECT_EQ(headers[7]->values.at("Event Name"), "Women 100m Final");
  EXPECT_EQ(headers[7]->values.at("Wind"), "+0.4");
  // The page grows by a line each time: line n is sent 9 - n times.
  for (int line = 1; line <= 8; ++line) {
    const std::string n = std::to_string(line);
    const auto lines = parsed.Of("Result " + n);
    // Result 1 is sent 8 times and result 8 once, 36 result packets in all.
    ASSERT_EQ(lines.size(), static_cast<size_t>(9 - line)) << line;
    EXPECT_EQ(lines.back()->values.at("Place " + n), n);
    EXPECT_FALSE(lines.back()->values.at("Name " + n).empty());
    EXPECT_EQ(lines.back()->values.at("Affiliation " + n).size(), 3u);
  }
  EXPECT_EQ(parsed.Of("Result 1").back()->values.at("Name 1"), "Noor Haddad");
}

TEST(ConsoleScriptsCliTest, FinishLynxDamageCostsOnlyTheDamagedPacket) {
  const std::string feed = CaptureBytes("finishlynx/results.tvcap");
  const std::string script = "finishlynx/results.rss";
  const Parsed clean = Parse(script, feed);
  // Packets start with STX and end with ETX; the line number after "R" may
  // itself be an STX.
  std::vector<std::string> packets;
  // A piece from Split starts a new packet only when the packet so far ends with ETX. Otherwise
  // the piece began with an STX inside a packet and is joined back onto it.
  for (const std::string& piece : Split(feed, "\x02")) {
    if (packets.empty() || packets.back().back() == '\x03') packets.emplace_back();
    packets.back() += piece;
  }
  // The last page: its header, then result lines 1 to 8.
  const size_t victim = packets.size() - 5;
  ASSERT_EQ(packets[victim].substr(0, 3), "\x02R\x04");
  {
    SCOPED_TRACE("a result line cut before its end");
    std::vector<std::string> damaged = packets;
    // Only the first 12 bytes of the packet are kept, which removes its ETX.
    damaged[victim].resize(12);
    ExpectOnlyOneLost(clean, Parse(script, Join(damaged)), "Result 4");
  }
  {
    SCOPED_TRACE("noise between packets");
    std::vector<std::string> damaged = packets;
    // The noise goes after packet 1 and every third packet from there, and the packets must be
    // unchanged.
    for (size_t i = 1; i < damaged.size(); i += 3) damaged[i] += "|\x03noise|\x03";
    EXPECT_EQ(Parse(script, Join(damaged)).packets, clean.packets);
  }
}

}  // namespace
