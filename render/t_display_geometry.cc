/*
 * Derives the logical drawing area, the side-by-side screens, the rotation and the logo's place
 * from the settings and the client rectangle. ReadValues limits the settings to usable values.
 * Rotations 1 and 2 swap width and height, so layouts are drawn upright and ToPhysical maps
 * rectangles back to the window. The logical width is split into ScreenCount screens, with the
 * last ones one pixel wider when it does not divide evenly.
 */
#include "render/t_display_geometry.h"

#include <algorithm>

#include "config/k_r_group.h"

TDisplayGeometry::Values TDisplayGeometry::ReadValues() const {
  // Any rotation but 1 or 2 becomes 0, and fewer than one screen becomes 1.
  const int rotation = rotate_.Value();
  return Values{rotation == 1 || rotation == 2 ? rotation : 0, std::max(screens_.Value(), 1),
                logoCorner_.Value(), monitor_.Value(), height_.Value()};
}

int TDisplayGeometry::Rotation() const {
  return Current().rotation;
}

int TDisplayGeometry::ScreenCount() const {
  // A screen narrower than one pixel shows nothing, and each screen costs a
  // copy of every band: more screens than columns would only spin.
  return std::min(Current().screens, std::max(LogicalRect().Width(), 1));
}

KRect TDisplayGeometry::LogicalRect() const {
  if (Rotation() == 0) return client_;
  return KRect::FromSize(client_.left, client_.top, client_.Height(), client_.Width());
}

int TDisplayGeometry::ScreenWidth(int index) const {
  const int count = ScreenCount();
  if (index < 0) index = count - 1;
  if (index >= count) return 0;
  const int full = std::max(LogicalRect().Width(), 0);
  if (count == 1) return full;
  // A width of 1000 over 3 screens gives 333 each plus 1000 % 3 = 1 extra, which goes to index 2:
  // 333, 333, 334.
  return full / count + (index >= count - full % count ? 1 : 0);
}

KRect TDisplayGeometry::ScreenRect() const {
  KRect rect = LogicalRect();
  // One screen's area at the left, as wide as the last and widest screen.
  rect.right = rect.left + ScreenWidth(-1) - 1;
  return rect;
}

KPoint TDisplayGeometry::ScreenSize() const {
  const KRect rect = ScreenRect();
  return KPoint{rect.Width(), rect.Height()};
}

KRect TDisplayGeometry::ToPhysical(const KRect& r) const {
  const KRect& c = client_;
  switch (Rotation()) {
    case 1:
      // Rotation 1 turns layout y into physical x from the left and layout x into physical y
      // counted up from the bottom; rotation 2 turns layout y into x counted from the right and
      // layout x into y from the top.
      return KRect{c.left + r.top, c.bottom - r.right, c.left + r.bottom, c.bottom - r.left};
    case 2:
      return KRect{c.right - r.bottom, c.top + r.left, c.right - r.top, c.top + r.right};
    default:
      return r;
  }
}

KRect TDisplayGeometry::LogoRect() const {
  const KRect screen = ScreenRect();
  // The margin is 1/25 of the screen width, e.g. 40 for 1000; corner bit 0 selects the right side
  // and bit 1 the bottom.
  const int margin = screen.Width() / 25;
  const int corner = Current().logoCorner;
  KRect logo;
  if (corner & 1) {
    logo.right = screen.right - margin;
    logo.left = logo.right - kLogoWidth + 1;
  } else {
    logo.left = screen.left + margin;
    logo.right = logo.left + kLogoWidth - 1;
  }
  if (corner & 2) {
    logo.bottom = screen.bottom - margin;
    logo.top = logo.bottom - kLogoHeight + 1;
  } else {
    logo.top = screen.top + margin;
    logo.bottom = logo.top + kLogoHeight - 1;
  }
  return logo;
}

bool TDisplayGeometry::ShowsLogo() const {
  const Values values = Current();
  return values.monitor != -1 || values.height > 249;
}
