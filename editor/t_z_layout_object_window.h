#pragma once

#include <QPoint>

#include "gui/k_z_window.h"
#include "layout/t_object_editor_window.h"

class TLayoutObject;
class TZLayoutWindow;

// The box of one layout object in the editor: it covers the object's
// rectangle at the editor's scale, shows its field and info line, and turns
// the pointer into selection, moving (by the band at the top) and resizing
// (by the handle at the bottom right).
class TZLayoutObjectWindow : public KZWindow, public TObjectEditorWindow {
 public:
  enum DragMode : int { kNoDrag = 0, kMove = 1, kResize = 2 };
  static constexpr int kBandHeight = 8;
  static constexpr int kHandleSide = 8;

  TZLayoutObjectWindow(TZLayoutWindow& canvas, TLayoutObject& object);
  // The object forgets its box.
  ~TZLayoutObjectWindow() override;

  TLayoutObject& Object() const { return object_; }
  bool IsSelected() const;
  DragMode Mode() const { return mode_; }

  // TObjectEditorWindow: the object's rectangle and label anew.
  void Refresh() override;

  // The texts the box shows: the field label and the info line, and the
  // one-line form used when two lines do not fit.
  QString LabelLine() const;
  QString InfoLine() const;
  QString OneLine() const;
  // Whether `point` (box pixels) lies on the move band or the resize handle.
  bool InMoveBand(const QPoint& point) const;
  bool InResizeHandle(const QPoint& point) const;

  // A drag of the selection begins: the start value is taken in editor
  // pixels on the grid; every pointer move then gives start + delta.
  void BeginDrag(DragMode mode);
  void DragBy(DragMode mode, const QPoint& delta);
  void EndDrag(DragMode mode);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // Covers the object's rectangle at the editor's scale.
  void Place();
  // The drag follows the pointer from the first move that leaves the press
  // point; `at` is in the canvas's pixels.
  void Follow(const QPoint& at);

  TZLayoutWindow& canvas_;
  TLayoutObject& object_;
  DragMode mode_ = kNoDrag;
  bool moved_ = false;
  QPoint press_;
  QPoint start_;
};
