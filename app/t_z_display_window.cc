#include "app/t_z_display_window.h"

#include <QBackingStore>
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <cstdio>
#include <utility>

#include "base/k_x.h"
#include "config/k_atomic_save.h"
#include "config/k_r_group.h"
#include "layout/t_trigger.h"
#include "render/t_display_logo.h"

void TZDisplayWindow::Surface::CopyBlock(const KRect& to, const uint32_t* pixels) {
  KMemorySurface::CopyBlock(to, pixels);
  window_.UpdateArea(to);
}

void TZDisplayWindow::Surface::BlockDrawn(const KRect& rect) {
  KMemorySurface::BlockDrawn(rect);
  window_.UpdateArea(rect);
}

bool TZDisplayWindow::Surface::CopyRegion(const KRect& from, KPoint to) {
  const bool copied = KMemorySurface::CopyRegion(from, to);
  window_.UpdateArea(KRect::FromSize(to.x, to.y, from.Width(), from.Height()));
  return copied;
}

void TZDisplayWindow::Surface::RequestRepaint() {
  KMemorySurface::RequestRepaint();
  window_.ScheduleRedraw();
}

TZDisplayWindow::TZDisplayWindow(KRGroup& settings, const KMonitorList& monitors,
                                 TDisplay::Clock clock)
    : settings_(settings),
      monitors_(monitors),
      surface_(*this),
      display_(settings, surface_, std::move(clock)) {
  setWindowTitle(QStringLiteral("Telvane Display"));
  display_.SetLogo(TDisplayLogo());
  const KRect main = monitors_.MainScreen();
  PlaceAt({main}, true);
  surface_.Resize(DeviceWidth(), DeviceHeight());
  display_.ClientResized();
  // The interval counts from the end of a write: a picture that takes longer
  // to encode than the interval must not leave the display no time to draw.
  snapshotTimer_.setSingleShot(true);
  QObject::connect(&snapshotTimer_, &QTimer::timeout, [this] {
    WriteSnapshot(snapshotPath_);
    snapshotTimer_.start();
  });
  UpdatePlacement();
}

TZDisplayWindow::~TZDisplayWindow() = default;

void TZDisplayWindow::UpdatePlacement() {
  const TDisplayPlacement placement =
      TDisplayPlacement::Compute(settings_, monitors_, CurrentRect());
  if (!placement.valid) return;
  PlaceAt(placement.moves, placement.coversMainScreen);
  SetTopmost(placement.topmost);
  // Offscreen and minimal platforms may not resize the widget at once; the
  // picture follows the target either way.
  if (surface_.Width() != placement.target.Width() ||
      surface_.Height() != placement.target.Height()) {
    surface_.Resize(placement.target.Width(), placement.target.Height());
    display_.ClientResized();
    display_.Redraw();
  }
}

int TZDisplayWindow::Command(int command) {
  TDisplayContent* layout = display_.Layout();
  if (command == CommandId(KCommand::kTick)) {
    if (layout != nullptr) layout->TickObjects();
    return 1;
  }
  if (command == CommandId(KCommand::kLayoutClear)) {
    if (layout != nullptr) layout->ClearObjectValues();
    return 1;
  }
  if (CommandIn(command, KCommand::kFirstLayoutWindow, KCommand::kLastLayoutWindow)) {
    const int number = command - CommandId(KCommand::kFirstLayoutWindow) + 1;
    TDisplayContent* found = lookup_ ? lookup_(number) : nullptr;
    if (found != nullptr) display_.SetLayout(found, -1);
    return 1;
  }
  return KZScreen::Command(command);
}

void TZDisplayWindow::UpdateArea(const KRect& rect) {
  // Off screen nobody looks, and Qt keeps no picture to bring up to date.
  if (rect.IsEmpty() || !updatesEnabled()) return;
  if (batchDepth_ > 0) {
    batched_ += QRect(rect.left, rect.top, rect.Width(), rect.Height());
    return;
  }
  update(ToLogical(rect));
}

TZDisplayWindow::PaintBatch::PaintBatch(TZDisplayWindow* window) : window_(window) {
  if (!window_) return;
  ++window_->batchDepth_;
  window_->display_.Hold();
}

TZDisplayWindow::PaintBatch::~PaintBatch() {
  if (!window_) return;
  // The held changes are drawn while the batch still collects them.
  window_->display_.Release();
  if (--window_->batchDepth_ > 0) return;
  window_->FlushBatch();
}

void TZDisplayWindow::FlushBatch() {
  if (batched_.isEmpty()) return;
  QRegion region;
  std::swap(region, batched_);
  region &= QRect(0, 0, surface_.Width(), surface_.Height());
  if (region.isEmpty() || FlushDirect(region)) return;
  for (const QRect& rect : region) {
    update(ToLogical(KRect::FromSize(rect.x(), rect.y(), rect.width(), rect.height())));
  }
}

bool TZDisplayWindow::FlushDirect(const QRegion& region) {
  // Nothing the screen shows is ours to write to while a paint of Qt's may
  // still be due, or where a window pixel is not one picture pixel.
  QBackingStore* store = backingStore();
  QWindow* window = windowHandle();
  if (store == nullptr || window == nullptr || !window->isExposed() || DeviceRatio() != 1.0 ||
      store->size() != QSize(surface_.Width(), surface_.Height())) {
    return false;
  }
  store->beginPaint(region);
  auto* image = dynamic_cast<QImage*>(store->paintDevice());
  // Opaque 32-bit pixels read the same in every one of these formats; a
  // shared image would be copied by the first write, away from the screen.
  const bool opaque32 =
      image != nullptr &&
      (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32 ||
       image->format() == QImage::Format_ARGB32_Premultiplied);
  if (!opaque32 || !image->isDetached() || image->width() < surface_.Width() ||
      image->height() < surface_.Height()) {
    store->endPaint();
    return false;
  }
  uchar* bits = image->bits();
  const auto line = static_cast<size_t>(image->bytesPerLine());
  const uint32_t* pixels = surface_.Pixels();
  const auto stride = static_cast<size_t>(surface_.Width());
  for (const QRect& rect : region) {
    const auto x = static_cast<size_t>(rect.x());
    const auto width = static_cast<size_t>(rect.width());
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      const auto row = static_cast<size_t>(y);
      const uint32_t* from = pixels + stride * row + x;
      // The picture's transparent pixel has a clear top byte; the screen's
      // pixels are opaque.
      auto* to = reinterpret_cast<uint32_t*>(bits + line * row) + x;
      for (size_t i = 0; i < width; ++i) to[i] = from[i] | 0xFF000000u;
    }
  }
  store->endPaint();
  store->flush(region, window);
  ++directFlushes_;
  return true;
}

void TZDisplayWindow::ScheduleRedraw() {
  if (redrawScheduled_) return;
  redrawScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    redrawScheduled_ = false;
    display_.Redraw();
  });
}

void TZDisplayWindow::paintEvent(QPaintEvent* event) {
  ++paintEvents_;
  // The transparent pixel's top byte is ignored by the RGB32 format: black.
  QImage image(reinterpret_cast<const uchar*>(surface_.Pixels()), surface_.Width(),
               surface_.Height(), qsizetype{surface_.Width()} * 4, QImage::Format_RGB32);
  // One image pixel to one device pixel, whatever the scale factor.
  const double ratio = DeviceRatio();
  image.setDevicePixelRatio(ratio);
  QPainter painter(this);
  // Each changed rectangle is copied once under its own rectangular clip: a
  // clip of several rectangles makes Qt split the copy into jobs for its
  // thread pool at every paint, which costs more than the copy.
  for (const QRect& rect : event->region()) {
    painter.setClipRect(rect);
    const QRectF source(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio,
                        rect.height() * ratio);
    painter.drawImage(QRectF(rect), image, source);
  }
}

void TZDisplayWindow::resizeEvent(QResizeEvent* event) {
  KZScreen::resizeEvent(event);
  if (DeviceWidth() == surface_.Width() && DeviceHeight() == surface_.Height()) return;
  surface_.Resize(DeviceWidth(), DeviceHeight());
  display_.ClientResized();
  display_.Redraw();
}

void TZDisplayWindow::keyPressEvent(QKeyEvent* event) {
  TDisplayContent* layout = display_.Layout();
  const Qt::KeyboardModifiers mods = event->modifiers();
  int functionKey = 0;
  if (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F24) {
    functionKey = event->key() - Qt::Key_F1 + 1;
  }
  char16_t ch = 0;
  const QString text = event->text();
  if (text.size() == 1) ch = text.at(0).unicode();
  // Qt gives no text for Ctrl+letter combinations; the key code stands in.
  if (ch < 32 && event->key() >= 32 && event->key() <= 127) {
    ch = static_cast<char16_t>(event->key());
  }
  const bool shift = mods & Qt::ShiftModifier;
  const bool control = mods & Qt::ControlModifier;
  const bool alt = mods & Qt::AltModifier;
  TTrigger trigger;
  const bool named = functionKey > 0
                         ? TTrigger::ForFunctionKey(functionKey, shift, control, alt, trigger)
                         : TTrigger::ForCharacter(ch, shift, control, alt, trigger);
  if (layout != nullptr && named) {
    layout->KeyTrigger(trigger.Name());
    return;
  }
  KZScreen::keyPressEvent(event);
}

void TZDisplayWindow::StartSnapshots(const QString& path, int intervalMs) {
  snapshotPath_ = path;
  WriteSnapshot(path);
  snapshotTimer_.start(std::max(intervalMs, 10));
}

bool TZDisplayWindow::WriteSnapshot(const QString& path) const {
  if (path.isEmpty()) return false;
  const QImage image(reinterpret_cast<const uchar*>(surface_.Pixels()), surface_.Width(),
                     surface_.Height(), qsizetype{surface_.Width()} * 4, QImage::Format_RGB32);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, "PNG")) return false;
  // Replaced whole like every file the program writes: a reader never sees
  // half a picture, and a killed write leaves no stray temporary for long.
  KAtomicSave save(KString(path.toStdU16String()));
  try {
    save.Begin().Write(png.constData(), static_cast<int>(png.size()));
    save.Commit();
  } catch (const KX&) {
    save.Abandon();
    return false;
  }
  return true;
}
