/*
 * Works out which picture format a stream holds from the file name behind it, and reads the rest
 * of a stream into one byte vector for decoders that need the whole file. TypeOf only sees a name
 * through a KFile, so a memory stream or a port always counts as Targa. ReadAll first sizes its
 * buffer from RemainingBytes, then reads until the stream gives nothing more, growing the buffer
 * when it fills but never past kMaxFileBytes.
 */
#include "render/k_image_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "base/k_file.h"
#include "base/k_memory_stream.h"
#include "base/k_x.h"

KImageFile::Type KImageFile::TypeOf(const KStream& stream) {
  const auto* file = dynamic_cast<const KFile*>(&stream);
  return file ? TypeOfPath(file->Path()) : kTarga;
}

KImageFile::Type KImageFile::TypeOfPath(const KString& path) {
  const int dot = path.FindLast(u'.');
  const int separator = std::max(path.FindLast(u'/'), path.FindLast(u'\\'));
  // A dot before the last separator belongs to a directory: for "a.b/c", dot is 1 and separator is
  // 3, so the file has no extension.
  if (dot < 0 || dot < separator) return kTarga;
  const KString extension = path.Mid(dot + 1);
  if (extension.StartsWith(u"jp", true)) return kJpeg;
  if (extension.EqualsNoCase(u"gif")) return kGif;
  return kTarga;
}

int64_t KImageFile::RemainingBytes(KStream& stream) {
  if (auto* memory = dynamic_cast<KMemoryStream*>(&stream)) {
    return static_cast<int64_t>(memory->Remaining());
  }
  if (auto* file = dynamic_cast<KFile*>(&stream); file && file->IsOpen()) {
    try {
      return std::max<int64_t>(0, file->Size() - file->Tell());
    } catch (const KX&) {
      return -1;
    }
  }
  return -1;
}

std::vector<uint8_t> KImageFile::ReadAll(KStream& stream) {
  const int64_t expected = RemainingBytes(stream);
  // An unknown size (-1) passes this check and starts from an empty buffer.
  if (expected > kMaxFileBytes) throw KX(KErrors::kMemoryAllocate);
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(std::max<int64_t>(expected, 0)));
    size_t have = 0;
    for (;;) {
      if (have < bytes.size()) {
        const int got = stream.ReadSome(std::span<uint8_t>(bytes).subspan(have));
        if (got <= 0) break;
        have += static_cast<size_t>(got);
        continue;
      }
      // Full: a small read tells whether there is more before growing.
      uint8_t probe[4096];
      const int got = stream.ReadSome(probe);
      if (got <= 0) break;
      if (static_cast<int64_t>(have) + got > kMaxFileBytes) throw KX(KErrors::kMemoryAllocate);
      // Doubles the buffer, but always leaves room for at least one probe, and stops at the cap:
      // with an empty buffer and 100 probed bytes, it grows to 4096.
      bytes.resize(std::min<size_t>(std::max(bytes.size() * 2, have + sizeof probe),
                                    static_cast<size_t>(kMaxFileBytes)));
      std::memcpy(bytes.data() + have, probe, static_cast<size_t>(got));
      have += static_cast<size_t>(got);
    }
    // Drops the unused tail that the size estimate or the growth step left.
    bytes.resize(have);
  } catch (const std::bad_alloc&) {
    throw KX(KErrors::kMemoryAllocate);
  }
  return bytes;
}
