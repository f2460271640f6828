/*
 * Moves bytes between a subclass's Fetch and Write and the callers, and turns them into UTF-16
 * characters and back. Reads go through ReadWaiting, which repeats Fetch and waits for input up to
 * the read timeout, and completed transfers are reported to the observers. The text layer decodes
 * by the read encoding, detected from a byte-order mark in auto mode, and turns the read line end
 * into LF, while writing expands LF by the write line mode. Handed-back bytes, a partial UTF-8
 * sequence, a pending surrogate and one peeked character last across calls until ResetTextState
 * clears them.
 */
#include "base/k_stream.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "base/k_utf8.h"
#include "base/k_wait_set.h"
#include "base/k_x.h"

// Copies configuration only, so a clone starts with no pending bytes, no direction and no
// observers.
void KStream::CloneSettings(KStream& target) const {
  target.lineEndChar_ = lineEndChar_;
  target.readModes_ = readModes_;
  target.writeModes_ = writeModes_;
  target.swapBytes_ = swapBytes_;
  target.readTimeoutMs_ = readTimeoutMs_;
  target.writeTimeoutMs_ = writeTimeoutMs_;
}

std::unique_ptr<KStream> KStream::Clone() const {
  auto copy = std::make_unique<KStream>();
  CloneSettings(*copy);
  return copy;
}

bool KStream::SetSpec(const KString& /*spec*/) {
  return false;
}

void KStream::Close() {
  ResetTextState();
}

// Clears read-ahead and decoding state but keeps the modes, so an encoding or line mode settled by
// auto detection stays in force.
void KStream::ResetTextState() {
  pendingCompanion_ = 0;
  direction_ = kDirectionNone;
  hasPeeked_ = false;
  pendingByte_ = -1;
  pendingByte2_ = -1;
  partialCount_ = 0;
  pendingLowSurrogate_ = 0;
  pendingHighSurrogate_ = 0;
  blockCount_ = blockPosition_ = 0;
}

int KStream::SetDirection(int direction) {
  direction_ = direction;
  return direction_;
}

int KStream::Fetch(std::span<uint8_t> /*into*/) {
  return 0;
}

int32_t KStream::ShortReadCode() const {
  return KErrors::kFileRead;
}

// A single Fetch with no waiting, cut to INT_MAX bytes because Fetch counts in int.
int KStream::ReadSome(std::span<uint8_t> into) {
  if (into.empty()) return 0;
  const int got = Fetch(into.first(std::min<size_t>(into.size(), INT_MAX)));
  if (got > 0) NotifyRead(into.data(), got);
  return got;
}

int KStream::ReadAvailable(void* bytes, int max) {
  if (max <= 0) return 0;
  return ReadSome({static_cast<uint8_t*>(bytes), static_cast<size_t>(max)});
}

// Repeats Fetch until count bytes arrive; when Fetch yields nothing it waits up to the read
// timeout, and stops short on a zero timeout or when nothing comes. A failing Fetch is rethrown
// with earlier bytes added: 4 read, then a failure reporting 2, gives 6. Observers are left to the
// caller.
int KStream::ReadWaiting(uint8_t* into, int count) {
  int done = 0;
  while (done < count) {
    int got = 0;
    try {
      got = Fetch({into + done, static_cast<size_t>(count - done)});
    } catch (const KXStream& error) {
      throw KXStream(error.Code(), done + error.Count());
    }
    if (got > 0) {
      done += got;
      continue;
    }
    const int timeoutMs = ReadTimeout();
    if (timeoutMs == 0 || !AwaitInput(timeoutMs)) break;
  }
  return done;
}

// Waits like Read but accepts a short result, reporting only the bytes that came.
int KStream::ReadUpTo(std::span<uint8_t> into) {
  const int count = static_cast<int>(std::min<size_t>(into.size(), INT_MAX));
  const int done = ReadWaiting(into.data(), count);
  if (done > 0) NotifyRead(into.data(), done);
  return done;
}

void KStream::Read(void* bytes, int count) {
  if (count <= 0) return;
  // The error carries how many bytes did arrive before the data ran out.
  const int done = ReadWaiting(static_cast<uint8_t*>(bytes), count);
  // A short read is not a transfer: observers only see complete ones.
  if (done < count) throw KXStream(ShortReadCode(), done);
  NotifyRead(bytes, count);
}

void KStream::Write(const void* /*bytes*/, int /*count*/) {
  throw KXStream(KErrors::kFileWrite, 0);
}

// Drops only what the port holds right now; observers still see the dropped bytes.
void KStream::PurgeInput() {
  uint8_t block[128];
  while (ReadSome(block) > 0) {
  }
}

void KStream::WaitDrained() {
  while (!IsDrained()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Counts characters written, so a line end expanded to CR LF adds 2.
int KStream::WriteText(const KString& text) {
  int written = 0;
  for (const char16_t ch : text) written += WriteChar(ch);
  return written;
}

void KStream::NotifyRead(const void* bytes, int count) const {
  if (readObserver_) readObserver_(static_cast<const uint8_t*>(bytes), count);
}

void KStream::NotifyWrite(const void* bytes, int count) const {
  if (writeObserver_) writeObserver_(static_cast<const uint8_t*>(bytes), count);
}

// lineEndChar_ is the character TakeChar turns into LF; 0 turns nothing.
void KStream::UpdateLineEndChar() {
  switch (ReadLineMode()) {
    case kLineCR:
    case kLineCRLF:
      lineEndChar_ = 13;
      break;
    case kLineLF:
    case kLineLFCR:
      lineEndChar_ = 10;
      break;
    default:
      lineEndChar_ = 0;
  }
}

// Line mode lives in bits 0-3 and encoding in bits 4-7; each setter keeps the other field.
void KStream::SetReadLineMode(int mode) {
  readModes_ = (readModes_ & ~0xF) | (mode & 0xF);
  UpdateLineEndChar();
}

void KStream::SetReadEncoding(int encoding) {
  readModes_ = (readModes_ & ~0xF0) | ((encoding & 0xF) << 4);
}

void KStream::SetWriteLineMode(int mode) {
  writeModes_ = (writeModes_ & ~0xF) | (mode & 0xF);
}

void KStream::SetWriteEncoding(int encoding) {
  writeModes_ = (writeModes_ & ~0xF0) | ((encoding & 0xF) << 4);
}

// Bytes come from the two handed-back slots first, then from the block ReadAvailableChars filled,
// and only then from the port. During that block read the port is never asked byte by byte, so an
// exhausted block ends decoding.
bool KStream::NextByte(uint8_t& byte) {
  if (pendingByte_ >= 0) {
    byte = static_cast<uint8_t>(pendingByte_);
    pendingByte_ = pendingByte2_;
    pendingByte2_ = -1;
    return true;
  }
  if (blockPosition_ < blockCount_) {
    byte = block_[static_cast<size_t>(blockPosition_++)];
    return true;
  }
  if (blockRead_ || ReadWaiting(&byte, 1) == 0) return false;
  NotifyRead(&byte, 1);
  return true;
}

// Pairs two bytes into a unit, low byte first unless swapBytes_ is set: 41 00 gives 0x0041. A
// byte-order mark anywhere is dropped, and a reversed one flips the order for what follows.
bool KStream::DecodeUnit16(char16_t& out) {
  for (;;) {
    uint8_t first = 0;
    if (!NextByte(first)) return false;
    uint8_t second = 0;
    // A port may hold half a character now and the rest later: keep it.
    if (!NextByteOrHandBack(second, first)) {
      pendingByte_ = first;
      return false;
    }
    const auto unit =
        static_cast<char16_t>(swapBytes_ ? (first << 8) | second : (second << 8) | first);
    if (unit == 0xFFFE) {
      // A mark read in the wrong order: the rest of the text is the other way round.
      swapBytes_ ^= 1;
      continue;
    }
    if (unit == 0xFEFF) continue;
    out = unit;
    return true;
  }
}

// partial_ keeps an unfinished sequence across calls, so a sequence split between reads resumes. A
// byte that cannot start one gives U+FFFD.
bool KStream::DecodeMultiByte(char16_t& out) {
  if (partialCount_ == 0) {
    if (!NextByte(partial_[0])) return false;
    partialCount_ = 1;
  }
  const int length = KUtf8::SequenceLength(partial_[0]);
  if (length <= 1) {
    partialCount_ = 0;
    out = length == 1 ? partial_[0] : char16_t{0xFFFD};
    return true;
  }
  while (partialCount_ < length) {
    uint8_t byte = 0;
    // At the end of the data the partial sequence waits.
    if (!NextByte(byte)) return false;
    const bool fits =
        partialCount_ == 1 ? KUtf8::ValidSecond(partial_[0], byte) : KUtf8::IsContinuation(byte);
    if (!fits) {
      // The byte that broke the sequence is handed back to start the next character.
      pendingByte_ = byte;
      partialCount_ = 0;
      out = 0xFFFD;
      return true;
    }
    partial_[partialCount_++] = byte;
  }
  int used = 0;
  const char32_t cp = KUtf8::Decode(
      std::string_view(reinterpret_cast<const char*>(partial_), static_cast<size_t>(length)), used);
  partialCount_ = 0;
  // Characters beyond 16 bits leave as a surrogate pair, the low half held for the next call:
  // U+1F600 gives 0xD83D now and 0xDE00 next.
  if (cp >= 0x10000) {
    pendingLowSurrogate_ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    out = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    return true;
  }
  out = static_cast<char16_t>(cp);
  return true;
}

// In auto mode the first byte decides for the rest of the stream: EF may open UTF-8, FF FE selects
// 16-bit low byte first, FE FF high byte first, anything else one byte per character.
bool KStream::DecodeChar(char16_t& out) {
  if (pendingLowSurrogate_ != 0) {
    out = pendingLowSurrogate_;
    pendingLowSurrogate_ = 0;
    return true;
  }
  switch (ReadEncoding()) {
    case kEncoding16Bit:
      return DecodeUnit16(out);
    case kEncodingMultiByte:
      return DecodeMultiByte(out);
    case kEncodingAuto: {
      uint8_t first = 0;
      if (!NextByte(first)) return false;
      if (first == 0xEF) return DecodeAfterUtf8Mark(out);
      if (first != 0xFF && first != 0xFE) {
        SetReadEncoding(kEncoding8Bit);
        out = first;
        return true;
      }
      uint8_t second = 0;
      if (!NextByteOrHandBack(second, first)) {
        SetReadEncoding(kEncoding8Bit);
        out = first;
        return true;
      }
      if (first == 0xFE && second == 0xFF) {
        swapBytes_ = 1;
        SetReadEncoding(kEncoding16Bit);
        return DecodeUnit16(out);
      }
      if (first == 0xFF && second == 0xFE) {
        swapBytes_ = 0;
        SetReadEncoding(kEncoding16Bit);
        return DecodeUnit16(out);
      }
      SetReadEncoding(kEncoding8Bit);
      pendingByte_ = second;
      out = first;
      return true;
    }
    default: {
      uint8_t byte = 0;
      if (!NextByte(byte)) return false;
      out = byte;
      return true;
    }
  }
}

bool KStream::DecodeAfterUtf8Mark(char16_t& out) {
  // EF BB BF opens UTF-8 text; anything else is one byte per character,
  // and the bytes read to tell are handed back. A failed read decides nothing.
  out = 0xEF;
  uint8_t second = 0;
  const bool haveSecond = NextByteOrHandBack(second, 0xEF);
  if (!haveSecond || second != 0xBB) {
    SetReadEncoding(kEncoding8Bit);
    if (haveSecond) pendingByte_ = second;
    return true;
  }
  uint8_t third = 0;
  bool haveThird = false;
  // If the port fails here, EF and BB are both handed back in order, so the next call starts the
  // detection again from EF.
  try {
    haveThird = NextByte(third);
  } catch (const KX&) {
    pendingByte_ = 0xEF;
    pendingByte2_ = second;
    throw;
  }
  if (haveThird && third == 0xBF) {
    SetReadEncoding(kEncodingMultiByte);
    return DecodeMultiByte(out);
  }
  SetReadEncoding(kEncoding8Bit);
  pendingByte_ = second;
  if (haveThird) pendingByte2_ = third;
  return true;
}

bool KStream::NextByteOrHandBack(uint8_t& byte, uint8_t before) {
  try {
    return NextByte(byte);
  } catch (const KX&) {
    // A failed read takes nothing: the byte before it is read again next time.
    pendingByte_ = before;
    throw;
  }
}

char16_t KStream::ReadChar() {
  char16_t ch = 0;
  if (!TakeChar(ch)) throw KXStream(ShortReadCode(), 0);
  return ch;
}

// blockRead_ stays set for the whole call, cleared by the guard even when a read throws, so
// decoding never waits on the port byte by byte.
int KStream::ReadAvailableChars(char16_t* out, int max) {
  struct BlockRead {
    explicit BlockRead(bool& flag) : flag_(flag) { flag_ = true; }
    ~BlockRead() { flag_ = false; }
    bool& flag_;
  } guard(blockRead_);
  int count = 0;
  while (count < max) {
    if (TakeChar(out[count])) {
      ++count;
      continue;
    }
    // Out of bytes: one more block from the port.
    if (!block_) block_ = std::make_unique<uint8_t[]>(kBlockBytes);
    blockPosition_ = 0;
    // Emptied before the read, so a throwing ReadSome leaves no stale block to decode again.
    blockCount_ = 0;
    blockCount_ = ReadSome({block_.get(), static_cast<size_t>(kBlockBytes)});
    if (blockCount_ <= 0) {
      blockCount_ = 0;
      break;
    }
  }
  return count;
}

bool KStream::HasBuffered() const {
  // Half a 16-bit character waits for its partner; any other byte read
  // ahead is a character to decode.
  return hasPeeked_ || blockPosition_ < blockCount_ || pendingLowSurrogate_ != 0 ||
         (pendingByte_ >= 0 && ReadEncoding() != kEncoding16Bit);
}

// Bytes already read that make a character mark the set due at once, so a wait does not sleep on
// data already here.
void KStream::CollectWaits(KWaitSet& set) const {
  if (HasBuffered()) set.DueNow();
  AddWaits(set);
}

// A peeked character comes first. The character matching lineEndChar_ becomes LF, and in a
// two-character mode its partner is swallowed when it comes right next. In auto mode A CR LF B
// yields A, LF, B: CR picks CR mode with LF as partner, and the swallowed LF upgrades the mode to
// CRLF.
bool KStream::TakeChar(char16_t& out) {
  if (hasPeeked_) {
    hasPeeked_ = false;
    out = peeked_;
    return true;
  }
  for (;;) {
    char16_t ch = 0;
    if (!DecodeChar(ch)) return false;
    if (pendingCompanion_ != 0 && ch == pendingCompanion_) {
      // The second half of a two-character line end: swallowed, and it tells
      // a single-character mode that the text uses pairs.
      pendingCompanion_ = 0;
      if (ReadLineMode() == kLineCR) SetReadLineMode(kLineCRLF);
      if (ReadLineMode() == kLineLF) SetReadLineMode(kLineLFCR);
      continue;
    }
    pendingCompanion_ = 0;
    if (ReadLineMode() == kLineAuto) {
      if (ch == 10) {
        SetReadLineMode(kLineLF);
        pendingCompanion_ = 13;
      } else if (ch == 13) {
        SetReadLineMode(kLineCR);
        pendingCompanion_ = 10;
      }
    }
    if (lineEndChar_ != 0 && ch == lineEndChar_) {
      if (ReadLineMode() == kLineCRLF) pendingCompanion_ = 10;
      if (ReadLineMode() == kLineLFCR) pendingCompanion_ = 13;
      out = 10;
      return true;
    }
    out = ch;
    return true;
  }
}

// Decodes one character ahead and keeps it for the next TakeChar; false means none can be decoded
// now.
bool KStream::HasMore() {
  if (!hasPeeked_) hasPeeked_ = TakeChar(peeked_);
  return hasPeeked_;
}

int KStream::Skip(int count) {
  int skipped = 0;
  char16_t ch = 0;
  while ((count < 0 || skipped < count) && TakeChar(ch)) ++skipped;
  return skipped;
}

// Appends characters not in ignore until one of stops, which it returns, or returns -1 when
// characters run out, the text so far staying in out. Leading characters in skipLeading are
// dropped first: with a space there, "  ab," gives "ab" and returns ','.
int KStream::ReadUntil(KString& out, const KString& stops, const KString& ignore,
                       const KString& skipLeading) {
  const int entryLength = out.Length();
  bool first = true;
  for (;;) {
    char16_t ch = 0;
    if (!TakeChar(ch)) return -1;
    if (first) {
      first = false;
      if (skipLeading.Contains(ch)) {
        out.Truncate(entryLength);
        if (!HasMore()) return -1;
        first = true;
        continue;
      }
    }
    if (stops.Contains(ch)) return ch;
    if (!ignore.Contains(ch)) out.Append(ch);
  }
}

// An auto write encoding follows the read encoding, and 16-bit while that is undecided.
int KStream::ResolvedWriteEncoding() const {
  const int encoding = WriteEncoding();
  if (encoding != kEncodingAuto) return encoding;
  const int read = ReadEncoding();
  return read == kEncodingAuto ? kEncoding16Bit : read;
}

// In UTF-8 a high surrogate waits for its low half and the pair is written as one sequence; a high
// surrogate not followed by a low one becomes U+FFFD. 8-bit keeps only the low byte.
void KStream::WriteEncodedChar(char16_t ch, int encoding) {
  switch (encoding) {
    case kEncoding8Bit:
      WriteByte(static_cast<uint8_t>(ch & 0xFF));
      return;
    case kEncodingMultiByte: {
      std::string bytes;
      if (ch >= 0xD800 && ch <= 0xDBFF) {
        if (pendingHighSurrogate_ != 0) KUtf8::Encode(0xFFFD, bytes);
        pendingHighSurrogate_ = ch;
      } else if (ch >= 0xDC00 && ch <= 0xDFFF && pendingHighSurrogate_ != 0) {
        const char32_t cp = 0x10000 + ((pendingHighSurrogate_ - 0xD800) << 10) + (ch - 0xDC00);
        pendingHighSurrogate_ = 0;
        KUtf8::Encode(cp, bytes);
      } else {
        if (pendingHighSurrogate_ != 0) KUtf8::Encode(0xFFFD, bytes);
        pendingHighSurrogate_ = 0;
        KUtf8::Encode(ch, bytes);
      }
      if (!bytes.empty()) Write(bytes.data(), static_cast<int>(bytes.size()));
      return;
    }
    default:
      WriteUInt16(ch);
  }
}

// Only LF is translated; an auto write mode follows a read line mode already detected and falls
// back to CR LF. Returns 1 or 2.
int KStream::WriteChar(int ch) {
  char16_t sequence[2] = {static_cast<char16_t>(ch), 0};
  int count = 1;
  if (ch == 10) {
    int mode = WriteLineMode();
    if (mode == kLineAuto) {
      const int read = ReadLineMode();
      mode = (read >= kLineCR && read <= kLineLFCR) ? read : kLineCRLF;
    }
    switch (mode) {
      case kLineCR:
        sequence[0] = 13;
        break;
      case kLineCRLF:
        sequence[0] = 13;
        sequence[1] = 10;
        count = 2;
        break;
      case kLineLFCR:
        sequence[1] = 13;
        count = 2;
        break;
      default:
        break;
    }
  }
  const int encoding = ResolvedWriteEncoding();
  for (int i = 0; i < count; ++i) WriteEncodedChar(sequence[i], encoding);
  return count;
}

// 16-bit writes the mark in the stream's byte order; 8-bit writes nothing.
void KStream::WriteByteOrderMark() {
  const int encoding = ResolvedWriteEncoding();
  if (encoding == kEncoding16Bit) WriteUInt16(0xFEFF);
  if (encoding == kEncodingMultiByte) {
    static constexpr uint8_t kMark[] = {0xEF, 0xBB, 0xBF};
    Write(kMark, sizeof kMark);
  }
}

// Low byte first unless swapBytes_ is set, so 0x01020304 is written 04 03 02 01.
void KStream::WriteInt32(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    const int shift = swapBytes_ ? 8 * (3 - i) : 8 * i;
    bytes[i] = static_cast<uint8_t>(v >> shift);
  }
  Write(bytes, 4);
}

int32_t KStream::ReadInt32() {
  uint8_t bytes[4];
  Read(bytes, 4);
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const int shift = swapBytes_ ? 8 * (3 - i) : 8 * i;
    v |= static_cast<uint32_t>(bytes[i]) << shift;
  }
  return static_cast<int32_t>(v);
}

void KStream::WriteUInt16(uint16_t value) {
  uint8_t bytes[2];
  if (swapBytes_) {
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
  } else {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
  }
  Write(bytes, 2);
}

uint16_t KStream::ReadUInt16() {
  uint8_t bytes[2];
  Read(bytes, 2);
  return swapBytes_ ? static_cast<uint16_t>((bytes[0] << 8) | bytes[1])
                    : static_cast<uint16_t>((bytes[1] << 8) | bytes[0]);
}

void KStream::WriteInt16(int16_t value) {
  WriteUInt16(static_cast<uint16_t>(value));
}

int16_t KStream::ReadInt16() {
  return static_cast<int16_t>(ReadUInt16());
}

void KStream::WriteByte(uint8_t value) {
  Write(&value, 1);
}

uint8_t KStream::ReadByte() {
  uint8_t value = 0;
  Read(&value, 1);
  return value;
}
