// The end of the data is a count of 0 from every stream kind; only a real
// failure is an exception, and the reads built on ReadSome throw exactly
// where an exact read always did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/k_buffered_file.h"
#include "base/k_file.h"
#include "base/k_memory_stream.h"
#include "base/k_stream.h"
#include "base/k_x.h"
#include "tests/base/error_code.h"
#include "tests/base/temp_dir.h"

namespace {

const std::string kText = "line one\r\nline two\r\nlast";

// The stream kinds that hold data of their own, each over kText.
class StreamKinds : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir_.Path() + "/text", std::ios::binary) << kText; }

  std::vector<std::unique_ptr<KStream>> Make() const {
    std::vector<std::unique_ptr<KStream>> made;
    made.push_back(std::make_unique<KMemoryStream>(kText.data(), kText.size()));
    auto file = std::make_unique<KFile>(dir_.File("text"));
    file->Open(KFile::kRead, KFile::kOpenExisting);
    made.push_back(std::move(file));
    // A buffer smaller than the text, so reads cross refills.
    auto buffered = std::make_unique<KBufferedFile>(dir_.File("text"), 7);
    buffered->Open(KFile::kRead, KFile::kOpenExisting);
    made.push_back(std::move(buffered));
    return made;
  }

 private:
  TempDir dir_;
};

TEST_F(StreamKinds, ReadSomeEndsWithZeroAndObserversSeeEveryByte) {
  for (const auto& stream : Make()) {
    std::string observed;
    stream->SetReadObserver([&](const uint8_t* bytes, int count) {
      observed.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    });
    std::string got;
    uint8_t piece[5];
    for (int count; (count = stream->ReadSome(piece)) > 0;) {
      got.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(count));
    }
    EXPECT_EQ(got, kText);
    EXPECT_EQ(observed, kText);
    // The end stays the end, and an empty request is no read at all.
    EXPECT_EQ(stream->ReadSome(piece), 0);
    EXPECT_EQ(stream->ReadSome({}), 0);
    EXPECT_EQ(stream->ReadAvailable(piece, sizeof piece), 0);
  }
}

TEST_F(StreamKinds, TheTextReadsStopAtTheEndWithoutAnError) {
  for (const auto& stream : Make()) {
    KString line;
    EXPECT_EQ(stream->ReadUntil(line, KString(u"\n")), u'\n');
    EXPECT_EQ(line, KString(u"line one"));
    EXPECT_EQ(stream->Skip(5), 5);
    line.Clear();
    EXPECT_EQ(stream->ReadUntil(line, KString(u"\n")), u'\n');
    EXPECT_EQ(line, KString(u"two"));
    EXPECT_TRUE(stream->HasMore());
    EXPECT_EQ(stream->Skip(-1), 4);
    EXPECT_FALSE(stream->HasMore());
    EXPECT_EQ(stream->Skip(3), 0);
    line.Clear();
    EXPECT_EQ(stream->ReadUntil(line, KString(u"\n")), -1);
    EXPECT_TRUE(line.IsEmpty());
    stream->PurgeInput();
  }
}

TEST_F(StreamKinds, ExactReadsThrowWhereTheDataEnd) {
  for (const auto& stream : Make()) {
    uint8_t bytes[32];
    stream->Read(bytes, 20);
    int32_t count = -1;
    // Four bytes are left: they are taken and counted, and the read fails.
    EXPECT_EQ(CodeOf([&] { stream->Read(bytes, 10); }, &count), KErrors::kFileRead);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "last");
    EXPECT_EQ(CodeOf([&] { stream->ReadChar(); }, &count), KErrors::kFileRead);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CodeOf([&] { stream->ReadByte(); }), KErrors::kFileRead);
    EXPECT_EQ(CodeOf([&] { stream->Read(bytes, 0); }), 0);
  }
}

// A port whose bytes arrive later: AwaitInput delivers what `arrivals`
// holds, one piece a wait. `failing` makes every transfer a real failure,
// `failAt` only that one.
class LatePort : public KStream {
 public:
  bool IsOpen() const override { return true; }
  std::string data;
  std::vector<std::string> arrivals;
  int waits = 0;
  bool failing = false;
  int fetches = 0;
  int failAt = 0;

 protected:
  int Fetch(std::span<uint8_t> into) override {
    if (failing || ++fetches == failAt) throw KXStream(8001, 1);
    const size_t take = std::min(into.size(), data.size());
    std::memcpy(into.data(), data.data(), take);
    data.erase(0, take);
    return static_cast<int>(take);
  }
  bool AwaitInput(int /*timeoutMs*/) override {
    ++waits;
    if (arrivals.empty()) return false;
    data += arrivals.front();
    arrivals.erase(arrivals.begin());
    return true;
  }
  int32_t ShortReadCode() const override { return 8002; }
};

TEST(KStreamReadSome, ExactReadsWaitOnlyAsTheTimeOutAllows) {
  LatePort port;
  port.data = "ab";
  port.arrivals = {"c", "de"};
  uint8_t bytes[8];
  int32_t count = -1;
  // Without a time-out nothing is awaited: the kind's own code, two bytes gone.
  EXPECT_EQ(CodeOf([&] { port.Read(bytes, 4); }, &count), 8002);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(port.waits, 0);

  port.SetReadTimeout(100);
  port.Read(bytes, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "cde");
  EXPECT_EQ(port.waits, 2);
  EXPECT_EQ(CodeOf([&] { port.ReadChar(); }), 8002);
  EXPECT_EQ(port.waits, 3);
  // ReadSome never waits.
  port.arrivals = {"f"};
  EXPECT_EQ(port.ReadSome(bytes), 0);
  EXPECT_EQ(port.waits, 3);
  EXPECT_EQ(port.ReadChar(), u'f');
  // ReadUpTo waits as Read does, and reports a short count instead of failing.
  port.arrivals = {"g", "h"};
  uint8_t four[4];
  EXPECT_EQ(port.ReadUpTo(four), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(four), 2), "gh");
  EXPECT_EQ(port.ReadUpTo(four), 0);
}

TEST(KStreamReadSome, ARealFailureIsNeverTakenForTheEnd) {
  LatePort port;
  port.data = "xy";
  uint8_t bytes[4];
  port.Read(bytes, 1);
  port.failing = true;
  int32_t count = -1;
  EXPECT_EQ(CodeOf([&] { port.Read(bytes, 4); }, &count), 8001);
  EXPECT_EQ(count, 1);  // what the kind said it moved
  KString line;
  char16_t chars[4];
  EXPECT_THROW(port.ReadSome(bytes), KXStream);
  EXPECT_THROW(port.HasMore(), KXStream);
  EXPECT_THROW(port.Skip(-1), KXStream);
  EXPECT_THROW(port.ReadUntil(line, KString(u"\n")), KXStream);
  EXPECT_THROW(port.ReadAvailableChars(chars, 4), KXStream);
  EXPECT_THROW(port.PurgeInput(), KXStream);
  // Nothing was lost to the failures.
  port.failing = false;
  EXPECT_EQ(port.ReadChar(), u'y');
}

TEST(KStreamReadSome, AFailureInsideACharacterKeepsItsFirstBytes) {
  struct Case {
    int encoding;
    std::string bytes;
    int failAt;  // the transfer that fails, counting from 1
    std::u16string text;
    int decided;
  };
  const Case cases[] = {
      {KStream::kEncoding16Bit, std::string("A\0B\0", 4), 2, u"AB", KStream::kEncoding16Bit},
      {KStream::kEncodingAuto,
       std::string("\xFF\xFE"
                   "A\0",
                   4),
       2, u"A", KStream::kEncoding16Bit},
      {KStream::kEncodingAuto, "\xEF\xBB\xBF\xC3\xA9", 2, u"\u00E9", KStream::kEncodingMultiByte},
      {KStream::kEncodingAuto, "\xEF\xBB\xBF\xC3\xA9", 3, u"\u00E9", KStream::kEncodingMultiByte},
  };
  for (const Case& test : cases) {
    LatePort port;
    port.SetReadEncoding(test.encoding);
    port.SetReadLineMode(KStream::kLineNone);
    port.data = test.bytes;
    port.failAt = test.failAt;
    EXPECT_THROW(port.ReadChar(), KXStream) << test.failAt;
    std::u16string text;
    while (port.HasMore()) text += port.ReadChar();
    EXPECT_EQ(text, test.text) << test.failAt;
    EXPECT_EQ(port.ReadEncoding(), test.decided) << test.failAt;
  }
}

}  // namespace
