#pragma once

#include <cstdint>
#include <vector>

#include "base/k_string.h"

class KStream;

// What the image readers need to know about the stream they read: the kind
// of picture its file name announces, and the file's bytes.
class KImageFile {
 public:
  enum Type : int { kTarga = 0, kJpeg = 1, kGif = 2 };
  // No picture file is larger: a Targa of 16384 x 16384 at 32 bits with
  // the largest identification field and colour map stays below it.
  static constexpr int64_t kMaxFileBytes = (int64_t{1} << 30) + (int64_t{1} << 20);

  // By the extension of the file behind the stream, ignoring case: "jp*" is
  // JPEG, "gif" GIF, anything else (or no file name) Targa.
  static Type TypeOf(const KStream& stream);
  // The extension is whatever follows the last dot of the name, so "x.jpeg"
  // counts even though a file path keeps only three-letter extensions.
  static Type TypeOfPath(const KString& path);

  // Everything from the stream's position to its end (for a port, what is
  // there now), so a decoder works on the whole file in memory. 2001 for
  // more than kMaxFileBytes or when the memory cannot be had; a failed read
  // is the stream's own error.
  static std::vector<uint8_t> ReadAll(KStream& stream);
  // Bytes left to read, or -1 when the stream cannot tell (a port).
  static int64_t RemainingBytes(KStream& stream);
};
