#pragma once

#include "base/k_rect.h"
#include "base/k_string.h"

class K3DFonts;
class QWidget;
class TLayout;
class TLayoutObject;
class TObjectDialogFactory;

// What a layout editor needs of the program around it: the lock, the menu,
// the display window, the pointer and the dialogs. The application side
// implements it, so the editor reaches nothing process-wide by itself.
class TLayoutEditorHost {
 public:
  virtual ~TLayoutEditorHost() = default;

  // The operator's input is refused (the user-interface lock is closed).
  virtual bool IsLocked() const = 0;
  // Enables a menu entry during a menu update, and sets its check mark.
  virtual void EnableCommand(int command) = 0;
  virtual void CheckCommand(int command, bool on) = 0;
  // The display shows the layout anew / redraws one object of it.
  virtual void RefreshDisplay(TLayout& layout) = 0;
  virtual void RedrawObject(TLayout& layout, TLayoutObject& object) = 0;
  // All pointer input goes to `window`, and the tick waits, until released
  // with null.
  virtual void CapturePointer(QWidget* window) = 0;
  virtual void ShowWaitPointer(bool on) = 0;
  // The display window's layout area, in layout pixels; false without one.
  virtual bool DisplayLayoutSize(KPoint& size) const = 0;
  // The fonts the preview draws texts with; null draws no text.
  virtual K3DFonts* Fonts() const = 0;
  // A settings text, or `builtIn` while the tree lacks it.
  virtual KString Text(const KString& path, const KString& builtIn) const = 0;
  // Makes the objects' properties dialogs; null while there are none.
  virtual TObjectDialogFactory* ObjectDialogs() = 0;
  // The layout's properties dialog: whether there is one, and showing it
  // (true when the operator confirmed).
  virtual bool HasLayoutDialog() const = 0;
  virtual bool ShowLayoutDialog(TLayout& layout) = 0;
};
