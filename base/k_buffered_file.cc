/*
 * Buffers a KFile through one fixed-size window. offset_ is the file position of the window's
 * first byte, valid_ counts the bytes it holds, and cursor_ is the current position inside it, so
 * Tell is offset_ plus cursor_. Reads refill the window; writes fill it and write it out when it
 * is full. Flush writes pending bytes and re-seeks the handle only if it stands elsewhere. A
 * direction change, a resize and a seek outside the window each flush first.
 */
#include "base/k_buffered_file.h"

#include <algorithm>
#include <cstring>

#include "base/k_x.h"

KBufferedFile::KBufferedFile(int bufferBytes)
    : buffer_(static_cast<size_t>(std::max(bufferBytes, 1))) {}

KBufferedFile::KBufferedFile(const KString& path, int bufferBytes) : KBufferedFile(bufferBytes) {
  SetPath(path);
}

KBufferedFile::~KBufferedFile() {
  KBufferedFile::Close();
}

void KBufferedFile::Open(unsigned mode, bool create) {
  KFile::Open(mode, create);
  valid_ = cursor_ = 0;
  offset_ = 0;
}

int KBufferedFile::SetDirection(int direction) {
  if (direction != Direction()) Flush();
  return KFile::SetDirection(direction);
}

int KBufferedFile::Fetch(std::span<uint8_t> into) {
  // Reads served from the buffer skip the direction bookkeeping.
  if (Direction() != kDirectionRead && SetDirection(kDirectionRead) != kDirectionRead) return 0;
  if (cursor_ >= valid_) {
    // Refilled only with nothing taken yet, so a failed refill loses no byte.
    offset_ += valid_;
    cursor_ = valid_ = 0;
    valid_ = ReadHandle(buffer_.data(), BufferBytes());
  }
  const int take = std::min(valid_ - cursor_, static_cast<int>(into.size()));
  std::memcpy(into.data(), buffer_.data() + cursor_, static_cast<size_t>(take));
  cursor_ += take;
  return take;
}

void KBufferedFile::Write(const void* bytes, int count) {
  if (SetDirection(kDirectionWrite) != kDirectionWrite) throw KXStream(KErrors::kFileWrite, 0);
  const auto* in = static_cast<const uint8_t*>(bytes);
  int done = 0;
  while (done < count) {
    if (cursor_ >= BufferBytes()) {
      const int written = WriteHandle(buffer_.data(), BufferBytes());
      // Before throwing, the window is shifted so that offset_, valid_ and cursor_ describe only
      // the unwritten bytes.
      if (written < BufferBytes()) {
        // Keep what did not reach the file, so a later Flush can retry it.
        std::memmove(buffer_.data(), buffer_.data() + written,
                     static_cast<size_t>(BufferBytes() - written));
        offset_ += written;
        valid_ -= written;
        cursor_ = valid_;
        throw KXStream(KErrors::kFileWrite, written);
      }
      cursor_ = valid_ = 0;
      offset_ += BufferBytes();
    }
    const int take = std::min(BufferBytes() - cursor_, count - done);
    std::memcpy(buffer_.data() + cursor_, in + done, static_cast<size_t>(take));
    cursor_ += take;
    valid_ = std::max(valid_, cursor_);
    done += take;
  }
  if (count > 0) NotifyWrite(bytes, count);
}

void KBufferedFile::Flush() {
  if (!IsOpen()) return;
  const int direction = Direction();
  if (direction != kDirectionRead && direction != kDirectionWrite) return;
  if (direction == kDirectionWrite && valid_ > 0) {
    const int written = WriteHandle(buffer_.data(), valid_);
    if (written < valid_) {
      std::memmove(buffer_.data(), buffer_.data() + written, static_cast<size_t>(valid_ - written));
      offset_ += written;
      valid_ -= written;
      cursor_ = std::max(cursor_ - written, 0);
      throw KXStream(KErrors::kFileWrite, written);
    }
  }
  // This is where the handle stands after a write-out or a refill. Reading 10 of 4096 bytes
  // buffered at offset 0 gives 4096, so the file is sought back to 10.
  const int64_t filePosition = offset_ + valid_;
  offset_ += cursor_;
  valid_ = cursor_ = 0;
  if (filePosition != offset_) KFile::Seek(offset_, 0);
}

int64_t KBufferedFile::Size() {
  return std::max(offset_ + valid_, KFile::Size());
}

void KBufferedFile::SetSize(int64_t size) {
  Flush();
  KFile::SetSize(size);
}

int64_t KBufferedFile::Tell() {
  return offset_ + cursor_;
}

int64_t KBufferedFile::Seek(int64_t offset, int origin) {
  if (!IsOpen() || origin < 0 || origin > 2) throw KXStream(KErrors::kFileAccess, 0);
  int64_t target = offset;
  if (origin == 1) target += Tell();
  if (origin == 2) target += Size();
  if (target < 0) throw KXStream(KErrors::kFileAccess, 0);
  // A target anywhere in the window, its end included, only moves the cursor.
  if (target >= offset_ && target <= offset_ + valid_) {
    cursor_ = static_cast<int>(target - offset_);
    return target;
  }
  Flush();
  offset_ = target;
  KFile::Seek(target, 0);
  return target;
}
