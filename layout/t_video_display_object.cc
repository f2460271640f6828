/*
 * Shows a packet field's video data: each value goes to the display state in `display_`, which
 * draws into a canvas of the object's size and rotation, and Draw copies the shown pixels into the
 * object's rectangle. The canvas is made again after a resize, a rotation change, a load, or a
 * copy made on a layout. It is released while the layout state is being replaced and made again
 * once that is done.
 */
#include "layout/t_video_display_object.h"

#include "base/k_stream.h"
#include "base/k_x.h"
#include "layout/layout_message.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_object_dialog_factory.h"
#include "render/k_bitmap.h"
#include "render/t_canvas.h"
#include "sources/t_field.h"

TVideoDisplayObject::TVideoDisplayObject() {
  SetFlagsRaw(Flags() | kDynamic);
  SetFieldRaw(KString(u"Video Display Data"));
}

TVideoDisplayObject::~TVideoDisplayObject() = default;

void TVideoDisplayObject::RecreateCanvas() {
  // If no canvas of the new size can be made, the display is released instead of keeping a canvas
  // of the old size.
  if (!display_.SetCanvas(Size().x, Size().y, rotation_)) display_.Release();
}

void TVideoDisplayObject::OnMessage(LayoutMessage& message) {
  if (message.Kind() == LayoutMessage::kStateReplacing) {
    display_.Release();
  } else if (message.Kind() == LayoutMessage::kStateReplaced) {
    RecreateCanvas();
  }
  TLayoutObject::OnMessage(message);
}

bool TVideoDisplayObject::SetSize(int width, int height) {
  if (!TLayoutObject::SetSize(width, height)) return false;
  // During a live resize, the canvas is not rebuilt at every step; turning live resize off
  // rebuilds it once at the final size.
  if (!liveResize_) RecreateCanvas();
  return true;
}

void TVideoDisplayObject::SetLiveResize(bool on) {
  liveResize_ = on;
  if (!on) RecreateCanvas();
}

void TVideoDisplayObject::SetValue(const TField* field) {
  if (field == nullptr) return;
  // The context is set again on every value, so the display always uses the context of the layout
  // the object is on now.
  display_.SetContext(Context());
  display_.Feed(field->Value());
  // The object is redrawn only when the display reports a flush, not on every value.
  if (display_.TakeFlush()) RequestRedraw();
}

void TVideoDisplayObject::Draw(TCanvas& canvas) {
  const uint32_t* pixels = IsVisible() && display_.HasCanvas() ? display_.ShownPixels() : nullptr;
  if (pixels == nullptr) return;
  // The board is shown as it is stored: a rotated board appears turned.
  canvas.DrawBitmap(Rect(),
                    KPixmapView::Words(pixels, display_.CanvasWidth(), display_.CanvasHeight()),
                    blackTransparent_ ? 0 : -1);
}

std::unique_ptr<TLayoutObject> TVideoDisplayObject::Clone(TLayout* parent, int32_t id) const {
  auto copy = std::make_unique<TVideoDisplayObject>();
  copy->SetParent(parent);
  copy->SetId(id);
  copy->CopyFrom(*this);
  return copy;
}

void TVideoDisplayObject::CopyFrom(const TLayoutObject& other) {
  TLayoutObject::CopyFrom(other);
  const auto* display = dynamic_cast<const TVideoDisplayObject*>(&other);
  if (!display || display == this) return;
  rotation_ = display->rotation_;
  blackTransparent_ = display->blackTransparent_;
  // The display state is not copied. A copy on no layout, such as a prototype's, keeps no canvas.
  display_.Release();
  if (Layout() != nullptr) RecreateCanvas();
}

std::unique_ptr<TObjectDialog> TVideoDisplayObject::CreatePropertiesDialog(
    TObjectDialogFactory& factory) {
  return factory.VideoDisplay(*this);
}

void TVideoDisplayObject::TypeInfo(KString& out) const {
  out.Append(InfoTexts().videoDisplay);
}

bool TVideoDisplayObject::SetRotation(int rotation) {
  if (rotation_ == rotation) return false;
  rotation_ = rotation;
  RecreateCanvas();
  RequestRedraw();
  Changed();
  return true;
}

bool TVideoDisplayObject::SetBlackTransparent(bool on) {
  if (blackTransparent_ == on) return false;
  blackTransparent_ = on;
  RequestRedraw();
  Changed();
  return true;
}

void TVideoDisplayObject::Store(KStream& stream) const {
  TLayoutObject::Store(stream);
  stream.WriteInt32(kVersion);
  stream.WriteInt32(rotation_);
  stream.WriteInt32(blackTransparent_ ? 1 : 0);
}

void TVideoDisplayObject::Load(KStream& stream) {
  TLayoutObject::Load(stream);
  // Only the current version is read; any other throws.
  if (stream.ReadInt32() != kVersion) throw KXPersistent(KErrors::kFileVersion);
  rotation_ = stream.ReadInt32();
  blackTransparent_ = stream.ReadInt32() != 0;
  RecreateCanvas();
}
