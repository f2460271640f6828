#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/k_command.h"
#include "base/k_rect.h"
#include "editor/t_layout_editor_settings.h"
#include "editor/t_layout_history.h"
#include "editor/t_neighbour_finder.h"
#include "gui/k_z_window.h"
#include "layout/t_object_editor.h"

class KRGroup;
class QRubberBand;
class TLayout;
class TLayoutClipboard;
class TLayoutEditorHost;
class TLayoutObject;
class TLayoutPreview;
class TZLayoutObjectWindow;

// The editing canvas of one layout: one box per object, stacked in the
// layout's order, the selection, undo and redo, and the commands of the
// Edit and Layout menus.
class TZLayoutWindow : public KZWindow, public TObjectEditor {
 public:
  enum Restack : int { kInPlace, kBySetting };

  // `settings` is the settings tree (null: the built-in defaults); the
  // layout, the host and the clipboard must outlive the canvas.
  TZLayoutWindow(QWidget* parent, TLayout& layout, TLayoutEditorHost& host,
                 TLayoutClipboard& clipboard, KRGroup* settings);
  // The objects forget their boxes.
  ~TZLayoutWindow() override;

  int Command(int command) override;
  // Repaints the preview when the layout or its values changed; the tick
  // reaches only the active window, the others' previews follow this way.
  void RefreshPreview();
  // TObjectEditor
  TObjectEditorWindow* NewObjectWindow(TLayoutObject& object,
                                       TObjectEditorWindow* previous) override;

  TLayout& Layout() const { return layout_; }
  TLayoutEditorHost& Host() const { return host_; }
  const TLayoutEditorSettings& Settings() const { return settings_; }
  const TLayoutHistory& History() const { return history_; }

  // The layout's size at the editor's scale.
  QSize EditorSize(const KPoint& layoutSize) const;
  // The size the document window is made for (the display's layout area).
  void SetPreferredSize(const QSize& size);
  QSize sizeHint() const override { return preferred_; }
  TZLayoutObjectWindow* BoxOf(const TLayoutObject& object) const;
  // In layout order, backmost first.
  std::vector<TZLayoutObjectWindow*> Boxes() const;
  std::vector<TZLayoutObjectWindow*> SelectedBoxes() const;
  TLayoutObject* FrontmostSelected() const;

  void SelectOnly(TLayoutObject* object);
  // Selects every object that overlaps the bounds of the frontmost
  // selected object and `pressed`.
  void SelectOverlapping(TLayoutObject& pressed);
  void BringToFront(TLayoutObject& object, Restack restack);
  // Selects the objects whose boxes the rectangle (canvas pixels) touches;
  // `add` keeps the current selection.
  void SelectInRect(const QRect& rect, bool add);
  // Selects the neighbour in that direction (the arrow keys).
  void SelectNeighbour(TNeighbourFinder::Direction direction);
  // Moves every selected object by one layout pixel (Shift with an arrow).
  void Nudge(int dx, int dy);

  // The layout's rendering under the boxes, when the setting asks for it;
  // made anew when the layout has changed since.
  bool PreviewShown() const { return settings_.Preview(); }
  const QImage& Underlay();
  static constexpr int kValueRefreshMs = 200;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void MenuUpdate();
  void CreateBoxes();
  void DeleteBoxes();
  void DeleteBox(TLayoutObject& object);
  void Restacked(TLayoutObject& object, bool front);
  void Undo(bool redo);
  void Copy();
  void Paste();
  void NewObject(int kind);
  void Resize();
  void EditObjects();
  void DeleteSelected();
  void SelectAll(KCommand how);
  // The object just in front of the frontmost selected one (`forward`) or
  // just behind the backmost (the Page Up and Page Down keys).
  void SelectAlongStack(bool forward);
  bool Dragging() const;
  // Whether the underlay no longer shows the layout as it is.
  bool UnderlayStale(const KPoint& area) const;
  void TogglePreview();

  TLayout& layout_;
  TLayoutEditorHost& host_;
  TLayoutClipboard& clipboard_;
  TLayoutEditorSettings settings_;
  TLayoutHistory history_;
  // The rubber band drawn from a press on the empty canvas.
  QRubberBand* band_ = nullptr;
  QSize preferred_{480, 270};
  std::unique_ptr<TLayoutPreview> preview_;
  QImage underlay_;
  // The layout's change and redraw counts the underlay shows.
  uint64_t underlayChange_ = 0;
  uint64_t underlayRedraw_ = 0;
  // Since the underlay was rendered: new values (a running clock) show at
  // most this often.
  QElapsedTimer underlayAge_;
  KPoint underlayArea_;
  bool underlayValid_ = false;
  QPoint bandOrigin_;
  bool bandAdds_ = false;
};
