/*
 * Checks how KStream decodes and encodes text and numbers over in-memory streams: marks and
 * settings choosing the encoding, UTF-8 and 16-bit units, line-end conventions each read as one
 * line feed and written per mode, the text helpers, byte swapping, observers and the bare base
 * class. StreamOf wraps bytes, ReadAll reads characters until the end-of-data error, and Written
 * returns the bytes written so far.
 */
#include "base/k_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/k_memory_stream.h"
#include "base/k_x.h"

namespace {

// A std::string built with an explicit length keeps its NUL bytes, while a bare literal passed
// here ends at its first NUL.
KMemoryStream StreamOf(std::string_view bytes) {
  return KMemoryStream(bytes.data(), bytes.size());
}

// Every character until the data ends.
std::u16string ReadAll(KStream& stream) {
  std::u16string out;
  // Reading stops only on a KXStream, and the check below turns any code other than kFileRead into
  // a test failure; other exception types are not caught here.
  try {
    for (;;) out += stream.ReadChar();
  } catch (const KXStream& error) {
    EXPECT_EQ(error.Code(), KErrors::kFileRead);
  }
  return out;
}

std::string Written(const KMemoryStream& stream) {
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

}  // namespace

TEST(KStreamEncoding, ByteOrderMarksChooseTheReadEncoding) {
  auto little =
      StreamOf(std::string("\xFF\xFE"
                           "a\0b\0",
                           6));
  // FF FE makes the rest little-endian 16-bit, so a 00 and b 00 are two characters and no swap is
  // set.
  EXPECT_EQ(ReadAll(little), u"ab");
  EXPECT_EQ(little.ReadEncoding(), KStream::kEncoding16Bit);
  EXPECT_FALSE(little.SwapBytes());

  auto big = StreamOf(std::string("\xFE\xFF\0a\0b", 6));
  EXPECT_EQ(ReadAll(big), u"ab");
  EXPECT_TRUE(big.SwapBytes());

  // Without a mark the bytes are 8-bit, each byte becoming the character of the same value, so E9
  // reads as U+00E9.
  auto plain = StreamOf("\xE9t\xE9");
  EXPECT_EQ(ReadAll(plain), u"\u00E9t\u00E9");
  EXPECT_EQ(plain.ReadEncoding(), KStream::kEncoding8Bit);

  // FF followed by anything but FE is two 8-bit characters.
  auto pair = StreamOf(
      "\xFF"
      "A");
  EXPECT_EQ(ReadAll(pair), u"\u00FFA");
  auto lone = StreamOf("\xFE");
  EXPECT_EQ(ReadAll(lone), u"\u00FE");
}

// EF BB BF opens UTF-8; a text that only starts like it is 8-bit, with
// every byte read to find out handed back in order.
TEST(KStreamEncoding, TheUtf8MarkChoosesUtf8AndLookalikesStayEightBit) {
  auto utf8 = StreamOf(
      "\xEF\xBB\xBF"
      "fran\xC3\xA7"
      "ais \xE6\xB1\xA0");
  EXPECT_EQ(ReadAll(utf8), u"fran\u00E7ais \u6C60");
  EXPECT_EQ(utf8.ReadEncoding(), KStream::kEncodingMultiByte);

  auto onlyMark = StreamOf("\xEF\xBB\xBF");
  EXPECT_EQ(ReadAll(onlyMark), u"");

  auto two = StreamOf(
      "\xEF\xBB"
      "A");
  // EF BB followed by A is not the mark, so all three bytes come back as 8-bit characters.
  EXPECT_EQ(ReadAll(two),
            u"\u00EF\u00BB"
            "A");
  EXPECT_EQ(two.ReadEncoding(), KStream::kEncoding8Bit);
  auto one = StreamOf(
      "\xEF"
      "AB");
  EXPECT_EQ(ReadAll(one),
            u"\u00EF"
            "AB");
  // The end of the data settles it as well: a mark cut short is read as 8-bit characters.
  auto cut = StreamOf("\xEF\xBB");
  EXPECT_EQ(ReadAll(cut), u"\u00EF\u00BB");
  auto lone = StreamOf("\xEF");
  EXPECT_EQ(ReadAll(lone), u"\u00EF");

  // Written with its mark, read back the same.
  KMemoryStream out;
  out.SetWriteEncoding(KStream::kEncodingMultiByte);
  out.WriteByteOrderMark();
  out.WriteText(KString(u"\u00E7\u6C60"));
  EXPECT_EQ(Written(out), "\xEF\xBB\xBF\xC3\xA7\xE6\xB1\xA0");
}

TEST(KStreamEncoding, SixteenBitMarksInsideTheTextAreSkippedOrFlipTheOrder) {
  auto stream =
      StreamOf(std::string("a\0\xFF\xFE"
                           "b\0\xFE\xFF\0c\xFE\xFF\0d",
                           14));
  // Little-endian at first: a, then FF FE is the unit FEFF and is dropped, b, then FE FF is FFFE
  // and switches to big-endian, so 00 c is c, the next FE FF is now FEFF and dropped, and 00 d is
  // d.
  stream.SetReadEncoding(KStream::kEncoding16Bit);
  // FEFF is skipped; the unit FFFE (read as the bytes FE FF) turns the order round.
  EXPECT_EQ(ReadAll(stream), u"abcd");
  EXPECT_TRUE(stream.SwapBytes());
}

TEST(KStreamEncoding, Utf8SequencesDecodeWholeAndNeverPastTheData) {
  auto stream = StreamOf(
      "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8F\x81"
      "A");
  stream.SetReadEncoding(KStream::kEncodingMultiByte);
  EXPECT_EQ(ReadAll(stream), u"\u00E9\u20AC\U0001F3C1A");

  // A byte that breaks a sequence starts the next character.
  auto broken = StreamOf(
      "\xE2\x82"
      "A\x80"
      "B");
  broken.SetReadEncoding(KStream::kEncodingMultiByte);
  // E2 82 is cut short by A, giving one U+FFFD and then A; the lone continuation byte 80 gives
  // another.
  EXPECT_EQ(ReadAll(broken), u"\uFFFDA\uFFFDB");

  // A sequence cut off by the end of the data waits for the rest.
  KMemoryStream live;
  live.SetReadEncoding(KStream::kEncodingMultiByte);
  live.Write("x\xE2\x82", 3);
  // Reading stops after x with E2 82 held rather than replaced; appending AC then completes
  // U+20AC.
  EXPECT_EQ(ReadAll(live), u"x");
  live.Write("\xAC", 1);
  EXPECT_EQ(ReadAll(live), u"\u20AC");
}

TEST(KStreamEncoding, Utf8WritesPairSurrogates) {
  KMemoryStream out;
  out.SetWriteEncoding(KStream::kEncodingMultiByte);
  // The surrogate pair for U+1F3C1 is joined into the four bytes F0 9F 8F 81.
  out.WriteText(KString(u"\u00E9\U0001F3C1"));
  out.WriteChar(0xD800);  // a lone half cannot be written as itself
  out.WriteChar('z');
  EXPECT_EQ(Written(out), "\xC3\xA9\xF0\x9F\x8F\x81\xEF\xBF\xBDz");
}

TEST(KStreamLineEnds, AutomaticModeIsFixedByTheFirstLineEnd) {
  auto stream = StreamOf("a\r\nb\rc\n");
  EXPECT_EQ(stream.ReadChar(), u'a');
  // CR LF comes back as one 10, and as the first line end it fixes the mode checked below.
  EXPECT_EQ(stream.ReadChar(), 10);
  EXPECT_EQ(stream.ReadChar(), u'b');
  EXPECT_EQ(stream.ReadLineMode(), KStream::kLineCRLF);
  EXPECT_EQ(stream.ReadChar(), 10);  // a lone CR is still a line end
  EXPECT_EQ(stream.ReadChar(), u'c');
  EXPECT_EQ(stream.ReadChar(), 10);  // an LF in CR LF mode passes as itself
}

TEST(KStreamLineEnds, EveryConventionReachesTheCallerAsOneLineFeed) {
  // LF, CR, CR LF and LF CR, each fixed by its own first line end, all read as the same text.
  for (const char* text : {"x\ny\n", "x\ry\r", "x\r\ny\r\n", "x\n\ry\n\r"}) {
    auto stream = StreamOf(text);
    EXPECT_EQ(ReadAll(stream), u"x\ny\n") << text;
  }
  auto lfcr = StreamOf("1\n\r2");
  ReadAll(lfcr);
  EXPECT_EQ(lfcr.ReadLineMode(), KStream::kLineLFCR);

  auto none = StreamOf("a\r\nb");
  none.SetReadLineMode(KStream::kLineNone);
  EXPECT_EQ(ReadAll(none), u"a\r\nb");
  // A NUL is not a line end just because mode none has no line-end character.
  auto nul = StreamOf(std::string("a\0b", 3));
  nul.SetReadLineMode(KStream::kLineNone);
  EXPECT_EQ(ReadAll(nul), std::u16string(u"a\0b", 3));
}

TEST(KStreamLineEnds, WritingFollowsTheWriteModeOrWhatWasRead) {
  KMemoryStream fresh;
  fresh.SetWriteEncoding(KStream::kEncoding8Bit);
  // With no mode set and nothing read, 10 is written as CR LF and the return is the byte count 2.
  EXPECT_EQ(fresh.WriteChar(10), 2);
  EXPECT_EQ(Written(fresh), "\r\n");

  auto readLf = StreamOf("a\nb");
  ReadAll(readLf);
  KMemoryStream out;
  // CloneSettings carries the LF mode that reading fixed, so 10 is written as one byte.
  readLf.CloneSettings(out);
  out.SetWriteEncoding(KStream::kEncoding8Bit);
  EXPECT_EQ(out.WriteChar(10), 1);
  EXPECT_EQ(Written(out), "\n");

  auto readCrLf = StreamOf("a\r\nb");
  ReadAll(readCrLf);
  KMemoryStream crlf;
  readCrLf.CloneSettings(crlf);
  crlf.SetWriteEncoding(KStream::kEncoding8Bit);
  crlf.WriteChar(10);
  EXPECT_EQ(Written(crlf), "\r\n");

  KMemoryStream lfcr;
  lfcr.SetWriteEncoding(KStream::kEncoding8Bit);
  lfcr.SetWriteLineMode(KStream::kLineLFCR);
  // The count is 4 bytes: a, LF CR in place of the one line feed, then b.
  EXPECT_EQ(lfcr.WriteText(KString("a\nb")), 4);
  EXPECT_EQ(Written(lfcr), "a\n\rb");
}

TEST(KStreamEncoding, AutomaticWriteEncodingFollowsTheReadEncoding) {
  KMemoryStream fresh;  // never read: 16-bit with a mark
  fresh.WriteByteOrderMark();
  fresh.WriteChar('A');
  EXPECT_EQ(Written(fresh), std::string("\xFF\xFE"
                                        "A\0",
                                        4));

  auto narrow = StreamOf("x");
  ReadAll(narrow);
  KMemoryStream out;
  narrow.CloneSettings(out);
  out.WriteByteOrderMark();  // no mark for 8-bit text
  out.WriteChar('A');
  // The 8-bit encoding settled by reading carries over through CloneSettings, so no mark is
  // written and A takes one byte.
  EXPECT_EQ(Written(out), "A");

  KMemoryStream big;
  big.SetSwapBytes(true);
  big.WriteByteOrderMark();
  EXPECT_EQ(Written(big), "\xFE\xFF");
}

TEST(KStreamText, ReadUntilSkipsEmptyLinesAndIgnoredCharacters) {
  auto stream = StreamOf("\n\none\t two\n\nthree");
  KString line;
  const KString stops(u"\n");
  // Here the stops also serve as the last set, which lets the two leading line ends pass without
  // ending an empty line; the tab in the middle set is dropped, giving one two and the stop 10.
  EXPECT_EQ(stream.ReadUntil(line, stops, KString(u"\t"), stops), 10);
  EXPECT_EQ(line.ToUtf8(), "one two");
  line.Clear();
  // The leading line end is skipped, then the data ends mid-line: -1, with what was read still
  // placed in line.
  EXPECT_EQ(stream.ReadUntil(line, stops, KString(), stops), -1);
  EXPECT_EQ(line.ToUtf8(), "three");  // the data ended before a stop

  auto empty = StreamOf("\n\n");
  KString nothing("kept");
  // Only skipped characters before the end: -1, and line is left as it was.
  EXPECT_EQ(empty.ReadUntil(nothing, stops, KString(), stops), -1);
  EXPECT_EQ(nothing.ToUtf8(), "kept");
}

TEST(KStreamText, HasMorePeeksAndSkipCounts) {
  auto stream = StreamOf("abc");
  EXPECT_TRUE(stream.HasMore());
  EXPECT_TRUE(stream.HasMore());
  EXPECT_EQ(stream.ReadChar(), u'a');
  EXPECT_EQ(stream.Skip(1), 1);
  EXPECT_EQ(stream.Skip(-1), 1);
  EXPECT_FALSE(stream.HasMore());
  EXPECT_THROW(stream.ReadChar(), KXStream);
}

TEST(KStreamData, NumbersAreLittleEndianUnlessSwapped) {
  KMemoryStream out;
  out.WriteInt32(0x01020304);
  out.WriteInt16(-2);
  out.WriteByte(0xAB);
  out.SetSwapBytes(true);
  out.WriteInt32(0x01020304);
  out.WriteUInt16(0xBEEF);
  // Little-endian by default gives 04 03 02 01 and then FE FF for -2; once swapped, the most
  // significant byte comes first.
  EXPECT_EQ(Written(out), std::string("\x04\x03\x02\x01\xFE\xFF\xAB\x01\x02\x03\x04\xBE\xEF", 13));

  KMemoryStream in(out.Bytes());
  EXPECT_EQ(in.ReadInt32(), 0x01020304);
  EXPECT_EQ(in.ReadInt16(), -2);
  EXPECT_EQ(in.ReadByte(), 0xAB);
  in.SetSwapBytes(true);
  EXPECT_EQ(in.ReadInt32(), 0x01020304);
  EXPECT_EQ(in.ReadUInt16(), 0xBEEF);
  try {
    in.ReadInt32();
    FAIL();
  } catch (const KXStream& error) {
    EXPECT_EQ(error.Code(), KErrors::kFileRead);
    // All 13 bytes are used up, so the read fails having moved 0 bytes.
    EXPECT_EQ(error.Count(), 0);
  }
}

TEST(KStreamBase, ThePlainStreamCannotTransfer) {
  KStream plain;
  uint8_t byte = 0;
  EXPECT_FALSE(plain.IsOpen());
  // The bare stream accepts a count of 0 but not 1, and both Read and Write throw.
  EXPECT_TRUE(plain.Accepts(0));
  EXPECT_FALSE(plain.Accepts(1));
  EXPECT_THROW(plain.Read(&byte, 1), KXStream);
  EXPECT_THROW(plain.Write(&byte, 1), KXStream);
  plain.PurgeInput();  // ends on the first failure
  plain.WaitDrained();
  EXPECT_FALSE(plain.SetSpec(KString("1,9600")));
}

TEST(KStreamBase, ObserversSeeEveryCompleteTransfer) {
  KMemoryStream stream;
  std::string seen;
  stream.SetWriteObserver([&](const uint8_t* bytes, int count) {
    seen.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  });
  stream.WriteInt16(0x4241);
  // 0x4241 goes out little-endian as 41 42, which the observer sees as AB.
  EXPECT_EQ(seen, "AB");
  int reads = 0;
  stream.SetReadObserver([&](const uint8_t*, int) { ++reads; });
  stream.ReadByte();
  // Only one of the two written bytes is left, so this four-byte read falls short.
  EXPECT_THROW(stream.ReadInt32(), KXStream);
  EXPECT_EQ(reads, 1);  // a short read is not reported
}
