/*
 * Drives the packet cutter with small scripts and raw byte streams through a RecordingSource, then
 * checks the packets, field values, match flags, debug events and command lines it records. Each
 * test loads a script through TScriptReader into the source's definitions and then feeds
 * characters with Feed. Each delivered packet is appended to source.packets in delivery order, so
 * tests index packets by arrival. The second group covers checksums, digit decoding, header
 * restarts and the definition index on the same fixture.
 */
#include "sources/t_fields.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "recording_source.h"
#include "sources/t_definition_index.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_script_reader.h"

namespace {

// Shared script: a one-character STX header and ETX trailer around a fixed four-character Lane and
// a Name that ends at a comma.
const char kResults[] =
    ";;Results\nheader=\\02,length=1\ntrailer=\\03,length=1\n"
    "textfield=Lane,length=4\ntextfield=Name,stop=\\2c\n";

// Every Load runs the script reader with this fixture's one processor, so all sources loaded here
// share it.
class CutterTest : public ::testing::Test {
 protected:
  // bufferSize goes to TScriptReader; tests pass 8, 4 or 0 to overrun or disable the collection
  // buffer, otherwise it is 32767.
  void Load(RecordingSource& target, const std::u16string& script, int bufferSize = 32767) {
    TScriptReader(processor, bufferSize).LoadText(target.definitions, &target, script);
  }
  void Load(const std::string& script, int bufferSize = 32767) {
    // Widens a Latin-1 script to UTF-16 for the fixture's own source; the other overload takes a
    // target for tests with several sources.
    Load(source, KString::FromLatin1(script).ToU16(), bufferSize);
  }

  TFieldStringProcessor processor;
  RecordingSource source;
};

// STX, Lane 0003, Name up to the comma, then ETX: one packet whose Name excludes both the stop
// comma and the trailer, after which the definition is out of its packet.
TEST_F(CutterTest, TrailerTerminatedPacket) {
  Load(kResults);
  source.Feed(
      "\x02"
      "0003Smith,\x03");
  ASSERT_EQ(source.packets.size(), 1u);
  EXPECT_EQ(source.packets[0].definition, "Results");
  EXPECT_EQ(source.packets[0].Value("Lane"), "0003");
  EXPECT_EQ(source.packets[0].Value("Name"), "Smith");
  EXPECT_TRUE(source.packets[0].fields[1].matched);
  EXPECT_FALSE(source.definitions.At(0)->InPacket());
  // The trailer is not part of the last field, and values stay until the next packet.
  EXPECT_EQ(source.definitions.At(0)->FindField(u"Name")->Value().ToU16(), u"Smith");
}

// First script: All stops at the first CR, so the "c" before the CR LF trailer is lost. Second: a
// fixed length of 3 takes exactly abc and the trailer stays out.
TEST_F(CutterTest, TrailerNeverReachesAStopLessLastField) {
  Load(";;R\nheader=\\02,length=1\ntrailer=\\0d\\0a,length=2\ntextfield=All,stop=\\0d\n");
  source.Feed(
      "\x02"
      "ab\rc\r\n");
  ASSERT_EQ(source.packets.size(), 1u);
  EXPECT_EQ(source.packets[0].Value("All"), "ab");
  Load(";;R\nheader=\\02,length=1\ntrailer=\\0d\\0a,length=2\ntextfield=All,length=3\n");
  source.Feed(
      "\x02"
      "abc\r\n");
  EXPECT_EQ(source.packets.back().Value("All"), "abc");
}

// With no header length the STX never starts a packet, so neither STX...ETX frame yields one and
// no definition enters a packet.
TEST_F(CutterTest, HeaderWithoutLengthNeverMatches) {
  Load(";;R\nheader=\\02\ntrailer=\\03,length=1\ntextfield=A,length=1\n");
  source.Feed(
      "\x02"
      "a\x03\x02"
      "b\x03");
  EXPECT_TRUE(source.packets.empty());
  EXPECT_FALSE(source.definitions.At(0)->InPacket());
}

// R is written with capitalised keys and still works; S has a blank after the comma, and only R
// delivers.
TEST_F(CutterTest, BlankAfterCommaLeavesTheLengthUnset) {
  Load(
      ";;R\nHeader=\\02,Length=1\nbodylength=2\ntextfield=A,length=2\n"
      ";;S\nheader=\\02, length=1\nbodylength=2\ntextfield=A,length=2\n");
  source.Feed(
      "\x02"
      "ab");
  ASSERT_EQ(source.packets.size(), 1u);
  EXPECT_EQ(source.packets[0].definition, "R");
}

// In x<y<<<abc<<def the lone < before y does not complete the header; the next << does. Its body
// is the following three characters, <ab, then c is skipped and the second << heads def.
TEST_F(CutterTest, MultiCharacterHeaderIsHuntedAcrossNoise) {
  Load(";;R\nheader=<<,length=2\nbodylength=3\ntextfield=A,length=3\n");
  source.Feed("x<y<<<abc<<def");
  ASSERT_EQ(source.packets.size(), 2u);
  EXPECT_EQ(source.packets[0].Value("A"), "<ab");
  EXPECT_EQ(source.packets[1].Value("A"), "def");
}

// Body abcd is shorter than A's 2 plus B's 5: A matches ab and B ends unmatched with an empty
// value, yet the packet is delivered because one field matched.
TEST_F(CutterTest, ShortBodyDeliversWhenOneFieldMatched) {
  Load(
      ";;R\nheader=\\02,length=1\ntrailer=\\03,length=1\ntextfield=A,length=2\n"
      "textfield=B,length=5\n");
  source.Feed(
      "\x02"
      "abcd\x03");
  ASSERT_EQ(source.packets.size(), 1u);
  EXPECT_EQ(source.packets[0].Value("A"), "ab");
  EXPECT_TRUE(source.packets[0].fields[0].matched);
  EXPECT_EQ(source.packets[0].Value("B"), "");
  EXPECT_FALSE(source.packets[0].fields[1].matched);
}

// A wants nine characters and gets three, and B never starts, so nothing matched: the events show
// HDR and TRL but no packet goes out.
TEST_F(CutterTest, NoMatchedFieldMeansNoDelivery) {
  Load(
      ";;R\nheader=\\02,length=1\ntrailer=\\03,length=1\ntextfield=A,length=9\n"
      "textfield=B\n");
  // Events are only recorded while debugActive is set.
  source.debugActive = true;
  source.Feed(
      "\x02"
      "abc\x03");
  EXPECT_TRUE(source.packets.empty());
  EXPECT_EQ(source.events, (std::vector<std::string>{"{Timer R HDR}", "{Timer R TRL}"}));
}

// B's comma never comes before ETX: B keeps "two" but stays unmatched, and the packet is still
// delivered because A matched.
TEST_F(CutterTest, StopSequenceMissingLeavesTheFieldUnmatched) {
  Load(
      ";;R\nheader=\\02,length=1\ntrailer=\\03,length=1\ntextfield=A,stop=\\2c\n"
      "textfield=B,stop=\\2c\n");
  source.Feed(
      "\x02"
      "one,two\x03");
  ASSERT_EQ(source.packets.size(), 1u);
  EXPECT_EQ(source.packets[0].Value("A"), "one");
  EXPECT_EQ(source.packets[0].Value("B"), "two");  // what was collected stays
  EXPECT_FALSE(source.packets[0].fields[1].matched);
}

// Both definitions hunt the same STX and collect the same bytes side by side: Short ends after two
// body characters, Long at ETX, so Short is delivered first.
TEST_F(CutterTest, TwoDefinitionsWithOneHeaderCollectInParallel) {
  Load(
      ";;Short\nheader=\\02,length=1\nbodylength=2\ntextfield=A,length=2\n"
      ";;Long\nheader=\\02,length=1\ntrailer=\\03,length=1\ntextfield=All,length=4\n");
  source.Feed(
      "\x02"
      "abcd\x03");
  ASSERT_EQ(source.packets.size(), 2u);
  EXPECT_EQ(source.packets[0].definition, "Short");
  EXPECT_EQ(source.packets[0].Value("A"), "ab");
  EXPECT_EQ(source.packets[1].definition, "Long");
  EXPECT_EQ(source.packets[1].Value("All"), "abcd");
}

// With a buffer of 8, the ten-character body fills it. The buffer is emptied and hunting restarts,
// so the ETX finds no open packet.
TEST_F(CutterTest, FullBufferIsEmptiedAndTheHuntStartsOver) {
  Load(
      ";;R\nheader=\\02,length=1\ntrailer=\\03,length=1\ntextfield=A,length=1\n"
      "textfield=B,length=1\n",
      8);
  source.debugActive = true;
  // Ten body characters do not fit in eight; the trailer then finds no packet.
  source.Feed(
      "\x02"
      "0123456789\x03");
  EXPECT_TRUE(source.packets.empty());
  EXPECT_FALSE(source.definitions.At(0)->InPacket());
  EXPECT_EQ(source.events, std::vector<std::string>{"{Timer R HDR}"});
  // The next packet that fits is found again.
  source.Feed(
      "\x02"
      "xy\x03");
  ASSERT_EQ(source.packets.size(), 1u);
  EXPECT_EQ(source.packets[0].Value("A"), "x");
  EXPECT_EQ(source.packets[0].Value("B"), "y");
}

// No trailer and no bodylength, so nothing ends the packet: four characters fill the buffer of 4
// while the packet stays open.
TEST_F(CutterTest, BodyWithoutTrailerOutgrowsTheBuffer) {
  Load(";;R\nheader=\\02,length=1\ntextfield=A,length=1\n", 4);
  source.Feed(
      "\x02"
      "abcd");
  EXPECT_TRUE(source.definitions.At(0)->InPacket());
  EXPECT_EQ(source.definitions.At(0)->Buffer().Length(), 4);
  source.Feed("e");  // full: emptied, hunting again
  EXPECT_FALSE(source.definitions.At(0)->InPacket());
  source.Feed("\x02");
  EXPECT_TRUE(source.definitions.At(0)->InPacket());
}

// Process strings run on each extracted value: Time 1234 becomes 12:34, Pts 12345 becomes 12.345,
// and Name's seven characters "  Ann  " become Ann.
TEST_F(CutterTest, ProcessStringsRunAtExtraction) {
  Load(
      ";;R\nheader=\\02,length=1\ntrailer=\\03,length=1\n"
      "textfield=Time,length=4,process=%.2s:%.2s\ntextfield=Pts,stop=\\2c,process=%s\\L3.\n"
      "textfield=Name,length=7,process=%s\\L0\\P0\n");
  source.Feed(
      "\x02"
      "123412345,  Ann  \x03");
  ASSERT_EQ(source.packets.size(), 1u);
  EXPECT_EQ(source.packets[0].Value("Time"), "12:34");
  EXPECT_EQ(source.packets[0].Value("Pts"), "12.345");
  EXPECT_EQ(source.packets[0].Value("Name"), "Ann");
}

TEST_F(CutterTest, ProcessedHeaderIsComparedAfterProcessing) {
  // The header field's value goes through its process string before the comparison.
  Load(";;R\nheader=AB,length=2,process=%s\\B1B\nbodylength=1\ntextfield=X,length=1\n");
  source.Feed("AxAAB1");  // "Ax" becomes "AB" too
  // Ax is the first header and the following A its body; AB then heads the packet whose body is 1.
  ASSERT_EQ(source.packets.size(), 2u);
  EXPECT_EQ(source.packets[0].Value("X"), "A");
  EXPECT_EQ(source.packets[1].Value("X"), "1");
}

// Both sources load through the fixture's one processor, so N's counter advances across sources:
// x, y, z get 001, 002, 003 in feed order, not per source.
TEST_F(CutterTest, RegistersAreSharedAcrossSources) {
  RecordingSource other;
  const std::u16string script =
      u";;Count\nheader=\\02,length=1\nbodylength=1\n"
      u"textfield=N,length=1,process=\\+0\\X3\\U2\\O0\n";
  Load(source, script);
  Load(other, script);
  source.Feed("\x02x");
  other.Feed("\x02y");
  source.Feed("\x02z");
  ASSERT_EQ(source.packets.size(), 2u);
  ASSERT_EQ(other.packets.size(), 1u);
  EXPECT_EQ(source.packets[0].Value("N"), "001");
  EXPECT_EQ(other.packets[0].Value("N"), "002");
  EXPECT_EQ(source.packets[1].Value("N"), "003");
}

// Buffer of 16, three definitions. Leading garbage and a stray ETX and SOH are skipped, and the
// Results packet split over two Feed calls completes on the later ETX. The 30 z characters
// overflow the buffer: that packet logs only HDR and is dropped before Bo's packet.
TEST_F(CutterTest, NoiseSplitPacketsAndAnOverlongPacketInOneStream) {
  Load(std::string(kResults) +
           ";;Heat\nheader=\\01H,length=2\nbodylength=3\ntextfield=Heat,length=3,"
           "process=%s\\L0\\X4\\I0\n;;Clock\nheader=\\01C,length=2\ntrailer=\\0d,length=1\n"
           "textfield=Time,length=6\n",
       16);
  source.debugActive = true;
  std::string feed = "garbage\x03\x01";
  feed +=
      "\x02"
      "0001Ann,";                     // first half of a packet
  const std::string second = "\x03";  // its end, in a later read
  const std::string rest = std::string("noise\x01H12") + "3" +
                           "\x01"
                           "C1:02.3\r" +
                           "\x02" + std::string(30, 'z') + "\x03" +
                           "\x02"
                           "0002Bo,\x03";
  source.Feed(feed);
  EXPECT_TRUE(source.packets.empty());
  source.Feed(second);
  source.Feed(rest);
  ASSERT_EQ(source.packets.size(), 4u);
  EXPECT_EQ(source.packets[0].Value("Name"), "Ann");
  // Heat's process string turns the three characters 123 into " 123".
  EXPECT_EQ(source.packets[1].Value("Heat"), " 123");
  EXPECT_EQ(source.packets[2].Value("Time"), "1:02.3");
  EXPECT_EQ(source.packets[3].Value("Lane"), "0002");
  EXPECT_EQ(source.packets[3].Value("Name"), "Bo");
  EXPECT_EQ(source.events,
            (std::vector<std::string>{
                "{Timer Results HDR}", "{Timer Results BDY TRL}", "{Timer Heat HDR}",
                "{Timer Heat BDY TRL}", "{Timer Clock HDR}", "{Timer Clock BDY TRL}",
                "{Timer Results HDR}", "{Timer Results HDR}", "{Timer Results BDY TRL}"}));
}

// With debugActive false nothing is recorded. Once it is set, the event text carries the source
// name, here empty, giving "{ Results HDR}".
TEST_F(CutterTest, EventsOnlyWhileTheDebugPortListens) {
  Load(kResults);
  source.name = KString();
  source.Feed(
      "\x02"
      "0001A,\x03");
  EXPECT_TRUE(source.events.empty());
  source.debugActive = true;
  source.Feed(
      "\x02"
      "0001A,\x03");
  EXPECT_EQ(source.events, (std::vector<std::string>{"{ Results HDR}", "{ Results BDY TRL}"}));
}

TEST_F(CutterTest, CommandLinesBetweenPackets) {
  Load(kResults);
  // Each newline delivers the current line; the empty second line repeats the previous command.
  source.Feed("LayoutDraw=Start\n\n");
  EXPECT_EQ(source.commands, (std::vector<std::string>{"LayoutDraw=Start", "LayoutDraw=Start"}));
  // Packet traffic forgets the line in progress and the previous command.
  source.Feed(
      "Trig\x02"
      "0001A,\x03\n");
  // The STX drops the partial Trig and the previous command, so the newline after the packet
  // delivers an empty command.
  EXPECT_EQ(source.commands.size(), 3u);
  EXPECT_EQ(source.commands.back(), "");
  source.Feed("Trigger=Go\r\n");
  EXPECT_EQ(source.commands.back(), "Trigger=Go\r");  // line ends arrive untranslated
}

// kMaxLineLength + 100 characters never complete a line; the newline delivers one cut to
// kMaxLineLength, clears the line in progress and keeps the cut line as the previous command.
TEST(TCommandLineCollector, LongLinesAreCut) {
  TCommandLineCollector collector;
  KString command;
  for (int i = 0; i < TCommandLineCollector::kMaxLineLength + 100; ++i) {
    EXPECT_FALSE(collector.Feed(u'x', command));
  }
  EXPECT_TRUE(collector.Feed(u'\n', command));
  EXPECT_EQ(command.Length(), TCommandLineCollector::kMaxLineLength);
  EXPECT_TRUE(collector.CurrentLine().IsEmpty());
  EXPECT_EQ(collector.PreviousCommand().Length(), TCommandLineCollector::kMaxLineLength);
}

// Definitions are counted in add order: A and B get 0 and 1, C, D and E get 2 to 4. Positions past
// the end or negative give nullptr.
TEST_F(CutterTest, DefinitionIndexCountsOverAllSources) {
  RecordingSource second;
  RecordingSource stray;
  Load(";;A\n;;B\n");
  Load(second, u";;C\n;;D\n;;E\n");
  Load(stray, u";;F\n");
  TDefinitionIndex index;
  index.Add(source.definitions);
  index.Add(second.definitions);
  EXPECT_EQ(index.Count(), 5);
  EXPECT_EQ(index.IndexOf(*source.definitions.At(1)), 1);
  EXPECT_EQ(index.IndexOf(*second.definitions.At(0)), 2);
  EXPECT_EQ(index.IndexOf(*second.definitions.At(2)), 4);
  // stray's definitions were never added, so they have no index.
  EXPECT_EQ(index.IndexOf(*stray.definitions.At(0)), -1);
  EXPECT_EQ(index.At(3), second.definitions.At(1));
  EXPECT_EQ(index.At(5), nullptr);
  EXPECT_EQ(index.At(-1), nullptr);
  // Removing the first set shifts the second one down to start at 0.
  index.Remove(source.definitions);
  EXPECT_EQ(index.IndexOf(*second.definitions.At(0)), 0);
  EXPECT_EQ(index.IndexOf(*source.definitions.At(0)), -1);
}

TEST_F(CutterTest, BufferOfNoCapacityFindsNothing) {
  // With capacity 0 nothing is collected, so even a well-formed packet is not delivered.
  Load(kResults, 0);
  source.Feed(
      "\x02"
      "0001A,\x03");
  EXPECT_TRUE(source.packets.empty());
}

}  // namespace

namespace {

// A frame as the Daktronics consoles send it: the check is the sum of
// everything after SYN through EOT, in hexadecimal.
std::string RtdFrame(const std::string& address, const std::string& text, int adjust = 0) {
  // covered is the span the check is summed over; adjust is added to the sum to forge a wrong
  // check. Only the sum's low byte is written, as two upper-case hex digits before the closing
  // 0x17.
  const std::string covered =
      "00000000\x01"
      "004210" +
      address + "\x02" + text + "\x04";
  int sum = adjust;
  for (const char ch : covered) sum += static_cast<unsigned char>(ch);
  char check[3];
  std::snprintf(check, sizeof check, "%02X", sum & 0xFF);
  return "\x16" + covered + check + "\x17";
}

// The 21-character header restarts on a new header. checksum=sum with skip=1 leaves the first
// header character out, as RtdFrame does, and takes two check characters before the one-character
// trailer.
const char kRtd[] =
    ";;Clock\nheader=\\1600000000\\010042100000\\02,length=21,restart=1\ntrailer=\\17,length=1\n"
    "checksum=sum,skip=1,length=2\ntextfield=Clock,length=5\n";

TEST_F(CutterTest, ChecksumDropsAndCountsABadPacketAndKeepsTheLastValues) {
  Load(kRtd);
  source.debugActive = true;
  // The middle frame is forged with adjust 1: it is dropped, counted, logged as BAD TRL, and
  // leaves the previous values in place.
  source.Feed(RtdFrame("0000", "12:00") + RtdFrame("0000", "11:59", 1) + RtdFrame("0000", "11:58"));
  ASSERT_EQ(source.packets.size(), 2u);
  EXPECT_EQ(source.packets[0].Value("Clock"), "12:00");
  EXPECT_EQ(source.packets[1].Value("Clock"), "11:58");
  const TFields& clock = *source.definitions.At(0);
  EXPECT_EQ(clock.BadChecksums(), 1u);
  EXPECT_EQ(source.events[3], "{Timer Clock BAD TRL}");
  // The check characters are no part of the body: the EOT is all that is left.
  source.Feed(RtdFrame("0000", "9:59", 1));
  EXPECT_EQ(clock.FindField(u"Clock")->Value().ToU16(), u"11:58");
  // Lower-case hexadecimal passes; a digit that is none fails.
  std::string lower = RtdFrame("0000", "1:0A");
  // Lower-cases the two check characters, which sit just before the final 0x17.
  for (size_t i = lower.size() - 3; i + 1 < lower.size(); ++i) {
    lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
  }
  source.Feed(lower);
  // Clock is five characters and 1:0A only four, so the EOT that follows fills the fifth.
  EXPECT_EQ(source.packets.back().Value("Clock"), "1:0A\x04");
  std::string notHex = RtdFrame("0000", "1:00");
  notHex[notHex.size() - 2] = 'G';
  source.Feed(notHex);
  // Three bad checks: the forged 11:59, the forged 9:59, and the frame whose check holds G.
  EXPECT_EQ(clock.BadChecksums(), 3u);
}

TEST_F(CutterTest, ChecksumOverTooShortABodyFails) {
  Load(";;X\nheader=A,length=1\ntrailer=Z,length=1\nchecksum=xor,length=2\ntextfield=F,length=0\n");
  // AZ has an empty body and A1Z a one-character body; both are shorter than the two check
  // characters, so both fail.
  source.Feed("AZA1Z");
  EXPECT_TRUE(source.packets.empty());
  EXPECT_EQ(source.definitions.At(0)->BadChecksums(), 2u);
  // "A" ^ "1" ^ "2" = 0x42: xor, with the header, written in hexadecimal.
  source.Feed("A1242Z");
  ASSERT_EQ(source.packets.size(), 1u);
}

TEST_F(CutterTest, OneCharacterCheckAndBodyLengthPackets) {
  // The check character itself carries the sum, header left out by skip=2.
  Load(
      ";;B\nheader=<>,length=2\nbodylength=3\nchecksum=sum,length=1,skip=2\ntextfield=F,length="
      "2\n");
  // The first packet's check character is 'a'+'b', 195, the sum of ab with the header skipped, so
  // it passes. The second carries '!' and is counted bad.
  source.Feed(std::string("<>ab") + static_cast<char>('a' + 'b') + "<>ab!");
  ASSERT_EQ(source.packets.size(), 1u);
  EXPECT_EQ(source.packets[0].Value("F"), "ab");
  EXPECT_EQ(source.definitions.At(0)->BadChecksums(), 1u);
}

TEST_F(CutterTest, PlacesCheckDropsDigitsOutOfPlace) {
  Load(
      ";;M\nheader=\\be,length=1\nbodylength=3\nchecksum=places\n"
      "textfield=D,length=3,decode=inverted-digits\n");
  // Three packets of header plus three bytes: two are delivered and one fails the places check and
  // is only counted.
  source.Feed(
      std::string("\xbe\x0e\x1d\x2f"
                  "\xbe\x0e\x2d\x1f"
                  "\xbe\x00\x1f\x26",
                  12));
  ASSERT_EQ(source.packets.size(), 2u);
  EXPECT_EQ(source.packets[0].Value("D"), "120");
  // A low half of 0 is a dark digit.
  EXPECT_EQ(source.packets[1].Value("D"), " 09");
  EXPECT_EQ(source.definitions.At(0)->BadChecksums(), 1u);
}

TEST_F(CutterTest, DecodedDigitsComeBeforeTheProcessString) {
  // 0x5c would be a backslash command if it reached the process string raw.
  Load(
      ";;D\nheader=\\01,length=1\nbodylength=4\n"
      "textfield=Plain,length=2,decode=digits,process=%s|\n"
      "textfield=Inverted,length=2,decode=inverted-digits,process=%.1s:%s\n");
  // Decoding runs first, so no raw 0x5c reaches a process string: Plain ends as " 9|" and Inverted
  // as "3: ".
  source.Feed("\x01\x5c\x39\x5c\x30");
  ASSERT_EQ(source.packets.size(), 1u);
  EXPECT_EQ(source.packets[0].Value("Plain"), " 9|");
  EXPECT_EQ(source.packets[0].Value("Inverted"), "3: ");
}

TEST_F(CutterTest, RestartDropsAPacketCutShortOnTheWire) {
  // The second packet lost its end; the third starts while it is collected.
  const std::string script =
      ";;R\nheader=\\02R,length=2,restart=1\ntrailer=\\03,length=1\ntextfield=F,stop=|\n"
      ";;Plain\nheader=\\02R,length=2\ntrailer=\\03,length=1\ntextfield=F,stop=|\n";
  Load(script);
  source.debugActive = true;
  // tw lost its ETX. With restart=1, R drops it at the next \02R and collects three; Plain keeps
  // collecting and takes tw\02Rthree as one value.
  source.Feed("\x02Rone|\x03\x02Rtw\x02Rthree|\x03");
  std::vector<std::string> restarted;
  std::vector<std::string> plain;
  for (const auto& packet : source.packets) {
    (packet.definition == "R" ? restarted : plain).push_back(packet.Value("F"));
  }
  EXPECT_EQ(restarted, (std::vector<std::string>{"one", "three"}));
  // Without it the cut packet swallows the next one.
  EXPECT_EQ(plain, (std::vector<std::string>{"one", "tw\x02Rthree"}));
  // A body-length packet restarts the same way: the short line is dropped.
  source.packets.clear();
  // The CR before xyz cuts the short ab line, which is dropped. xyz fills three characters, and 12
  // never completes.
  Load(";;L\nheader=\\0d,length=1,restart=1\nbodylength=3\ntextfield=F,length=3\n");
  source.Feed("\rab\rxyz\r12");
  ASSERT_EQ(source.packets.size(), 1u);
  EXPECT_EQ(source.packets.back().Value("F"), "xyz");
}

}  // namespace
