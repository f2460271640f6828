#pragma once

#include <cstdint>
#include <memory>
#include <string>

class KMemorySurface;

// One encoded picture of the display, shared by every client that streams it.
struct TFrame {
  std::string jpeg;
  // Counts from 1; a client compares it with the last one it sent.
  uint64_t number = 0;
};

// Encodes the display picture as JPEG once per change, at most `maxFps`
// times a second, and only when asked (while some client streams): with no
// client the display costs nothing extra.
class TFrameEncoder {
 public:
  explicit TFrameEncoder(const KMemorySurface& surface);

  void SetCap(int maxFps, int quality);
  int MaxFps() const { return maxFps_; }

  // Encodes when the picture changed since the last frame and the cap
  // allows it; true when a new frame was made.
  bool Poll(int64_t nowMs);
  // When Poll has a frame to make: -1 when the picture is unchanged, else
  // the NowMs time the cap allows it.
  int64_t DueAtMs() const;
  std::shared_ptr<const TFrame> Latest() const { return latest_; }
  // The current picture as PNG, made again only after a change.
  std::shared_ptr<const std::string> Png();
  uint64_t FramesEncoded() const { return encoded_; }

 private:
  const KMemorySurface& surface_;
  int maxFps_ = 25;
  int quality_ = 85;
  int64_t lastEncodeMs_ = INT64_MIN / 2;
  uint64_t frameChanges_ = UINT64_MAX;
  uint64_t pngChanges_ = UINT64_MAX;
  uint64_t encoded_ = 0;
  std::shared_ptr<const TFrame> latest_;
  std::shared_ptr<const std::string> png_;
};
