/*
 * Implements the editing canvas of one layout: it keeps one TZLayoutObjectWindow child per object,
 * made through the object's CreateEditorWindow with this canvas as the editor. It routes menu
 * commands and keys to selection, clipboard, stacking, undo and properties operations, and paints
 * an optional rendered preview of the layout under the boxes. Boxes refer to their objects, so
 * undo and redo delete all boxes before the layout changes and create them again afterwards, and
 * deletion removes each box before its object. Except for menu updates and ticks, commands are
 * refused while the host is locked or a box or the rubber band is dragging. Most operations that
 * change the layout finish with the host's RefreshDisplay.
 */
#include "editor/t_z_layout_window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <algorithm>

#include "editor/t_layout_clipboard.h"
#include "editor/t_layout_edit.h"
#include "editor/t_layout_editor_host.h"
#include "editor/t_layout_preview.h"
#include "editor/t_z_layout_object_window.h"
#include "editor/t_z_resize_dialog.h"
#include "layout/t_layout.h"
#include "layout/t_layout_object.h"
#include "layout/t_object_dialog.h"

namespace {

// Collects the objects in the order NextObject gives, starting from nullptr and stopping at the
// first null.
std::vector<TLayoutObject*> AllObjects(const TLayout& layout) {
  std::vector<TLayoutObject*> objects;
  for (TLayoutObject* object = layout.NextObject(nullptr); object;
       object = layout.NextObject(object))
    objects.push_back(object);
  return objects;
}

const QColor kCanvas(0, 0, 0);

}  // namespace

TZLayoutWindow::TZLayoutWindow(QWidget* parent, TLayout& layout, TLayoutEditorHost& host,
                               TLayoutClipboard& clipboard, KRGroup* settings)
    : KZWindow(parent, Qt::Widget),
      layout_(layout),
      host_(host),
      clipboard_(clipboard),
      settings_(settings) {
  // StrongFocus lets the canvas take keyboard focus, which the boxes also forward to it.
  setFocusPolicy(Qt::StrongFocus);
  CreateBoxes();
}

TZLayoutWindow::~TZLayoutWindow() {
  DeleteBoxes();
}

const QImage& TZLayoutWindow::Underlay() {
  // The canvas size in layout units; the host may adjust it before it is compared and rendered.
  KPoint area{settings_.ToLayout(width()), settings_.ToLayout(height())};
  host_.DisplayLayoutSize(area);
  if (UnderlayStale(area)) {
    if (!preview_) preview_ = std::make_unique<TLayoutPreview>();
    preview_->Render(layout_, area, settings_, host_.Fonts());
    // Wraps the preview's pixels as 32-bit RGB rows, Width() * 4 bytes each, computed in qsizetype
    // so the product cannot overflow int. Such a QImage does not own its buffer, so copy() gives
    // underlay_ pixels of its own.
    const QImage view(reinterpret_cast<const uchar*>(preview_->Pixels().data()), preview_->Width(),
                      preview_->Height(), static_cast<qsizetype>(preview_->Width()) * 4,
                      QImage::Format_RGB32);
    underlay_ = view.copy();
    // The counts and area recorded here are what UnderlayStale compares against.
    underlayChange_ = layout_.ChangeCount();
    underlayRedraw_ = layout_.RedrawCount();
    underlayArea_ = area;
    underlayAge_.start();
    underlayValid_ = true;
  }
  return underlay_;
}

void TZLayoutWindow::RefreshPreview() {
  // Also a setting changed elsewhere shows here.
  if (PreviewShown() != underlayValid_ || (PreviewShown() && UnderlayStale(underlayArea_)))
    update();
}

bool TZLayoutWindow::UnderlayStale(const KPoint& area) const {
  // A missing render or a changed change count always makes the underlay stale, and so does a
  // different area.
  if (!underlayValid_ || underlayChange_ != layout_.ChangeCount()) return true;
  if (underlayArea_.x != area.x || underlayArea_.y != area.y) return true;
  // A change only in redraw count rerenders after kValueRefreshMs (200 ms), so values updated
  // every 50 ms show at most about five times a second.
  return underlayRedraw_ != layout_.RedrawCount() && underlayAge_.elapsed() >= kValueRefreshMs;
}

void TZLayoutWindow::TogglePreview() {
  settings_.SetPreview(!settings_.Preview());
  if (!settings_.Preview()) {
    // The pipeline's buffers are not kept for a preview nobody looks at.
    preview_.reset();
    underlay_ = QImage();
    underlayValid_ = false;
  }
  update();
}

QSize TZLayoutWindow::EditorSize(const KPoint& layoutSize) const {
  // Each side is at least one pixel, even for an empty layout size.
  return QSize(std::max(1, settings_.ToEditor(layoutSize.x)),
               std::max(1, settings_.ToEditor(layoutSize.y)));
}

void TZLayoutWindow::SetPreferredSize(const QSize& size) {
  preferred_ = size;
  // updateGeometry makes the parent layouts read sizeHint again, which now returns preferred_.
  resize(size);
  updateGeometry();
}

// Boxes.

TObjectEditorWindow* TZLayoutWindow::NewObjectWindow(TLayoutObject& object,
                                                     TObjectEditorWindow* previous) {
  // The old box is deleted before the new one is made; a previous window that is not a box, or
  // null, gives a null pointer, and deleting null does nothing.
  delete dynamic_cast<TZLayoutObjectWindow*>(previous);
  return new TZLayoutObjectWindow(*this, object);
}

TZLayoutObjectWindow* TZLayoutWindow::BoxOf(const TLayoutObject& object) const {
  // Null when the object has no editor window or it is not a box of this kind.
  return dynamic_cast<TZLayoutObjectWindow*>(object.EditorWindow());
}

std::vector<TZLayoutObjectWindow*> TZLayoutWindow::Boxes() const {
  std::vector<TZLayoutObjectWindow*> boxes;
  for (TLayoutObject* object : AllObjects(layout_)) {
    if (TZLayoutObjectWindow* box = BoxOf(*object)) boxes.push_back(box);
  }
  return boxes;
}

std::vector<TZLayoutObjectWindow*> TZLayoutWindow::SelectedBoxes() const {
  std::vector<TZLayoutObjectWindow*> boxes;
  for (TLayoutObject* object : TLayoutEdit::Selected(layout_)) {
    if (TZLayoutObjectWindow* box = BoxOf(*object)) boxes.push_back(box);
  }
  return boxes;
}

TLayoutObject* TZLayoutWindow::FrontmostSelected() const {
  return TLayoutEdit::FrontmostSelected(layout_);
}

void TZLayoutWindow::CreateBoxes() {
  for (TLayoutObject* object : AllObjects(layout_)) object->CreateEditorWindow(*this);
}

void TZLayoutWindow::DeleteBoxes() {
  for (TLayoutObject* object : AllObjects(layout_)) DeleteBox(*object);
}

void TZLayoutWindow::DeleteBox(TLayoutObject& object) {
  delete BoxOf(object);
  // The link is cleared even when the object's editor window was not a box.
  object.SetEditorWindow(nullptr);
}

bool TZLayoutWindow::Dragging() const {
  // A visible rubber band means a selection rectangle is being drawn.
  if (band_ != nullptr && band_->isVisible()) return true;
  for (TZLayoutObjectWindow* box : Boxes()) {
    if (box->Mode() != TZLayoutObjectWindow::kNoDrag) return true;
  }
  return false;
}

// Commands.

int TZLayoutWindow::Command(int number) {
  const KCommand command = static_cast<KCommand>(number);
  switch (command) {
    // Menu updates and ticks are handled even while locked or dragging.
    case KCommand::kMenuUpdate:
      MenuUpdate();
      return 1;
    case KCommand::kTick:
      // The tick passes the undo-level setting to the history, then checks this canvas's preview.
      history_.Tick(layout_, settings_.UndoLevels());
      RefreshPreview();
      return 1;
    default:
      break;
  }
  // A command in the middle of a drag would pull the boxes from under it.
  if (host_.IsLocked() || Dragging()) return 0;
  switch (command) {
    case KCommand::kUndo:
    case KCommand::kRedo:
      // Returns 0 when there is nothing to undo or redo.
      if (!(command == KCommand::kUndo ? history_.CanUndo() : history_.CanRedo())) return 0;
      Undo(command == KCommand::kRedo);
      return 1;
    case KCommand::kCut:
      // Cut is a copy followed by deletion of the selection.
      Copy();
      DeleteSelected();
      return 1;
    case KCommand::kCopy:
      Copy();
      return 1;
    case KCommand::kPaste:
      Paste();
      return 1;
    case KCommand::kSelectAll:
    case KCommand::kSelectNone:
    case KCommand::kSelectInvert:
      SelectAll(command);
      return 1;
    case KCommand::kNewText:
    case KCommand::kNewBitmap:
    case KCommand::kNewVideoDisplay:
      // kNewText gives kind 0; the other two give their command's distance from it.
      NewObject(number - CommandId(KCommand::kNewText));
      return 1;
    case KCommand::kResize:
      Resize();
      return 1;
    case KCommand::kAlignVertical:
    case KCommand::kAlignHorizontal:
      if (command == KCommand::kAlignVertical) {
        TLayoutEdit::AlignVertical(layout_);
      } else {
        TLayoutEdit::AlignHorizontal(layout_);
      }
      host_.RefreshDisplay(layout_);
      return 1;
    case KCommand::kMoveToBack:
      TLayoutEdit::MoveSelectedToBack(layout_,
                                      [this](TLayoutObject& object) { Restacked(object, false); });
      host_.RefreshDisplay(layout_);
      return 1;
    case KCommand::kMoveToFront:
      TLayoutEdit::MoveSelectedToFront(layout_,
                                       [this](TLayoutObject& object) { Restacked(object, true); });
      host_.RefreshDisplay(layout_);
      return 1;
    case KCommand::kEditObjects:
      EditObjects();
      return 1;
    case KCommand::kDeleteObjects:
      DeleteSelected();
      return 1;
    case KCommand::kLayoutClear:
      // Clears the values only, with no host refresh.
      layout_.ClearValues();
      return 1;
    case KCommand::kPreview:
      TogglePreview();
      return 1;
    case KCommand::kLayoutProperties:
      // Returns 0 when the host has no layout dialog; the display refreshes only when the dialog
      // returns true.
      if (!host_.HasLayoutDialog()) return 0;
      if (host_.ShowLayoutDialog(layout_)) host_.RefreshDisplay(layout_);
      return 1;
    default:
      // Commands not handled here go to the base window.
      return KZWindow::Command(number);
  }
}

void TZLayoutWindow::MenuUpdate() {
  // While locked, this adds no enabling.
  if (host_.IsLocked()) return;
  for (KCommand command : {KCommand::kNewText, KCommand::kNewBitmap, KCommand::kNewVideoDisplay,
                           KCommand::kResize, KCommand::kLayoutClear, KCommand::kSelectAll,
                           KCommand::kSelectNone, KCommand::kSelectInvert, KCommand::kPreview})
    host_.EnableCommand(CommandId(command));
  host_.CheckCommand(CommandId(KCommand::kPreview), PreviewShown());
  // Delete, stacking and clipboard commands need one selected object; alignment needs two.
  const size_t selected = TLayoutEdit::Selected(layout_).size();
  if (selected >= 1) {
    for (KCommand command : {KCommand::kDeleteObjects, KCommand::kMoveToBack,
                             KCommand::kMoveToFront, KCommand::kCut, KCommand::kCopy})
      host_.EnableCommand(CommandId(command));
    // A host without properties dialogs (a bare canvas) leaves it off.
    if (host_.ObjectDialogs() != nullptr) host_.EnableCommand(CommandId(KCommand::kEditObjects));
  }
  if (selected >= 2) {
    host_.EnableCommand(CommandId(KCommand::kAlignHorizontal));
    host_.EnableCommand(CommandId(KCommand::kAlignVertical));
  }
  if (history_.CanUndo()) host_.EnableCommand(CommandId(KCommand::kUndo));
  if (history_.CanRedo()) host_.EnableCommand(CommandId(KCommand::kRedo));
  if (!clipboard_.IsEmpty()) host_.EnableCommand(CommandId(KCommand::kPaste));
  if (host_.HasLayoutDialog()) host_.EnableCommand(CommandId(KCommand::kLayoutProperties));
}

void TZLayoutWindow::Undo(bool redo) {
  // The boxes point into the state that is about to be swapped out.
  DeleteBoxes();
  if (redo) {
    history_.Redo(layout_);
  } else {
    history_.Undo(layout_);
  }
  // New boxes for the objects as they now stand.
  CreateBoxes();
  host_.RefreshDisplay(layout_);
}

void TZLayoutWindow::Copy() {
  // The clipboard is replaced, not added to.
  clipboard_.Clear();
  for (TLayoutObject* object : TLayoutEdit::Selected(layout_)) clipboard_.Add(*object);
}

void TZLayoutWindow::Paste() {
  // Everything is deselected first, so the pasted copies, each with its own box, become the
  // selection.
  SelectOnly(nullptr);
  for (const KListItem* item : clipboard_.Objects().Items()) {
    TLayoutObject* object = layout_.AddObject(*static_cast<const TLayoutObject*>(item));
    object->CreateEditorWindow(*this);
    object->SetSelected(true);
  }
  host_.RefreshDisplay(layout_);
}

void TZLayoutWindow::NewObject(int kind) {
  TLayoutObject* object = layout_.NewObject(kind);
  // An unknown kind gives no object and changes nothing.
  if (object == nullptr) return;
  object->CreateEditorWindow(*this);
  host_.RefreshDisplay(layout_);
}

void TZLayoutWindow::Resize() {
  KPoint from;
  // A layout without a design size is not resized.
  if (!layout_.DesignSize(from)) return;
  KPoint to = from;
  // The dialog starts with the design size as old and the host's adjusted display size as new.
  host_.DisplayLayoutSize(to);
  const auto text = [this](const char* key, const char* builtIn) {
    KString path("\\Strings\\Layout\\ResizeDlg\\");
    path.Append(KString(key));
    return host_.Text(path, KString(builtIn));
  };
  TZResizeDialog::Request request;
  request.title = text("Title", "Resize Layout");
  request.oldLabel = text("Old", "Old:");
  request.newLabel = text("New", "New:");
  request.widthLabel = text("Width", "Width");
  request.heightLabel = text("Height", "Height");
  request.okLabel = text("Ok", "Ok");
  request.cancelLabel = text("Cancel", "Cancel");
  if (!TZResizeDialog::Ask(request, from, to)) return;
  // The display refreshes only when Rescale reports that it did something.
  if (layout_.Rescale(from, to)) host_.RefreshDisplay(layout_);
}

void TZLayoutWindow::EditObjects() {
  TObjectDialogFactory* factory = host_.ObjectDialogs();
  TLayoutObject* frontmost = FrontmostSelected();
  if (factory == nullptr || frontmost == nullptr) return;
  // The dialog is made by the frontmost selected object, so its pages and initial values are that
  // object's.
  std::unique_ptr<TObjectDialog> dialog = frontmost->CreatePropertiesDialog(*factory);
  const std::vector<TLayoutObject*> selected = TLayoutEdit::Selected(layout_);
  // Execute is told whether several objects are selected; a missing or cancelled dialog applies
  // nothing.
  if (!dialog || !dialog->Execute(selected.size() > 1)) return;
  host_.ShowWaitPointer(true);
  // Applied from the last entry of the selection to the first, with the wait pointer shown
  // throughout.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) dialog->ApplyTo(**it);
  host_.ShowWaitPointer(false);
  host_.RefreshDisplay(layout_);
}

void TZLayoutWindow::DeleteSelected() {
  for (TLayoutObject* object : TLayoutEdit::Selected(layout_)) {
    // Each box goes before its object, since the box refers to the object.
    DeleteBox(*object);
    layout_.DeleteObject(object);
  }
  host_.RefreshDisplay(layout_);
}

void TZLayoutWindow::Restacked(TLayoutObject& object, bool front) {
  const int bit =
      front ? TLayoutEditorSettings::kRestackFront : TLayoutEditorSettings::kRestackBack;
  // When the z-order setting's bit for this direction is clear, the object gets a new box through
  // CreateEditorWindow; the box found afterwards is then raised or lowered among its siblings.
  if (!(settings_.ZOrder() & bit)) object.CreateEditorWindow(*this);
  TZLayoutObjectWindow* box = BoxOf(object);
  if (box == nullptr) return;
  if (front) {
    box->raise();
  } else {
    box->lower();
  }
}

// Selection.

void TZLayoutWindow::SelectAll(KCommand how) {
  for (TLayoutObject* object : AllObjects(layout_)) {
    if (how == KCommand::kSelectAll) {
      object->SetSelected(true);
    } else if (how == KCommand::kSelectNone) {
      object->SetSelected(false);
    } else {
      object->SetSelected(!object->IsSelected());
    }
  }
}

void TZLayoutWindow::SelectOnly(TLayoutObject* only) {
  for (TLayoutObject* object : AllObjects(layout_)) object->SetSelected(object == only);
}

void TZLayoutWindow::SelectOverlapping(TLayoutObject& pressed) {
  const TLayoutObject* frontmost = FrontmostSelected();
  if (frontmost == nullptr) return;
  const KRect a = frontmost->Rect();
  const KRect b = pressed.Rect();
  // The union of both rectangles: (0,0,10,10) and (20,5,30,15) give (0,0,30,15). Objects touching
  // it are added, and none are deselected.
  const KRect bounds{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
  for (TLayoutObject* object : AllObjects(layout_)) {
    if (!object->Rect().Intersect(bounds).IsEmpty()) object->SetSelected(true);
  }
}

void TZLayoutWindow::BringToFront(TLayoutObject& object, Restack restack) {
  // The frontmost object stays as it is. kInPlace only raises the existing widget; kBySetting goes
  // through Restacked, which may replace the box.
  if (layout_.Objects().Last() == &object) return;
  layout_.MoveToFront(&object);
  if (restack == kBySetting) {
    Restacked(object, true);
  } else if (TZLayoutObjectWindow* box = BoxOf(object)) {
    box->raise();
  }
}

void TZLayoutWindow::SelectInRect(const QRect& rect, bool add) {
  for (TZLayoutObjectWindow* box : Boxes()) {
    // Hits are found by widget geometry in canvas pixels. With `add`, only hits change (to
    // selected); without it, every box is set to whether it was hit.
    const bool hit = box->geometry().intersects(rect);
    if (hit || !add) box->Object().SetSelected(hit);
  }
}

void TZLayoutWindow::SelectNeighbour(TNeighbourFinder::Direction direction) {
  const std::vector<TLayoutObject*> objects = AllObjects(layout_);
  std::vector<TNeighbourFinder::Item> items;
  items.reserve(objects.size());
  for (const TLayoutObject* object : objects)
    items.push_back({object->Rect(), object->IsSelected()});
  const int found = TNeighbourFinder::Find(direction, items);
  SelectOnly(found >= 0 ? objects[static_cast<size_t>(found)] : nullptr);
}

void TZLayoutWindow::SelectAlongStack(bool forward) {
  const std::vector<TLayoutObject*> selected = TLayoutEdit::Selected(layout_);
  TLayoutObject* next = nullptr;
  if (selected.empty()) {
    // With nothing selected, forward starts at the first object in the list and backward at the
    // last; a null neighbour at either end clears the selection.
    next =
        static_cast<TLayoutObject*>(forward ? layout_.Objects().First() : layout_.Objects().Last());
  } else {
    next = static_cast<TLayoutObject*>(forward ? selected.back()->Next()
                                               : selected.front()->Previous());
  }
  SelectOnly(next);
}

void TZLayoutWindow::Nudge(int dx, int dy) {
  for (TLayoutObject* object : TLayoutEdit::Selected(layout_)) {
    const KPoint at = object->Position();
    // Moves in layout pixels with no snapping to the grid.
    object->SetPosition(at.x + dx, at.y + dy);
  }
  host_.RefreshDisplay(layout_);
}

// Events.

void TZLayoutWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kCanvas);
  if (PreviewShown()) {
    // A drag changes the layout at every pointer move; the picture follows
    // once it is over rather than rendering the whole layout each time.
    painter.drawImage(QPoint(0, 0), underlayValid_ && Dragging() ? underlay_ : Underlay());
  } else if (underlayValid_) {
    // Switched off elsewhere: the pipeline's buffers go.
    preview_.reset();
    underlay_ = QImage();
    underlayValid_ = false;
  }
}

void TZLayoutWindow::keyPressEvent(QKeyEvent* event) {
  // While locked or dragging, every key goes to the base window.
  if (host_.IsLocked() || Dragging()) {
    KZWindow::keyPressEvent(event);
    return;
  }
  const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
  switch (event->key()) {
    case Qt::Key_Delete:
      Command(CommandId(KCommand::kDeleteObjects));
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Command(CommandId(KCommand::kEditObjects));
      break;
    case Qt::Key_Left:
      // Shift nudges the selection; a plain arrow selects the neighbour in that direction.
      shift ? Nudge(-1, 0) : SelectNeighbour(TNeighbourFinder::kLeft);
      break;
    case Qt::Key_Right:
      shift ? Nudge(1, 0) : SelectNeighbour(TNeighbourFinder::kRight);
      break;
    case Qt::Key_Up:
      shift ? Nudge(0, -1) : SelectNeighbour(TNeighbourFinder::kUp);
      break;
    case Qt::Key_Down:
      shift ? Nudge(0, 1) : SelectNeighbour(TNeighbourFinder::kDown);
      break;
    case Qt::Key_PageUp:
      SelectAlongStack(true);
      break;
    case Qt::Key_PageDown:
      SelectAlongStack(false);
      break;
    default:
      KZWindow::keyPressEvent(event);
      return;
  }
  // Only the keys handled above are accepted; the rest went to the base window.
  event->accept();
}

void TZLayoutWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  if (host_.IsLocked()) return;
  // The band is created once as a child of the canvas; each press restarts it as a 1 by 1
  // rectangle raised above the boxes.
  if (band_ == nullptr) band_ = new QRubberBand(QRubberBand::Rectangle, this);
  bandOrigin_ = event->position().toPoint();
  // Control at the press makes the rectangle add to the selection.
  bandAdds_ = (event->modifiers() & Qt::ControlModifier) != 0;
  band_->setGeometry(QRect(bandOrigin_, QSize(1, 1)));
  band_->raise();
  band_->show();
}

void TZLayoutWindow::mouseMoveEvent(QMouseEvent* event) {
  if (band_ == nullptr || !band_->isVisible()) return;
  // normalized gives a positive size when the pointer goes up or left of the origin.
  band_->setGeometry(QRect(bandOrigin_, event->position().toPoint()).normalized());
}

void TZLayoutWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || band_ == nullptr || !band_->isVisible()) return;
  band_->setGeometry(QRect(bandOrigin_, event->position().toPoint()).normalized());
  band_->hide();
  // The final rectangle selects on release; moves only resize the band.
  SelectInRect(band_->geometry(), bandAdds_);
}
