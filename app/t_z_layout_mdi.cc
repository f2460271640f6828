/*
 * Hosts one layout in a document window of the main frame and passes the canvas's requests on to
 * the control host and the control. Save, Save As and the close and exit questions are answered
 * here, and every other command goes to the canvas. Activation shows the layout on the display.
 * Saving, the close prompt and display switching are skipped while the user interface is locked.
 * The initializer order builds the dialog context before the object dialogs that are made from it.
 */
#include "app/t_z_layout_mdi.h"

#include <QMdiArea>

#include "app/t_user_interface_lock.h"
#include "app/t_z_alerts.h"
#include "app/t_z_control.h"
#include "app/t_z_control_host.h"
#include "app/t_z_dialog_context.h"
#include "app/t_z_display_window.h"
#include "config/k_registry.h"
#include "editor/t_z_layout_dialog.h"
#include "editor/t_z_layout_window.h"
#include "editor/t_z_object_dialogs.h"
#include "gui/k_z_menu_bar.h"
#include "gui/k_z_message_rules.h"
#include "layout/t_layout.h"
#include "layout/t_layout_object.h"

namespace {

// Builds the QString from the KString's UTF-16 units and explicit length, so no terminator is
// needed.
QString ToQt(const KString& text) {
  return QString::fromUtf16(text.Data(), static_cast<qsizetype>(text.Length()));
}

// Save does not report this one layout result; every other nonzero code goes to the alerts.
constexpr int kCancelled = 1004;

}  // namespace

TZLayoutMDI::TZLayoutMDI(TZControlHost& host, TZControl& control, std::unique_ptr<TLayout> layout)
    : host_(host),
      control_(control),
      layout_(std::move(layout)),
      dialogContext_(std::make_unique<TZDialogContext>(host, this)),
      dialogs_(std::make_unique<TZObjectDialogs>(*dialogContext_, this)) {
  // Built in the body, once layout_ and the dialogs exist, because it takes the layout and this
  // window as its editor host. The destructor deletes it while the layout still exists.
  canvas_ = new TZLayoutWindow(this, *layout_, *this, control_.Clipboard(), host_.Registry());
  setWidget(canvas_);
  // The client area is the display's layout area at the editor's scale.
  KPoint area{640, 360};
  // The 640 by 360 fallback stays when there is no display window or its screen size is not
  // positive.
  LayoutArea(area);
  // The preferred size is capped at 4096 pixels on each side, so a very large display cannot
  // demand an oversized window.
  canvas_->SetPreferredSize(canvas_->EditorSize(area).boundedTo(QSize(4096, 4096)));
  resize(canvas_->sizeHint());
  // A window placed by hand is not cascaded by the frame: top left it is.
  move(0, 0);
  UpdateTitle();
}

TZLayoutMDI::~TZLayoutMDI() {
  delete canvas_;
}

void TZLayoutMDI::showEvent(QShowEvent* event) {
  KZMDIChild::showEvent(event);
  // Only the first show grows the window; later shows keep whatever size the user has given it.
  if (framed_) return;
  // The frame and the caption are known once the window sits in the frame:
  // they come on top of the client area.
  framed_ = true;
  resize(canvas_->sizeHint().grownBy(contentsMargins()));
}

void TZLayoutMDI::UpdateTitle() {
  KString name;
  // Passing false drops the extension, so a file named plan.tln gives the title plan.
  layout_->File().Name(name, false);
  title_ = name;
  setWindowTitle(ToQt(title_));
}

int TZLayoutMDI::Command(int command) {
  // Under the lock, Save and Save As do nothing and are not enabled. Menu updates and all other
  // commands still reach the canvas.
  const bool locked = host_.LockState() == TUserInterfaceLock::kLocked;
  switch (static_cast<KCommand>(command)) {
    case KCommand::kSave:
    case KCommand::kSaveAs:
      if (locked) return 0;
      return Save(command == CommandId(KCommand::kSaveAs)) ? 1 : 0;
    case KCommand::kCloseQuery:
      return Prompt(false) ? 1 : 0;
    case KCommand::kExitQuery:
      return Prompt(true) ? 1 : 0;
    case KCommand::kMenuUpdate:
      if (!locked) {
        control_.Menus().Enable(CommandId(KCommand::kSave));
        control_.Menus().Enable(CommandId(KCommand::kSaveAs));
      }
      return canvas_->Command(command);
    default:
      // The tick and the Edit and Layout entries are the canvas's.
      return canvas_->Command(command);
  }
}

bool TZLayoutMDI::QueryClose() {
  return Command(CommandId(KCommand::kCloseQuery)) != 0;
}

void TZLayoutMDI::OnActivated() {
  if (host_.LockState() == TUserInterfaceLock::kLocked) return;
  if (TZDisplayWindow* display = host_.DisplayWindow())
    display->Display().SetLayout(layout_.get(), -1);
}

bool TZLayoutMDI::Save(bool askForName) {
  // Zero means saved. On any failure, whether reported or cancelled, the modified flag and the
  // title stay as they were.
  const int code = layout_->Save(TLayout::kSave | (askForName ? TLayout::kSaveAs : 0));
  if (code != 0) {
    if (code != kCancelled) host_.Alerts().ReportError(code, -1, layout_->File().Path());
    return false;
  }
  layout_->ClearModified();
  UpdateTitle();
  control_.LayoutWindowsChanged();
  return true;
}

bool TZLayoutMDI::Prompt(bool exiting) {
  if (host_.LockState() == TUserInterfaceLock::kLocked) return false;
  if (!layout_->IsModified()) return true;
  const KString title = host_.Text(KString(exiting ? "\\Strings\\Layout\\Close\\ExitTitle"
                                                   : "\\Strings\\Layout\\Close\\CloseTitle"),
                                   KString(exiting ? "Exit Telvane" : "Close Layout Window"));
  // With the built-in texts the message reads, for example: 'plan' has changed. Save before
  // closing?
  KString text(u"'");
  text.Append(title_);
  text.Append(u"' ");
  text.Append(host_.Text(KString(exiting ? "\\Strings\\Layout\\Close\\ExitText"
                                         : "\\Strings\\Layout\\Close\\CloseText"),
                         KString(exiting ? "has changed. Save before exiting?"
                                         : "has changed. Save before closing?")));
  const int answer = host_.Alerts().AskMessageWindow(
      title, text, KZMessageRules::kYes | KZMessageRules::kNo | KZMessageRules::kCancel,
      KZMessageRules::kYes, KZMessageRules::kQuestion);
  // Yes lets the window go only when the plain save succeeds. No lets it go unsaved. Cancel, or
  // any other answer, keeps it open.
  if (answer == KZMessageRules::kYes) return Save(false);
  return answer == KZMessageRules::kNo;
}

// What the canvas asks of the program.

bool TZLayoutMDI::IsLocked() const {
  return host_.LockState() == TUserInterfaceLock::kLocked;
}

void TZLayoutMDI::EnableCommand(int command) {
  control_.Menus().Enable(command);
}

void TZLayoutMDI::CheckCommand(int command, bool on) {
  control_.Menus().Check(command, on);
}

void TZLayoutMDI::RefreshDisplay(TLayout&) {
  if (TZDisplayWindow* display = host_.DisplayWindow()) display->Display().Refresh();
}

void TZLayoutMDI::RedrawObject(TLayout& layout, TLayoutObject& object) {
  if (TZDisplayWindow* display = host_.DisplayWindow())
    display->Display().RedrawObject(&layout, object.Rect());
}

void TZLayoutMDI::CapturePointer(QWidget* window) {
  // Mode 0: the tick waits, so a whole drag becomes one undo step.
  host_.CapturePointer(window, 0);
}

void TZLayoutMDI::ShowWaitPointer(bool on) {
  host_.SetWaitPointer(on);
}

bool TZLayoutMDI::DisplayLayoutSize(KPoint& size) const {
  return LayoutArea(size);
}

K3DFonts* TZLayoutMDI::Fonts() const {
  return host_.Fonts();
}

// A zero or negative screen size counts as no area, so callers keep their own fallback, as the
// constructor does with 640 by 360.
bool TZLayoutMDI::LayoutArea(KPoint& size) const {
  TZDisplayWindow* display = host_.DisplayWindow();
  if (display == nullptr) return false;
  const KPoint area = display->Display().Geometry().ScreenSize();
  if (area.x <= 0 || area.y <= 0) return false;
  size = area;
  return true;
}

KString TZLayoutMDI::Text(const KString& path, const KString& builtIn) const {
  return host_.Text(path, builtIn);
}

TObjectDialogFactory* TZLayoutMDI::ObjectDialogs() {
  return dialogs_.get();
}

bool TZLayoutMDI::ShowLayoutDialog(TLayout& layout) {
  TZLayoutDialog dialog(*dialogContext_, layout, this);
  return dialog.Execute();
}
