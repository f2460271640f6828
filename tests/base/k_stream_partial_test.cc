/*
 * Checks that a 16-bit read that finds only half a character keeps that byte: ArrivingStream's
 * Fetch hands out whatever of data is not yet taken, so appending to data is how more bytes
 * arrive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/k_stream.h"
#include "base/k_x.h"

namespace {

// A port that has only part of the data yet, as a non-blocking port does.
class ArrivingStream : public KStream {
 public:
  bool IsOpen() const override { return true; }
  int Fetch(std::span<uint8_t> into) override {
    const size_t take = std::min(into.size(), data.size() - position);
    std::memcpy(into.data(), data.data() + position, take);
    position += take;
    return static_cast<int>(take);
  }
  std::string data;
  size_t position = 0;
};

TEST(KStreamPartial, HalfASixteenBitCharacterWaitsForItsSecondByte) {
  ArrivingStream stream;
  stream.SetReadEncoding(KStream::kEncoding16Bit);
  stream.SetReadLineMode(KStream::kLineNone);
  stream.data = std::string("A\0B", 3);
  EXPECT_EQ(stream.ReadChar(), u'A');
  // Only the low byte of B has arrived, so this read throws and holds that byte for the next read.
  EXPECT_THROW(stream.ReadChar(), KX);
  stream.data.append(std::string("\0C\0", 3));
  EXPECT_EQ(stream.ReadChar(), u'B');
  EXPECT_EQ(stream.ReadChar(), u'C');
}

}  // namespace
