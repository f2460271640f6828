/*
 * Keeps a layout picture object's frames in step with its file, its size and its animation. The
 * file name is either fixed or, for a dynamic object, the pattern formatted with the last field
 * value. PicturePath turns that name into a path, and LoadPicture reads it into a KBitmaps frame
 * list, scaled to the object's rectangle when the object stretches. Size changes pass through
 * RuleSize, which keeps the aspect ratio or the natural size; a stretched picture is read again
 * once the size settles, not while live resizing is on. Tick drives AnimationStep, and
 * MillisecondsToNextStep tells the layout how long it may sleep before the next tick.
 */
#include "layout/t_bitmap_object.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include "base/k_buffered_file.h"
#include "base/k_file.h"
#include "base/k_record.h"
#include "base/k_stream.h"
#include "base/k_x.h"
#include "layout/layout_message.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_object_dialog_factory.h"
#include "render/k_bitmap.h"
#include "render/k_bitmaps.h"
#include "render/t_canvas.h"
#include "sources/t_field.h"

namespace {

// side × numerator / denominator, kept inside the int range.
int ScaleSide(int side, int numerator, int denominator) {
  // Widened to 64 bits so the product cannot overflow before the division; e.g. ScaleSide(200, 3,
  // 4) gives 600 / 4 = 150. The callers only divide by a natural size already checked to be above
  // 0.
  const int64_t scaled = int64_t{side} * numerator / denominator;
  return static_cast<int>(std::clamp<int64_t>(scaled, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

}  // namespace

TBitmapObject::TBitmapObject() = default;

TBitmapObject::~TBitmapObject() = default;

std::unique_ptr<TLayoutObject> TBitmapObject::Clone(TLayout* parent, int32_t id) const {
  // Parent and id are set before CopyFrom, because CopyFrom reads the picture only when Layout()
  // is already non-null for the copy.
  auto copy = std::make_unique<TBitmapObject>();
  copy->SetParent(parent);
  copy->SetId(id);
  copy->CopyFrom(*this);
  return copy;
}

void TBitmapObject::CopyFrom(const TLayoutObject& other) {
  TLayoutObject::CopyFrom(other);
  // Base properties are copied from any object, and the bitmap settings only from another bitmap.
  // Copying from itself stops here, so the object's own picture is not freed.
  const auto* bitmap = dynamic_cast<const TBitmapObject*>(&other);
  if (!bitmap || bitmap == this) return;
  file_ = bitmap->file_;
  pattern_ = bitmap->pattern_;
  value_ = bitmap->value_;
  directory_ = bitmap->directory_;
  blackTransparent_ = bitmap->blackTransparent_;
  speed_ = bitmap->speed_;
  // The time is cleared and the picture dropped, so the copy owns none of the source's frames; the
  // forced read below fills them in again.
  fileTime_ = KDateTime{};
  FreePicture();
  // An object that is not yet in a layout stays without a picture.
  if (Layout() == nullptr) return;
  LoadPicture(true);
  // Quietly, because a copy is not an edit.
  ReapplySizeQuietly();
}

std::unique_ptr<TObjectDialog> TBitmapObject::CreatePropertiesDialog(
    TObjectDialogFactory& factory) {
  return factory.Bitmap(*this);
}

void TBitmapObject::OnMessage(LayoutMessage& message) {
  // Undo swaps whole states: the pictures of the outgoing one are dropped
  // and those of the incoming one read afresh.
  if (message.Kind() == LayoutMessage::kStateReplacing) {
    FreePicture();
  } else if (message.Kind() == LayoutMessage::kStateReplaced) {
    LoadPicture(true);
    ReapplySizeQuietly();
  }
  // The base class sees every message, including the two state messages, after the picture work.
  TLayoutObject::OnMessage(message);
}

bool TBitmapObject::FieldLabel(KString& out) const {
  out.Append(IsDynamic() ? FieldName() : file_);
  return true;
}

void TBitmapObject::TypeInfo(KString& out) const {
  out.Append(InfoTexts().bitmap);
}

KPoint TBitmapObject::RuleSize(int width, int height) const {
  // With the aspect kept and a natural size known, one side follows the other. The width leads
  // during live resize, when the width changed, or when the height is unchanged; otherwise the
  // height changed alone and the width follows it. Example: natural 400×200, current 100×50,
  // wanted 100×80: the width is the same and the height differs, so width = 80×400/200 = 160,
  // giving 160×80.
  if (StretchMode() == kStretchKeepAspect && naturalWidth_ > 0 && naturalHeight_ > 0) {
    if (liveResize_ || width != Size().x || height == Size().y) {
      height = ScaleSide(width, naturalHeight_, naturalWidth_);
    } else {
      width = ScaleSide(height, naturalWidth_, naturalHeight_);
    }
  } else if (!Stretches() && !IsDynamic() && currentFrame_ != nullptr) {
    width = currentFrame_->Width();
    height = currentFrame_->Height();
  }
  return KPoint{width, height};
}

bool TBitmapObject::SetSize(int width, int height) {
  const KPoint size = RuleSize(width, height);
  // When the base refuses the size, nothing is read again.
  if (!TLayoutObject::SetSize(size.x, size.y)) return false;
  // A stretched picture is rescaled for the new size, except during live resize, when
  // SetLiveResize(false) does it once.
  if (Stretches() && !liveResize_) LoadPicture(false);
  return true;
}

// Applies RuleSize through SetSizeRaw instead of SetSize, and reads a stretched picture again only
// if that actually changed the size.
void TBitmapObject::ReapplySizeQuietly() {
  const KPoint before = Size();
  const KPoint size = RuleSize(before.x, before.y);
  SetSizeRaw(size.x, size.y);
  if (!(Size() == before) && Stretches() && !liveResize_) LoadPicture(false);
}

void TBitmapObject::SetLiveResize(bool on) {
  liveResize_ = on;
  // The flag is shared by every bitmap object, but this call only reloads this object's own
  // picture.
  if (!on && Stretches()) LoadPicture(false);
}

bool TBitmapObject::SetStretch(int mode) {
  if (!TLayoutObject::SetStretch(mode)) return false;
  // The order matters. A stretched picture settles its size first and is then scaled to it. An
  // unstretched one is read first, because its frame size decides what RuleSize returns.
  if (Stretches()) {
    ReapplySize();
    LoadPicture(false);
  } else {
    LoadPicture(true);
    ReapplySize();
  }
  RequestRedraw();
  return true;
}

bool TBitmapObject::SetDynamic(bool on) {
  if (!TLayoutObject::SetDynamic(on)) return false;
  // For a static object RebuildDynamicFile does nothing and returns false.
  RebuildDynamicFile();
  return true;
}

void TBitmapObject::SetValue(const TField* field) {
  // A null field clears the value, so the pattern is then formatted with an empty value.
  if (field)
    value_ = field->Value();
  else
    value_.Clear();
  if (RebuildDynamicFile()) RequestRedraw();
}

bool TBitmapObject::RebuildDynamicFile() {
  if (!IsDynamic()) return false;
  // A changed name forces a read. The same name is read again only if the file was rewritten or a
  // stretched picture no longer fits.
  const KString& name = FormatValue(pattern_, value_);
  const bool renamed = !(file_ == name);
  if (renamed) file_ = name;
  const bool loaded = LoadPicture(renamed);
  // Lets RuleSize adopt the new picture's natural size or aspect ratio.
  ReapplySize();
  return loaded;
}

KString TBitmapObject::PicturePath() const {
  KString name = file_;
  // Separators are normalized before the absolute-path test and before the name is joined to a
  // directory.
  KFile::NormalizeSeparators(name);
  if (IsDynamic()) {
    // A dynamic name is made from a feed's value, which must not reach
    // files outside the object's folder.
    KString path;
    const TLayoutContext* context = Context();
    // A missing context or a refusal by FeedPicturePath gives an empty path, which LoadPicture
    // treats as no picture; refusedPicture_ lets the context skip logging a repeated refusal.
    if (context == nullptr || !context->FeedPicturePath(name, directory_, path, refusedPicture_))
      path.Clear();
    return path;
  }
  // A relative static name is joined to the program directory; without a context it stays
  // relative.
  if (KFile::IsAbsolutePath(name)) return name;
  const TLayoutContext* context = Context();
  KString path = context != nullptr ? context->ProgramDirectory() : KString();
  KFile::NormalizeSeparators(path);
  // The slash is added only when missing, so "/opt/app" and "/opt/app/" both give
  // "/opt/app/logo.tga". An empty directory leaves the name as it is.
  if (!path.IsEmpty() && path.Last() != u'/') path.Append(u'/');
  path.Append(name);
  return path;
}

bool TBitmapObject::LoadPicture(bool force) {
  const KString path = PicturePath();
  const KDateTime time =
      file_.IsEmpty() || path.IsEmpty() ? KDateTime{} : KFile(path).LastWriteTime();
  if (!force && time == fileTime_) {
    // A stretched picture is scaled for one size; another size reads it again.
    const bool resized =
        Stretches() && currentFrame_ != nullptr &&
        (currentFrame_->Width() != Size().x || currentFrame_->Height() != Size().y);
    if (!resized) return false;
  }
  // The time is recorded before the read, so a file that fails to load is not tried again until
  // the call is forced or the file is rewritten.
  fileTime_ = time;
  FreePicture();
  // Also returns true: dropping a picture counts as a change for the caller's redraw.
  if (file_.IsEmpty() || path.IsEmpty()) return true;
  KBufferedFile in(path, kFileBufferBytes);
  try {
    const TLayoutContext* context = Context();
    // The frames are built in a local owner and moved into bitmaps_ only after a full read. A
    // throw therefore leaves the object with the picture already freed above.
    auto frames = std::make_unique<KBitmaps>(KBitmap::kDisplayFormat, KBitmap::kHeap,
                                             context != nullptr ? context->Settings() : nullptr);
    in.Open(KFile::kRead, KFile::kOpenExisting);
    frames->Load(in);
    in.Close();
    const KBitmap* first = frames->First();
    // With no frames, or an empty first frame, nothing is shown and the local frames are
    // discarded.
    if (first == nullptr || !first->HasPixels()) return true;
    naturalWidth_ = first->Width();
    naturalHeight_ = first->Height();
    if (Stretches() && (Size().x != naturalWidth_ || Size().y != naturalHeight_)) {
      // A size the scaler refuses (above 16384) shows the picture unscaled.
      if (auto scaled = frames->Scaled(Size().x, Size().y)) frames = std::move(scaled);
    }
    bitmaps_ = std::move(frames);
    // Playback starts at the last frame when the speed is negative.
    currentFrame_ = Backwards() ? bitmaps_->Last() : bitmaps_->First();
  } catch (const KX&) {
    // A missing or damaged file shows nothing, without a message; a FIFO
    // or a device named as a picture is worth one line in the log.
    if (in.OpenFailure() == KFile::kNotRegularFile)
      TLayoutContext::LogUnreadablePicture(path, refusedPicture_);
    // Also resets the natural size if it was already taken from the first frame before the throw.
    FreePicture();
  } catch (const std::bad_alloc&) {
    FreePicture();
  }
  return true;
}

void TBitmapObject::FreePicture() {
  // Also restarts the animation state, so a newly read picture plays from its first scheduled
  // tick.
  currentFrame_ = nullptr;
  bitmaps_.reset();
  naturalWidth_ = 0;
  naturalHeight_ = 0;
  nextFrameTime_ = 0;
  loopsDone_ = 0;
}

int TBitmapObject::CurrentFrameIndex() const {
  // -1 when nothing is shown; otherwise the position of the shown frame in the frame list.
  if (!bitmaps_ || currentFrame_ == nullptr) return -1;
  return bitmaps_->Frames().IndexOf(currentFrame_);
}

void TBitmapObject::ResetAnimation() {
  nextFrameTime_ = 0;
  loopsDone_ = 0;
  if (bitmaps_) currentFrame_ = Backwards() ? bitmaps_->Last() : bitmaps_->First();
}

bool TBitmapObject::Animating() const {
  if (!IsVisible() || !bitmaps_ || bitmaps_->Count() < 2 || currentFrame_ == nullptr) return false;
  const int limit = bitmaps_->LoopCount();
  // A loop count of 0 or less plays forever; with a count of 3, play stops once loopsDone_ reaches
  // 3.
  return limit <= 0 || loopsDone_ < limit;
}

int TBitmapObject::MillisecondsToNextStep(uint32_t now) const {
  // -1 means no wake-up is needed and 0 means tick now. An object that is not playing asks for 0
  // until AnimationStep has put it back at its start frame, then -1.
  if (!IsVisible() || !bitmaps_ || bitmaps_->Count() < 2 || currentFrame_ == nullptr) {
    // A hidden animation waits for one tick to start it over.
    const KBitmap* start =
        bitmaps_ ? (Backwards() ? bitmaps_->Last() : bitmaps_->First()) : nullptr;
    const bool reset = nextFrameTime_ == 0 && loopsDone_ == 0 && currentFrame_ == start;
    return reset ? -1 : 0;
  }
  if (!Animating()) return -1;
  // Unscheduled, the next tick schedules the frame.
  if (nextFrameTime_ == 0) return 0;
  // The wrapped difference is read as signed: a due time of 5 with now at 0xFFFFFFFE gives 7 ms. A
  // time already passed gives a negative difference, which is clamped to 0.
  return std::max(0, static_cast<int>(static_cast<int32_t>(nextFrameTime_ - now)));
}

void TBitmapObject::AnimationStep() {
  // Each frame takes two ticks: the first schedules when the frame ends, and the first tick at or
  // after that time moves on.
  if (!IsVisible() || !bitmaps_ || bitmaps_->Count() < 2 || currentFrame_ == nullptr) {
    ResetAnimation();
    return;
  }
  const int limit = bitmaps_->LoopCount();
  // Once the loops are used up, the frame last shown stays.
  if (limit > 0 && loopsDone_ >= limit) return;
  const TLayoutContext* context = Context();
  const uint32_t now = Now();
  if (nextFrameTime_ == 0) {
    // The frame's delay is scaled by the speed percent, using its absolute value: a delay of 50 at
    // speed 200 gives 50×100/200 = 25. It is then raised to the context's shortest delay and to
    // kFloorFrameDelayMs, and capped at the int32 maximum so the signed differences stay correct.
    const int64_t speed = speed_ == 0 ? 1 : std::abs(int64_t{speed_});
    int64_t delay = int64_t{currentFrame_->Delay()} * 100 / speed;
    const int shortest =
        context != nullptr ? context->MinAnimDelayMs() : TLayoutContext::kDefaultMinAnimDelayMs;
    delay = std::max<int64_t>({delay, shortest, kFloorFrameDelayMs});
    delay = std::min<int64_t>(delay, std::numeric_limits<int32_t>::max());
    nextFrameTime_ = now + static_cast<uint32_t>(delay);
    // 0 means unscheduled, so a sum that wraps to exactly 0 is moved to 1.
    if (nextFrameTime_ == 0) nextFrameTime_ = 1;
    return;
  }
  // The tick count wraps; the difference stays right across it.
  if (static_cast<int32_t>(now - nextFrameTime_) < 0) return;
  // Cleared so the next tick schedules the new frame's delay.
  nextFrameTime_ = 0;
  auto* next =
      static_cast<KBitmap*>(Backwards() ? currentFrame_->Previous() : currentFrame_->Next());
  // Past the last frame (or the first, when playing backwards) a loop is counted, and play wraps
  // round unless the loop limit is reached.
  if (next == nullptr) {
    ++loopsDone_;
    if (limit <= 0 || loopsDone_ < limit) next = Backwards() ? bitmaps_->Last() : bitmaps_->First();
  }
  if (next == nullptr || next == currentFrame_) return;
  currentFrame_ = next;
  RequestRedraw();
}

void TBitmapObject::Draw(TCanvas& canvas) {
  // A hidden object is drawn with a null frame. The last argument is 0 when black is transparent
  // and -1 otherwise.
  canvas.DrawBitmap(Rect(), IsVisible() ? currentFrame_ : nullptr, blackTransparent_ ? 0 : -1);
}

bool TBitmapObject::SetFile(const KString& file) {
  // Only a new name marks the object changed. The same name may still read a rewritten file and
  // redraw, but it returns false.
  if (IsDynamic()) return false;
  const bool renamed = !(file_ == file);
  if (renamed) file_ = file;
  const bool loaded = LoadPicture(renamed);
  ReapplySize();
  if (loaded) RequestRedraw();
  if (!renamed) return false;
  Changed();
  return true;
}

bool TBitmapObject::SetPattern(const KString& pattern) {
  if (pattern_ == pattern) return false;
  pattern_ = pattern;
  // A static object only keeps the pattern, but it is still marked changed.
  if (RebuildDynamicFile()) RequestRedraw();
  Changed();
  return true;
}

bool TBitmapObject::SetDirectory(const KString& directory) {
  if (directory_ == directory) return false;
  directory_ = directory;
  // The read is forced, because the directory changes where a dynamic name is looked up even when
  // the name stays the same.
  LoadPicture(true);
  ReapplySize();
  RequestRedraw();
  Changed();
  return true;
}

bool TBitmapObject::SetBlackTransparent(bool on) {
  if (blackTransparent_ == on) return false;
  blackTransparent_ = on;
  RequestRedraw();
  Changed();
  return true;
}

bool TBitmapObject::SetSpeed(int percent) {
  if (speed_ == percent) return false;
  speed_ = percent;
  // Clearing the schedule makes the next tick time the current frame at the new speed.
  nextFrameTime_ = 0;
  Changed();
  return true;
}

void TBitmapObject::Store(KStream& stream) const {
  // Load reads these fields in the same order and skips those newer than the record's version.
  TLayoutObject::Store(stream);
  stream.WriteInt32(kVersion);
  KRecord::StoreString(stream, file_);
  KRecord::StoreString(stream, pattern_);
  KRecord::StoreString(stream, value_);
  stream.WriteInt32(blackTransparent_ ? 1 : 0);
  KRecord::StoreString(stream, directory_);
  stream.WriteInt32(speed_);
}

void TBitmapObject::Load(KStream& stream) {
  TLayoutObject::Load(stream);
  const int32_t version = stream.ReadInt32();
  // Versions outside kOldestVersion to kVersion are refused by throwing.
  if (version < kOldestVersion || version > kVersion) throw KXPersistent(KErrors::kFileVersion);
  KRecord::LoadString(stream, file_);
  // Older records lack the later fields, which then keep their current values, such as the default
  // pattern "%s.tga".
  if (version >= 0x30009) {
    KRecord::LoadString(stream, pattern_);
    KRecord::LoadString(stream, value_);
  }
  if (version >= 0x3000A) blackTransparent_ = stream.ReadInt32() != 0;
  if (version >= 0x3000B) KRecord::LoadString(stream, directory_);
  if (version >= 0x3000C) speed_ = stream.ReadInt32();
  // Reads the picture with the settings just loaded, without counting it as an edit.
  LoadPicture(true);
  ReapplySizeQuietly();
}
