/*
 * Gives each layout object a child widget of the canvas that covers the object's rectangle at the
 * editor's scale, paints its label and info text, and turns left-button input into selection
 * changes and drags. A press on the top band or the bottom-right handle starts a drag: the pressed
 * box captures the pointer, records the press in canvas pixels and calls BeginDrag on every
 * selected box. Each move goes through Follow, which hands the same delta to every selected box's
 * DragBy. Release applies the last position, calls EndDrag on all selected boxes, releases the
 * capture and refreshes the host and the canvas. Only the pressed box leaves kNoDrag, so one box
 * in a drag mode is what marks a drag in progress.
 */
#include "editor/t_z_layout_object_window.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "editor/t_layout_editor_host.h"
#include "editor/t_layout_editor_settings.h"
#include "editor/t_z_layout_window.h"
#include "layout/t_layout.h"
#include "layout/t_layout_object.h"

namespace {

// Takes exactly Length() UTF-16 code units from the KString, so the text need not end in a null.
QString ToQt(const KString& text) {
  return QString::fromUtf16(text.Data(), static_cast<qsizetype>(text.Length()));
}

const QColor kSelectedOutline(255, 255, 255);
const QColor kOutline(192, 192, 192);
const QColor kSelectedFill(0, 0, 255);
const QColor kFill(64, 64, 64);

}  // namespace

TZLayoutObjectWindow::TZLayoutObjectWindow(TZLayoutWindow& canvas, TLayoutObject& object)
    : KZWindow(&canvas, Qt::Widget), canvas_(canvas), object_(object) {
  // Hover tracking lets mouseMoveEvent switch the cursor over the resize handle with no button
  // held.
  setMouseTracking(true);
  // Keyboard focus given to a box goes to the canvas, whose keyPressEvent handles the editing
  // keys.
  setFocusProxy(&canvas);
  Place();
  show();
}

TZLayoutObjectWindow::~TZLayoutObjectWindow() {
  // Clears the object's link only while it still names this box, so a box the object has already
  // replaced leaves the newer link alone.
  if (object_.EditorWindow() == this) object_.SetEditorWindow(nullptr);
  // A box destroyed in the middle of a drag gives back the pointer capture it took in
  // mousePressEvent.
  if (mode_ != kNoDrag) canvas_.Host().CapturePointer(nullptr);
}

bool TZLayoutObjectWindow::IsSelected() const {
  return object_.IsSelected();
}

void TZLayoutObjectWindow::Refresh() {
  Place();
  update();
}

void TZLayoutObjectWindow::Place() {
  const TLayoutEditorSettings& settings = canvas_.Settings();
  const KPoint position = object_.Position();
  const KPoint size = object_.Size();
  // The widget is kept at least one pixel each way when the object's size scales to zero or less.
  setGeometry(settings.ToEditor(position.x), settings.ToEditor(position.y),
              std::max(1, settings.ToEditor(size.x)), std::max(1, settings.ToEditor(size.y)));
}

QString TZLayoutObjectWindow::LabelLine() const {
  KString label;
  object_.FieldLabel(label);
  return ToQt(label);
}

QString TZLayoutObjectWindow::InfoLine() const {
  KString info;
  object_.Info(info);
  return QStringLiteral("[") + ToQt(info) + QStringLiteral("]");
}

QString TZLayoutObjectWindow::OneLine() const {
  KString info;
  object_.Info(info);
  return LabelLine() + QStringLiteral(" [") + ToQt(info) + QStringLiteral("]");
}

bool TZLayoutObjectWindow::InMoveBand(const QPoint& point) const {
  return point.y() >= 0 && point.y() < kBandHeight;
}

// An 8 by 8 square in the bottom-right corner; for a 100 by 50 box, x in [92, 100) and y in [42,
// 50).
bool TZLayoutObjectWindow::InResizeHandle(const QPoint& point) const {
  return point.x() >= width() - kHandleSide && point.x() < width() &&
         point.y() >= height() - kHandleSide && point.y() < height();
}

void TZLayoutObjectWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool selected = object_.IsSelected();
  const QColor fill = selected ? kSelectedFill : kFill;
  // std::min keeps the band inside a box lower than kBandHeight.
  painter.fillRect(QRect(0, 0, width(), std::min(kBandHeight, height())), fill);
  painter.fillRect(QRect(width() - kHandleSide, height() - kHandleSide, kHandleSide, kHandleSide),
                   fill);
  painter.setPen(selected ? kSelectedOutline : kOutline);
  painter.drawRect(0, 0, width() - 1, height() - 1);

  // Text sits below the band, 2 pixels from the left and clear of the handle column; a 100 by 50
  // box gives an area 88 wide and 41 high.
  const QRect area(2, kBandHeight, width() - kHandleSide - 4, height() - kBandHeight - 1);
  if (area.width() <= 0 || area.height() <= 0) return;
  const QFontMetrics metrics(painter.font());
  const int line = metrics.height();
  painter.setPen(selected ? kSelectedOutline : kOutline);
  painter.setClipRect(area);
  // Two lines are centred when the area holds both; otherwise the single combined line starts at
  // the top and the clip cuts off what does not fit.
  if (area.height() >= 2 * line) {
    // With a 15-pixel line and a 41-pixel area, top = 8 + (41 - 30) / 2 = 13.
    const int top = area.top() + (area.height() - 2 * line) / 2;
    painter.drawText(QRect(area.left(), top, area.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     LabelLine());
    painter.drawText(QRect(area.left(), top + line, area.width(), line),
                     Qt::AlignLeft | Qt::AlignVCenter, InfoLine());
  } else {
    painter.drawText(QRect(area.left(), area.top(), area.width(), line),
                     Qt::AlignLeft | Qt::AlignTop, OneLine());
  }
}

void TZLayoutObjectWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  canvas_.setFocus(Qt::MouseFocusReason);
  // While the host is locked or a drag is already running, a press only moves focus to the canvas.
  if (canvas_.Host().IsLocked() || mode_ != kNoDrag) return;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Shift adds every object overlapping the frontmost selected one and this one; with nothing
  // selected, Shift falls through to an ordinary press.
  if ((modifiers & Qt::ShiftModifier) && canvas_.FrontmostSelected() != nullptr) {
    canvas_.SelectOverlapping(object_);
    return;
  }
  if (modifiers & Qt::ControlModifier) {
    // Control toggles this object alone, with no restacking and no drag.
    object_.SetSelected(!object_.IsSelected());
    return;
  }
  // Restacked in place: this box is in the middle of its own event.
  canvas_.BringToFront(object_, TZLayoutWindow::kInPlace);
  const QPoint at = event->position().toPoint();
  DragMode mode = kNoDrag;
  if (InMoveBand(at)) {
    mode = kMove;
  } else if (InResizeHandle(at)) {
    mode = kResize;
  }
  if (mode != kNoDrag) {
    moved_ = false;
    // The press point is kept in canvas pixels because the box itself moves under the pointer
    // during the drag.
    press_ = mapToParent(at);
    mode_ = mode;
    canvas_.Host().CapturePointer(this);
  }
  // Pressing an unselected box, or the body of any box, leaves it the only selection; a band or
  // handle press on a selected box keeps the group, so all of it drags. This runs before the
  // BeginDrag loop so SelectedBoxes includes this box.
  if (!object_.IsSelected() || mode == kNoDrag) canvas_.SelectOnly(&object_);
  if (mode != kNoDrag) {
    for (TZLayoutObjectWindow* box : canvas_.SelectedBoxes()) box->BeginDrag(mode);
  }
}

void TZLayoutObjectWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (mode_ == kNoDrag) {
    // The cursor changes only on hover with no button held and the host unlocked.
    if (event->buttons() == Qt::NoButton && !canvas_.Host().IsLocked())
      setCursor(InResizeHandle(at) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
    return;
  }
  Follow(mapToParent(at));
}

void TZLayoutObjectWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (mode_ == kNoDrag) {
    // A click that started no drag asks the host to redraw just this object.
    if (!canvas_.Host().IsLocked()) canvas_.Host().RedrawObject(canvas_.Layout(), object_);
    return;
  }
  Follow(mapToParent(event->position().toPoint()));
  const DragMode mode = mode_;
  // mode_ is reset before the canvas repaints, so the canvas no longer sees a drag and renders a
  // fresh underlay instead of the one kept during the drag.
  mode_ = kNoDrag;
  for (TZLayoutObjectWindow* box : canvas_.SelectedBoxes()) box->EndDrag(mode);
  canvas_.Host().CapturePointer(nullptr);
  canvas_.Host().RefreshDisplay(canvas_.Layout());
  // The preview waited for the drag to end.
  canvas_.update();
}

void TZLayoutObjectWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || canvas_.Host().IsLocked()) return;
  // The canvas's command itself refuses while locked or dragging.
  canvas_.Command(CommandId(KCommand::kEditObjects));
}

void TZLayoutObjectWindow::Follow(const QPoint& at) {
  const QPoint delta = at - press_;
  // Nothing happens until the pointer first leaves the press point; after that, every move
  // applies, including a return to zero delta, so boxes can go back to where they started.
  if (!moved_ && delta.isNull()) return;
  moved_ = true;
  const DragMode mode = mode_;
  // Every selected box gets the same delta and adds it to its own start value.
  for (TZLayoutObjectWindow* box : canvas_.SelectedBoxes()) box->DragBy(mode, delta);
}

void TZLayoutObjectWindow::BeginDrag(DragMode mode) {
  const TLayoutEditorSettings& settings = canvas_.Settings();
  const KPoint value = mode == kMove ? object_.Position() : object_.Size();
  // The start is snapped in editor pixels so that DragBy can add the raw pointer delta to it.
  start_ = QPoint(settings.SnapX(settings.ToEditor(value.x)),
                  settings.SnapY(settings.ToEditor(value.y)));
  // Live resize stays on from the first DragBy until EndDrag.
  if (mode == kResize) object_.SetLiveResize(true);
}

void TZLayoutObjectWindow::DragBy(DragMode mode, const QPoint& delta) {
  const TLayoutEditorSettings& settings = canvas_.Settings();
  // A start x of 40 and a delta of 7 give SnapX(47), which is then converted to layout units;
  // snapping the sum, not the delta, keeps each box on the grid.
  const int x = settings.ToLayout(settings.SnapX(start_.x() + delta.x()));
  const int y = settings.ToLayout(settings.SnapY(start_.y() + delta.y()));
  if (mode == kMove) {
    object_.SetPosition(x, y);
  } else if (mode == kResize) {
    // The same arithmetic on the start size changes the width and height while the position stays.
    object_.SetSize(x, y);
  }
}

void TZLayoutObjectWindow::EndDrag(DragMode mode) {
  if (mode == kResize) object_.SetLiveResize(false);
}
