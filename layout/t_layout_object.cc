/*
 * Base of the layout objects: their geometry, flags, the field a dynamic object shows, the source
 * filter and the trigger, and their record. Setters clamp or cut their input, compare it with the
 * current value, send kObjectChanged through Notify only when something changed, and return
 * whether it did. Packets and triggers come in from the layout; Accepts picks the definitions an
 * object listens to, from its own filter or its layout's. Trigger state lives in a deadline read
 * against the context's clock: 0 means off, and UpdateTriggerState sets visibility from it and
 * asks for a redraw when visibility flips.
 */
#include "layout/t_layout_object.h"

#include <algorithm>
#include <limits>

#include "base/k_record.h"
#include "base/k_stream.h"
#include "base/k_x.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_object_dialog_factory.h"
#include "layout/t_object_editor.h"
#include "layout/t_object_editor_window.h"
#include "layout/t_trigger.h"
#include "ports/k_periodic_task.h"
#include "sources/t_field.h"
#include "sources/t_fields.h"

namespace {

// Multiplies in 64 bits before dividing, then clamps to the 32-bit range; the division truncates
// toward zero, so value -5 scaled from 2 to 3 gives -7. Callers must pass a positive `from`.
int32_t ScaleCoordinate(int32_t value, int32_t to, int32_t from) {
  const int64_t scaled = int64_t{value} * to / from;
  return static_cast<int32_t>(std::clamp<int64_t>(scaled, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

TLayoutObject::TLayoutObject() = default;

TLayoutObject::~TLayoutObject() = default;

KMessageObject* TLayoutObject::FindById(int32_t id) {
  return KMessageObject::FindById(id);
}

void TLayoutObject::OnMessage(LayoutMessage& message) {
  // Only the object's own change messages refresh its editor window.
  if (message.Kind() == LayoutMessage::kObjectChanged && message.sender == this && editorWindow_)
    editorWindow_->Refresh();
}

void TLayoutObject::CopyFrom(const TLayoutObject& other) {
  if (&other == this) return;
  flags_ = other.flags_;
  position_ = other.position_;
  size_ = other.size_;
  sourceMode_ = other.sourceMode_;
  sourceMask_ = other.sourceMask_;
  fieldName_ = other.fieldName_;
  triggerName_ = other.triggerName_;
  triggerTime_ = other.triggerTime_;
  // The deadline is not copied but set to 0, and no change message is sent.
  triggerDeadline_ = 0;
}

void TLayoutObject::CreateEditorWindow(TObjectEditor& editor) {
  // The current window is handed to the editor and the window it returns replaces it.
  editorWindow_ = editor.NewObjectWindow(*this, editorWindow_);
}

std::unique_ptr<TObjectDialog> TLayoutObject::CreatePropertiesDialog(
    TObjectDialogFactory& factory) {
  return factory.Basic(*this);
}

bool TLayoutObject::FieldLabel(KString& out) const {
  if (!IsDynamic()) return false;
  // Appends to `out` without clearing it.
  out.Append(fieldName_);
  return true;
}

void TLayoutObject::Info(KString& out) const {
  // A dynamic object with trigger "Go" and a local override gives "DYN | <type info> | TRG \"Go\"
  // | OVR" with the built-in texts.
  const TLayoutContext::InfoTexts& texts = InfoTexts();
  out.Append(IsDynamic() ? texts.dynamicText : texts.staticText);
  out.Append(u" | ");
  TypeInfo(out);
  if (!triggerName_.IsEmpty()) {
    out.Append(u" | ");
    out.Append(texts.trigger);
    out.Append(u" \"");
    out.Append(triggerName_);
    out.Append(u'"');
  }
  if (HasLocalOverride()) {
    out.Append(u" | ");
    out.Append(texts.override_);
  }
}

bool TLayoutObject::SetPosition(int x, int y) {
  // Clamping comes before the comparison, so asking for a place beyond the range while already at
  // its edge is no change.
  x = std::clamp(x, -kMaxCoordinate, kMaxCoordinate);
  y = std::clamp(y, -kMaxCoordinate, kMaxCoordinate);
  if (position_.x == x && position_.y == y) return false;
  position_ = KPoint{x, y};
  Changed();
  return true;
}

bool TLayoutObject::SetSize(int width, int height) {
  width = std::clamp(width, kMinSide, kMaxSide);
  height = std::clamp(height, kMinSide, kMaxSide);
  if (size_.x == width && size_.y == height) return false;
  size_ = KPoint{width, height};
  Changed();
  return true;
}

// Clamps like SetSize but sends no change message, as Load needs.
void TLayoutObject::SetSizeRaw(int width, int height) {
  size_ = KPoint{std::clamp(width, kMinSide, kMaxSide), std::clamp(height, kMinSide, kMaxSide)};
}

bool TLayoutObject::SetStretch(int mode) {
  if (!CanStretch()) return false;
  // Only the low two bits of `mode` are kept: mode 5 is stored as 1.
  const uint32_t flags =
      (flags_ & ~kStretchMask) | ((static_cast<uint32_t>(mode) & 3u) << kStretchShift);
  if (flags == flags_) return false;
  flags_ = flags;
  Changed();
  return true;
}

bool TLayoutObject::SetFlag(uint32_t flag, bool on) {
  const uint32_t flags = on ? (flags_ | flag) : (flags_ & ~flag);
  if (flags == flags_) return false;
  flags_ = flags;
  Changed();
  return true;
}

bool TLayoutObject::SetDynamic(bool on) {
  return SetFlag(kDynamic, on);
}

bool TLayoutObject::SetLocalOverride(bool on) {
  return SetFlag(kLocalOverride, on);
}

bool TLayoutObject::SetSelected(bool on) {
  const uint32_t flags = on ? (flags_ | kSelected) : (flags_ & ~kSelected);
  if (flags == flags_) return false;
  flags_ = flags;
  // Selecting is no edit: a layout only clicked at is not "changed" when it
  // closes, and undo does not step through selections.
  Notify(LayoutMessage::kObjectChanged | LayoutMessage::kNotModified | LayoutMessage::kNoSnapshot);
  return true;
}

bool TLayoutObject::SetField(const KString& name) {
  if (fieldName_ == name) return false;
  fieldName_ = name;
  Changed();
  return true;
}

bool TLayoutObject::SetSourceMode(int mode) {
  if (sourceMode_ == mode) return false;
  sourceMode_ = mode;
  Changed();
  return true;
}

bool TLayoutObject::SetSourceSelected(int index, bool on) {
  if (index < 0 || index >= kMaxSources) return false;
  // Index 3, for example, is bit 8 of the mask.
  const uint32_t bit = 1u << index;
  const uint32_t mask = on ? (sourceMask_ | bit) : (sourceMask_ & ~bit);
  if (mask == sourceMask_) return false;
  sourceMask_ = mask;
  Changed();
  return true;
}

bool TLayoutObject::IsSourceSelected(int index) const {
  return index >= 0 && index < kMaxSources && ((sourceMask_ >> index) & 1u) != 0;
}

bool TLayoutObject::SetTrigger(const KString& name) {
  // The name is compared after conversion to KString15, so two names that are equal once converted
  // count as no change.
  const KString15 cut(name);
  if (triggerName_ == cut) return false;
  triggerName_ = cut;
  // Setting the deadline to 0 turns a triggered object off until its trigger comes again.
  triggerDeadline_ = 0;
  UpdateTriggerState();
  Changed();
  return true;
}

bool TLayoutObject::SetTriggerTime(int milliseconds) {
  if (triggerTime_ == milliseconds) return false;
  triggerTime_ = milliseconds;
  triggerDeadline_ = 0;
  UpdateTriggerState();
  Changed();
  return true;
}

void TLayoutObject::OnTrigger(const TTrigger& trigger) {
  // Names match without regard to case; an object without a trigger name ignores all triggers.
  if (triggerName_.IsEmpty() || !triggerName_.EqualsNoCase(trigger.Name().View())) return;
  // kOn turns the object on; kToggle turns it on only when its deadline is 0, and turns it off
  // otherwise.
  const bool on = trigger.Action() == TTrigger::kOn ||
                  (trigger.Action() == TTrigger::kToggle && triggerDeadline_ == 0);
  if (on && triggerTime_ > 0) {
    // The sum wraps at 32 bits; a sum of exactly 0 is moved to 1, since 0 means off. With no
    // trigger time, deadline 1 keeps the object on until it is turned off.
    triggerDeadline_ = Now() + static_cast<uint32_t>(triggerTime_);
    if (triggerDeadline_ == 0) triggerDeadline_ = 1;
  } else {
    triggerDeadline_ = on ? 1 : 0;
  }
  UpdateTriggerState();
}

void TLayoutObject::UpdateTriggerState() {
  bool visible = true;
  if (!triggerName_.IsEmpty()) {
    // The tick count wraps every 49 days; the difference stays right across it.
    if (triggerTime_ > 0 && triggerDeadline_ != 0 &&
        static_cast<int32_t>(Now() - triggerDeadline_) >= 0) {
      triggerDeadline_ = 0;
    }
    visible = triggerDeadline_ != 0;
  }
  // A redraw is asked for only when visibility flips; an object without a trigger name is always
  // visible.
  if (visible == IsVisible()) return;
  visible_ = visible ? 1 : 0;
  RequestRedraw();
}

void TLayoutObject::ClearValue() {
  // Static objects keep what they show.
  if (IsDynamic()) SetValue(nullptr);
}

bool TLayoutObject::Accepts(int definitionIndex) const {
  // Mode 0 accepts every definition, mode 1 only selected indexes from 0 to 31, and any other mode
  // none: mode 1 with mask 0b101 accepts indexes 0 and 2. The object's own filter counts only with
  // the local override; otherwise the layout's does, and an object with no layout accepts nothing.
  const bool inRange = definitionIndex >= 0 && definitionIndex < kMaxSources;
  if (HasLocalOverride()) {
    if (sourceMode_ == 0) return true;
    return sourceMode_ == 1 && inRange && IsSourceSelected(definitionIndex);
  }
  const TLayout* layout = Layout();
  if (!layout) return false;
  if (layout->SourceMode() == 0) return true;
  return layout->SourceMode() == 1 && inRange && layout->IsSourceSelected(definitionIndex);
}

void TLayoutObject::OnPacket(const TFields& packet, int definitionIndex) {
  if (!IsDynamic() || !Accepts(definitionIndex)) return;
  // A packet that lacks the field leaves the value as it was.
  if (const TField* field = packet.FindField(fieldName_.View())) SetValue(field);
}

void TLayoutObject::Store(KStream& stream) const {
  // Load reads the words in this same order.
  stream.WriteInt32(kVersion);
  stream.WriteInt32(Id());
  stream.WriteInt32(static_cast<int32_t>(flags_));
  KRecord::StorePoint(stream, position_);
  KRecord::StorePoint(stream, size_);
  stream.WriteInt32(0);  // the legacy dynamic word; the flags say it now
  KRecord::StoreString(stream, fieldName_);
  stream.WriteInt32(sourceMode_);
  stream.WriteInt32(static_cast<int32_t>(sourceMask_));
  KRecord::StoreString(stream, triggerName_);
  stream.WriteInt32(triggerTime_);
}

void TLayoutObject::Load(KStream& stream) {
  const int32_t version = stream.ReadInt32();
  if (version < kOldestVersion || version > kVersion) throw KXPersistent(KErrors::kFileVersion);
  // Fields are set directly, with no change messages, since the object is being read.
  SetId(stream.ReadInt32());
  flags_ = static_cast<uint32_t>(stream.ReadInt32());
  const KPoint position = KRecord::LoadPoint(stream);
  position_ = KPoint{std::clamp(position.x, -kMaxCoordinate, kMaxCoordinate),
                     std::clamp(position.y, -kMaxCoordinate, kMaxCoordinate)};
  const KPoint size = KRecord::LoadPoint(stream);
  SetSizeRaw(size.x, size.y);
  const int32_t legacyDynamic = stream.ReadInt32();
  KRecord::LoadString(stream, fieldName_);
  // Records of version 0x30004 end after the field name and take the dynamic flag from the legacy
  // word.
  if (version == 0x30004) {
    flags_ = legacyDynamic != 0 ? (flags_ | kDynamic) : (flags_ & ~kDynamic);
    return;
  }
  sourceMode_ = stream.ReadInt32();
  sourceMask_ = static_cast<uint32_t>(stream.ReadInt32());
  // Records of version 0x30005 end after the source filter.
  if (version == 0x30005) return;
  KRecord::LoadString(stream, triggerName_);
  triggerTime_ = stream.ReadInt32();
  triggerDeadline_ = 0;
  // Visibility is set from the trigger read, with the deadline at 0.
  UpdateTriggerState();
}

void TLayoutObject::Rescale(const KPoint& from, const KPoint& to) {
  // Going through the setters clamps the results and sends change messages: position 100 scaled
  // from 200 to 300 becomes 150.
  if (from.x <= 0 || from.y <= 0) return;
  SetPosition(ScaleCoordinate(position_.x, to.x, from.x),
              ScaleCoordinate(position_.y, to.y, from.y));
  SetSize(ScaleCoordinate(size_.x, to.x, from.x), ScaleCoordinate(size_.y, to.y, from.y));
}

TLayout* TLayoutObject::Layout() const {
  KMessageObject* parent = Parent();
  return parent != nullptr ? parent->AsLayout() : nullptr;
}

TLayoutContext* TLayoutObject::Context() const {
  const TLayout* layout = Layout();
  return layout != nullptr ? &layout->Context() : nullptr;
}

K3DFonts* TLayoutObject::Fonts() const {
  const TLayoutContext* context = Context();
  return context != nullptr ? context->Fonts() : nullptr;
}

uint32_t TLayoutObject::Now() const {
  const TLayoutContext* context = Context();
  // An object outside any layout reads the system tick count.
  return context != nullptr ? context->Now() : static_cast<uint32_t>(KPeriodicTask::TickCount());
}

const TLayoutContext::InfoTexts& TLayoutObject::InfoTexts() const {
  // Objects outside any layout use the built-in texts.
  static const TLayoutContext::InfoTexts kBuiltIn;
  const TLayoutContext* context = Context();
  return context != nullptr ? context->Info() : kBuiltIn;
}

KRect TLayoutObject::Rect() const {
  // Computed in 64 bits: a damaged file may place an object at the edge of
  // the coordinate range.
  const auto edge = [](int32_t start, int32_t length) {
    return static_cast<int32_t>(
        std::min<int64_t>(int64_t{start} + length - 1, std::numeric_limits<int32_t>::max()));
  };
  // The rectangle includes both edges: x 10 and width 5 give a right edge of 14, and the edge is
  // held at the largest 32-bit value rather than wrapping.
  return KRect{position_.x, position_.y, edge(position_.x, size_.x), edge(position_.y, size_.y)};
}

void TLayoutObject::Changed() {
  Notify(LayoutMessage::kObjectChanged);
}

void TLayoutObject::RequestRedraw() {
  if (TLayout* layout = Layout()) layout->RedrawObject(*this);
}

void TLayoutObject::RequestRedraw(const KRect& area) {
  if (TLayout* layout = Layout()) layout->RedrawObject(*this, area);
}

const KString& TLayoutObject::FormatValue(const KString& format, const KString& value) {
  // The result lives in one static buffer shared by every call, so it holds only until the next
  // call.
  static KStringN<kFormatLength> buffer;
  buffer.Clear();
  const int length = format.Length();
  // "%s" inserts the value and "%%" gives one '%'; any other '%', and a '%' at the very end, is
  // copied as it is. Format "T=%s%%" with value "20" gives "T=20%". Copying stops once the buffer
  // holds kFormatLength characters.
  for (int i = 0; i < length && buffer.Length() < kFormatLength; ++i) {
    const char16_t ch = format.At(i);
    if (ch == u'%' && i + 1 < length) {
      const char16_t next = format.At(i + 1);
      if (next == u's') {
        buffer.Append(value);
        ++i;
        continue;
      }
      if (next == u'%') {
        buffer.Append(u'%');
        ++i;
        continue;
      }
    }
    buffer.Append(ch);
  }
  return buffer;
}
