/*
 * Makes a frameless window for the display and converts between Qt's logical coordinates and
 * device pixels by the primary screen's device pixel ratio. It places itself at device rectangles.
 * It hides the pointer while the pointer is inside it, or, when it covers the main screen, while
 * it has focus. The destructor shows the pointer again.
 */
#include "gui/k_z_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

KZScreen::KZScreen() {
  setWindowFlag(Qt::FramelessWindowHint, true);
  setFocusPolicy(Qt::StrongFocus);
  setMaximumSize(kMaxSize, kMaxSize);
  // The pipeline paints every pixel; Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  // Nobody can look at a window on the offscreen platform: the picture stays
  // in the display's own surface, where snapshots and grabs read it, and Qt
  // neither keeps a second full-size copy nor paints one at every update.
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
    setUpdatesEnabled(false);
  }
}

KZScreen::~KZScreen() {
  HidePointer(false);
}

// Falls back to 1 when there is no screen or the ratio is not positive, so the divisions below
// stay defined.
double KZScreen::DeviceRatio() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  const double ratio = primary ? primary->devicePixelRatio() : 1.0;
  return ratio > 0 ? ratio : 1.0;
}

// The device right and bottom edges are inclusive, hence the +1. Rounding outward encloses every
// device pixel: at ratio 2, left 3 and right 6 give left floor(1.5) = 1 and right ceil(7 / 2) = 4,
// so width 3. The max keeps the size at least 1.
QRect KZScreen::ToLogical(const KRect& device) {
  const double ratio = DeviceRatio();
  const int left = static_cast<int>(std::floor(device.left / ratio));
  const int top = static_cast<int>(std::floor(device.top / ratio));
  const int right = static_cast<int>(std::ceil((static_cast<double>(device.right) + 1) / ratio));
  const int bottom = static_cast<int>(std::ceil((static_cast<double>(device.bottom) + 1) / ratio));
  return QRect(left, top, std::max(right - left, 1), std::max(bottom - top, 1));
}

KRect KZScreen::ToDevice(const QRect& logical) {
  const double ratio = DeviceRatio();
  // lround rounds halves away from zero: at ratio 1.5, x = 3 becomes 5.
  auto scale = [ratio](int value) { return static_cast<int>(std::lround(value * ratio)); };
  return KRect::FromSize(scale(logical.x()), scale(logical.y()), scale(logical.width()),
                         scale(logical.height()));
}

int KZScreen::DeviceWidth() const {
  return std::max(static_cast<int>(std::lround(width() * DeviceRatio())), 1);
}

int KZScreen::DeviceHeight() const {
  return std::max(static_cast<int>(std::lround(height() * DeviceRatio())), 1);
}

std::vector<KRect> KZScreen::PlatformMonitors() {
  std::vector<KRect> monitors;
  for (const QScreen* screen : QGuiApplication::screens())
    monitors.push_back(ToDevice(screen->geometry()));
  return monitors;
}

KRect KZScreen::PrimaryRect() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  // With no screen, a 640 by 480 rectangle at the origin stands in.
  if (primary == nullptr) return KRect::FromSize(0, 0, 640, 480);
  return ToDevice(primary->geometry());
}

KRect KZScreen::CurrentRect() const {
  return ToDevice(geometry());
}

// Each move is applied in turn, with zero or negative sizes raised to 1. target_ keeps the last
// rectangle as given, before the raise.
void KZScreen::PlaceAt(const std::vector<KRect>& moves, bool coversMainScreen) {
  coversMainScreen_ = coversMainScreen;
  for (const KRect& rect : moves) {
    const KRect sized =
        KRect::FromSize(rect.left, rect.top, std::max(rect.Width(), 1), std::max(rect.Height(), 1));
    setGeometry(ToLogical(sized));
    target_ = rect;
  }
}

void KZScreen::SetTopmost(bool on) {
  // The early return spares the hide and show that a flag change causes.
  if (on == topmost_) return;
  topmost_ = on;
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  // Changing a flag hides the window.
  if (visible) show();
}

void KZScreen::HidePointer(bool hide) {
  // The early return skips cursor calls when nothing changes.
  if (hide == pointerHidden_) return;
  pointerHidden_ = hide;
  if (hide) {
    setCursor(Qt::BlankCursor);
  } else {
    unsetCursor();
  }
}

void KZScreen::enterEvent(QEnterEvent* event) {
  if (!coversMainScreen_) HidePointer(true);
  KZWindow::enterEvent(event);
}

void KZScreen::leaveEvent(QEvent* event) {
  if (!coversMainScreen_) HidePointer(false);
  KZWindow::leaveEvent(event);
}

void KZScreen::focusInEvent(QFocusEvent* event) {
  if (coversMainScreen_) HidePointer(true);
  KZWindow::focusInEvent(event);
}

void KZScreen::focusOutEvent(QFocusEvent* event) {
  if (coversMainScreen_) HidePointer(false);
  KZWindow::focusOutEvent(event);
}
