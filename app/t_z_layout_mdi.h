#pragma once

#include <memory>

#include "base/k_command.h"
#include "base/k_string.h"
#include "editor/t_layout_editor_host.h"
#include "gui/k_z_mdi_child.h"

class TLayout;
class TZControlHost;
class TZControl;
class TZDialogContext;
class TZLayoutWindow;
class TZObjectDialogs;

// The document window of one open layout inside the main window. It owns
// the layout and its editing canvas, saves the layout, asks before a changed
// layout is closed, and shows its layout on the display when it becomes the
// current window. It is the canvas's way to the rest of the program.
class TZLayoutMDI : public KZMDIChild, private TLayoutEditorHost {
 public:
  // Takes the layout; the window's title is its file name without extension.
  TZLayoutMDI(TZControlHost& host, TZControl& control, std::unique_ptr<TLayout> layout);
  // Deletes the layout, which takes it off the display first.
  ~TZLayoutMDI() override;

  TLayout& Layout() const { return *layout_; }
  TZLayoutWindow& Canvas() const { return *canvas_; }
  // The file name without extension.
  const KString& Title() const { return title_; }

  int Command(int command) override;
  bool QueryClose() override;
  void OnActivated() override;

  // Saves in the plain mode (a name is asked only for an untitled layout) or
  // always asking; true when the layout was saved.
  bool Save(bool askForName);
  // Reads the title from the layout's file again.
  void UpdateTitle();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The close or exit question; true when the window may go.
  bool Prompt(bool exiting);
  // The display window's layout area; false without one.
  bool LayoutArea(KPoint& size) const;

  // TLayoutEditorHost
  bool IsLocked() const override;
  void EnableCommand(int command) override;
  void CheckCommand(int command, bool on) override;
  void RefreshDisplay(TLayout& layout) override;
  void RedrawObject(TLayout& layout, TLayoutObject& object) override;
  void CapturePointer(QWidget* window) override;
  void ShowWaitPointer(bool on) override;
  bool DisplayLayoutSize(KPoint& size) const override;
  K3DFonts* Fonts() const override;
  KString Text(const KString& path, const KString& builtIn) const override;
  TObjectDialogFactory* ObjectDialogs() override;
  bool HasLayoutDialog() const override { return true; }
  bool ShowLayoutDialog(TLayout& layout) override;

  TZControlHost& host_;
  TZControl& control_;
  std::unique_ptr<TLayout> layout_;
  // What the properties dialogs are made with.
  std::unique_ptr<TZDialogContext> dialogContext_;
  std::unique_ptr<TZObjectDialogs> dialogs_;
  KString title_;
  // Deleted before the layout, whose objects its boxes point to.
  TZLayoutWindow* canvas_ = nullptr;
  bool framed_ = false;
};
