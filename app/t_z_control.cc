/*
 * Serves as the main window: it builds the menus from the settings' strings, dispatches numbered
 * commands to itself, to the front layout window or to the host, and keeps windows_, the list of
 * open layout windows. The order of windows_ gives each window its number (1 for the first), which
 * the Window menu, the display window's lookup and the LayoutDraw source command all share. Layout
 * windows come from New, Open or the restore at start; each owns its layout and is deleted here,
 * at the next event-loop turn when it closes itself, or at exit. Source lines reach it through
 * ExecuteSourceCommand and change what the display window shows. The constructor needs the host's
 * settings tree to exist, because BuildMenus dereferences it unchecked.
 */
#include "app/t_z_control.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "app/t_main_window_geometry.h"
#include "app/t_profile_choice.h"
#include "app/t_user_interface_lock.h"
#include "app/t_z_alerts.h"
#include "app/t_z_control_host.h"
#include "app/t_z_display_window.h"
#include "app/t_z_layout_mdi.h"
#include "base/k_file.h"
#include "base/k_log.h"
#include "base/k_product.h"
#include "base/k_wait_set.h"
#include "config/k_profile.h"
#include "config/k_r_group.h"
#include "config/k_r_int.h"
#include "config/k_r_string.h"
#include "config/k_registry.h"
#include "editor/t_z_layout_window.h"
#include "gui/k_z_file_dialog.h"
#include "gui/k_z_input_dialog.h"
#include "gui/k_z_menu_bar.h"
#include "gui/k_z_message_rules.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_trigger.h"
#include "options/k_z_registry_dialog.h"
#include "options/t_z_options_dialog.h"
#include "ports/k_serial_port_info.h"
#include "sources/t_source_command.h"
#include "sources/t_sources.h"

namespace {

// Copies exactly Length() UTF-16 code units, so the result does not depend on a terminator.
QString ToQt(const KString& text) {
  return QString::fromUtf16(text.Data(), static_cast<qsizetype>(text.Length()));
}

// The folder part of a remembered layout path.
KString FolderOf(const KString& path) {
  // Gives the folder that the open dialog starts in, taken from the last layout path that was
  // used.
  KString folder;
  KFile(path).Directory(folder);
  return folder;
}

}  // namespace

// Precondition: the host's layout context exists, because the pointer is dereferenced without a
// check.
TLayoutContext& TZControl::Layouts() const {
  return *host_.LayoutContext();
}

// Window title, size and maximized state come from the profile; 800 by 600 is the screen size
// assumed only when Qt reports no primary screen.
TZControl::TZControl(TZControlHost& host) : host_(host) {
  setWindowTitle(ToQt(TMainWindowGeometry::Title(host_.ProfileName())));
  QSize screen(800, 600);
  if (QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->geometry().size();
  const TMainWindowGeometry::Placement placement =
      TMainWindowGeometry::Initial(host_.Registry(), screen.width(), screen.height());
  setGeometry(placement.left, placement.top, placement.width, placement.height);
  // Kept for ShowPlaced and for the destructor; a window is not maximized before it is shown.
  startMaximized_ = placement.maximized;

  // Keeps pointers to the registry entries instead of copying their values, so later edits are
  // seen where each one is read; each use checks for null.
  if (KRegistry* settings = host_.Registry()) {
    layoutDrawDelay_ = settings->LookupInt(KString("\\Sources\\LayoutDrawDelay"));
    restoreOpen_ = settings->LookupInt(KString("\\Layout\\RestoreOpen"));
    openLayouts_ = settings->LookupGroup(KString("\\Layout\\Open\\"));
  }
  // Needs host_.Registry() to be non-null; every menu title and entry text is looked up there.
  BuildMenus();
  // The sources' state is read once a second, and only while the window
  // shows it: an idle program stays asleep.
  sourceStatus_ = new QLabel(this);
  statusBar()->addPermanentWidget(sourceStatus_);
  statusTimer_ = new QTimer(this);
  statusTimer_->setInterval(1000);
  // The timer is started in showEvent and stopped in hideEvent, never here.
  QObject::connect(statusTimer_, &QTimer::timeout, this, [this] { RefreshSourceStatus(); });

  // Front-window changes made with the mouse or the keyboard reach OnSubWindowActivated through
  // this signal.
  QObject::connect(MdiArea(), &QMdiArea::subWindowActivated,
                   [this](QMdiSubWindow*) { OnSubWindowActivated(); });
  if (TZDisplayWindow* display = host_.DisplayWindow()) {
    // The display asks for a layout by its 1-based window number; for example, with three windows,
    // 3 gives windows_[2] and 4 or 0 gives null.
    display->SetLayoutWindowLookup([this](int number) -> TDisplayContent* {
      if (number < 1 || number > static_cast<int>(windows_.size())) return nullptr;
      return &windows_[static_cast<size_t>(number - 1)]->Layout();
    });
  }
}

TZControl::~TZControl() {
  // The lookup is removed first, so the display cannot reach windows_ while the windows are being
  // deleted.
  if (TZDisplayWindow* display = host_.DisplayWindow()) display->SetLayoutWindowLookup({});
  // Each window deletes its layout, which leaves the display first.
  const std::vector<TZLayoutMDI*> windows = windows_;
  windows_.clear();
  for (TZLayoutMDI* window : windows) delete window;

  TMainWindowGeometry::Placement now;
  // A window that was never shown but was placed maximized is still saved as maximized.
  now.maximized = isMaximized() || (!isVisible() && startMaximized_);
  // When the window is maximized, its restore size is saved and not the whole screen.
  const QRect normal = now.maximized ? normalGeometry() : geometry();
  now.left = normal.left();
  now.top = normal.top();
  now.width = normal.width();
  now.height = normal.height();
  TMainWindowGeometry::WriteBack(host_.Registry(), now);
}

void TZControl::ShowPlaced() {
  // Applies the maximized flag that the constructor read from the saved placement.
  if (startMaximized_)
    showMaximized();
  else
    show();
}

// Menus.

QMenu* TZControl::AddMenu(const char16_t* group) {
  // A menu's title is \Strings\MenuBar\<group>\Title, for example \Strings\MenuBar\File\Title.
  KString path(u"\\Strings\\MenuBar\\");
  path.Append(group);
  path.Append(u"\\Title");
  return menus_->AddMenu(host_.Registry()->LookupText(path));
}

void TZControl::AddEntry(QMenu* menu, const char16_t* group, const char16_t* key,
                         KCommand command) {
  // An entry's text is \Strings\MenuBar\<group>\<key>, for example \Strings\MenuBar\File\Save.
  KString path(u"\\Strings\\MenuBar\\");
  path.Append(group);
  path.Append(u'\\');
  path.Append(key);
  menus_->AddEntry(menu, host_.Registry()->LookupText(path), CommandId(command));
}

void TZControl::BuildMenus() {
  // The main window is made once the settings tree exists.
  menus_ = std::make_unique<KZMenuBar>(*menuBar(), *host_.Registry());
  menus_->SetCommandHandler([this](int command) { Command(command); });
  menus_->SetUpdateHandler([this] { Command(CommandId(KCommand::kMenuUpdate)); });

  QMenu* file = AddMenu(u"File");
  AddEntry(file, u"File", u"New", KCommand::kNew);
  AddEntry(file, u"File", u"Open", KCommand::kOpen);
  AddEntry(file, u"File", u"CloseWindow", KCommand::kCloseWindow);
  AddEntry(file, u"File", u"Save", KCommand::kSave);
  AddEntry(file, u"File", u"SaveAs", KCommand::kSaveAs);
  menus_->AddSeparator(file);
  AddEntry(file, u"File", u"MemorizeLayouts", KCommand::kMemorizeLayouts);
  AddEntry(file, u"File", u"NewProfile", KCommand::kNewProfile);
  AddEntry(file, u"File", u"Options", KCommand::kOptions);
  menus_->AddSeparator(file);
  AddEntry(file, u"File", u"Exit", KCommand::kExit);
  // The Lock entry exists only when a user-interface lock is configured.
  if (host_.LockState() != TUserInterfaceLock::kNone)
    AddEntry(file, u"File", u"Lock", KCommand::kLock);

  QMenu* edit = AddMenu(u"Edit");
  const char16_t* editKeys[] = {u"Undo",        u"Redo",  u"", u"Cut",       u"Copy",
                                u"Paste",       u"Clear", u"", u"SelectAll", u"SelectNone",
                                u"SelectInvert"};
  // Edit commands get consecutive ids in array order, and separators use none: Undo is kFirstEdit,
  // Redo +1 and Cut +2. So this array has to follow the order of the KCommand values.
  int command = CommandId(KCommand::kFirstEdit);
  for (const char16_t* key : editKeys) {
    if (key[0] == 0)
      menus_->AddSeparator(edit);
    else
      AddEntry(edit, u"Edit", key, static_cast<KCommand>(command++));
  }

  QMenu* layout = AddMenu(u"Layout");
  // Each entry names its command explicitly; an empty key stands for a separator, and its command
  // is never used.
  const struct {
    const char16_t* key;
    KCommand command;
  } layoutEntries[] = {{u"NewTextObj", KCommand::kNewText},
                       {u"NewBitmapObj", KCommand::kNewBitmap},
                       {u"NewVidDspObj", KCommand::kNewVideoDisplay},
                       {u"DeleteObj", KCommand::kDeleteObjects},
                       {u"ObjProperties", KCommand::kEditObjects},
                       {u"", {}},
                       {u"Resize", KCommand::kResize},
                       {u"AlignVer", KCommand::kAlignVertical},
                       {u"AlignHor", KCommand::kAlignHorizontal},
                       {u"MoveBack", KCommand::kMoveToBack},
                       {u"MoveFront", KCommand::kMoveToFront},
                       {u"", {}},
                       {u"Clear", KCommand::kLayoutClear},
                       {u"Properties", KCommand::kLayoutProperties},
                       {u"", {}},
                       {u"Preview", KCommand::kPreview}};
  for (const auto& entry : layoutEntries) {
    if (entry.key[0] == 0)
      menus_->AddSeparator(layout);
    else
      AddEntry(layout, u"Layout", entry.key, entry.command);
  }
  // Preview is shown as a check mark and not as a plain action.
  menus_->Find(CommandId(KCommand::kPreview))->setCheckable(true);

  // The Cascade entry and a separator come first; LayoutWindowsChanged puts the numbered window
  // entries after them.
  windowMenu_ = AddMenu(u"Window");
  AddEntry(windowMenu_, u"Window", u"Cascade", KCommand::kCascade);
  menus_->AddSeparator(windowMenu_);

  QMenu* help = AddMenu(u"Help");
  AddEntry(help, u"Help", u"About", KCommand::kAbout);
  UpdateMenus();
}

void TZControl::UpdateMenus() {
  menus_->Update();
}

bool TZControl::IsLocked() const {
  return host_.LockState() == TUserInterfaceLock::kLocked;
}

// While locked, nothing here is enabled, so only what the front window enables itself stays
// usable.
void TZControl::OnMenuUpdate() {
  if (!IsLocked()) {
    for (KCommand command :
         {KCommand::kLock, KCommand::kNewProfile, KCommand::kAbout, KCommand::kNew, KCommand::kOpen,
          KCommand::kOptions, KCommand::kCascade})
      menus_->Enable(CommandId(command));
    // Memorize is offered only when RestoreOpen is exactly 1, that is, restore at start without
    // recording at exit; with 3 the list is already written at every exit.
    if (restoreOpen_ && restoreOpen_->Value() == 1)
      menus_->Enable(CommandId(KCommand::kMemorizeLayouts));
    if (ActiveLayoutWindow()) menus_->Enable(CommandId(KCommand::kCloseWindow));
    menus_->Enable(CommandId(KCommand::kExit));
    // At most kMaxWindowEntries window entries exist, so only that many are enabled.
    for (int n = 0; n < static_cast<int>(windows_.size()) && n < kMaxWindowEntries; ++n)
      menus_->Enable(CommandId(KCommand::kFirstLayoutWindow) + n);
  }
  // The front window updates its own entries (edit, layout, save) whether or not the program is
  // locked.
  if (TZLayoutMDI* active = ActiveLayoutWindow()) active->Command(CommandId(KCommand::kMenuUpdate));
}

// Rebuilds every numbered window entry from windows_; call it after each change to the list or to
// the front window.
void TZControl::LayoutWindowsChanged() {
  menus_->RemoveEntries(windowMenu_, CommandId(KCommand::kFirstLayoutWindow),
                        CommandId(KCommand::kLastLayoutWindow));
  KRegistry* settings = host_.Registry();
  // The localized name of the Alt key, used only in the shortcut text that is shown.
  const KString alt = settings ? settings->LookupText(KString("\\Strings\\Menu\\Alt")) : KString();
  const TZLayoutMDI* active = ActiveLayoutWindow();
  for (int n = 0; n < static_cast<int>(windows_.size()) && n < kMaxWindowEntries; ++n) {
    TZLayoutMDI* window = windows_[static_cast<size_t>(n)];
    KString label;
    // Only windows 1 to 9 get a mnemonic and an Alt+digit shortcut; for example, the third window
    // titled Scores becomes "&3 Scores" on Alt+3, while the tenth is "10 Scores" with no shortcut.
    if (n < 9) label.Append(u'&');
    label.AppendInt(n + 1);
    label.Append(u' ');
    label.Append(window->Title());
    QKeySequence key;
    KString keyText;
    if (n < 9) {
      key = QKeySequence(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(Qt::Key_1 + n)));
      keyText = alt;
      keyText.Append(u'+');
      keyText.AppendInt(n + 1);
    }
    QAction* action = menus_->AddEntry(windowMenu_, label,
                                       CommandId(KCommand::kFirstLayoutWindow) + n, key, keyText);
    action->setCheckable(true);
    // The check mark follows the front window.
    action->setChecked(window == active);
  }
  UpdateMenus();
}

// Commands.

int TZControl::Command(int command) {
  switch (static_cast<KCommand>(command)) {
    case KCommand::kExitQuery:
      return ExitQuery() ? 1 : 0;
    case KCommand::kTick:
      Tick();
      return 0;
    case KCommand::kMenuUpdate:
      OnMenuUpdate();
      return 1;
    default:
      // The lock refuses every command of the operator's.
      if (IsLocked()) return 0;
      // Falls back to the base class when no branch here handles the command.
      return MenuCommand(command) ? 1 : KZControl::Command(command);
  }
}

bool TZControl::MenuCommand(int command) {
  TZLayoutMDI* active = ActiveLayoutWindow();
  // Window-menu ids map to positions in windows_; an id past the end returns false, so the base
  // class receives it.
  if (CommandIn(command, KCommand::kFirstLayoutWindow, KCommand::kLastLayoutWindow)) {
    const size_t index = static_cast<size_t>(command - CommandId(KCommand::kFirstLayoutWindow));
    if (index >= windows_.size()) return false;
    ActivateLayoutWindow(windows_[index]);
    return true;
  }
  const KCommand id = static_cast<KCommand>(command);
  // Edit, layout, preview and save commands belong to the front layout window and fail when no
  // layout window is in front.
  if (CommandIn(command, KCommand::kFirstEdit, KCommand::kLastEdit) ||
      CommandIn(command, KCommand::kFirstLayout, KCommand::kLastLayout) ||
      id == KCommand::kPreview || id == KCommand::kSave || id == KCommand::kSaveAs) {
    return active != nullptr && active->Command(command) != 0;
  }
  switch (id) {
    case KCommand::kNew:
      return NewLayout();
    case KCommand::kOpen:
      return OpenLayout();
    case KCommand::kCloseWindow:
      return active != nullptr && CloseLayoutWindow(active);
    case KCommand::kExit:
      host_.RequestExit();
      return true;
    case KCommand::kMemorizeLayouts:
      RecordOpenLayouts(false);
      return true;
    // Returns true only when the lock actually took effect.
    case KCommand::kLock:
      host_.SetLockState(TUserInterfaceLock::kLocked);
      UpdateMenus();
      return IsLocked();
    case KCommand::kNewProfile:
      AskNewProfile();
      return true;
    case KCommand::kAbout:
      About();
      return true;
    case KCommand::kOptions:
      Options();
      return true;
    case KCommand::kCascade:
      MdiArea()->cascadeSubWindows();
      return true;
    default:
      return false;
  }
}

// Closing the main window becomes an exit request and is refused here; the window goes away only
// through the host's exit path.
bool TZControl::QueryClose() {
  host_.RequestExit();
  return false;
}

// The open list is recorded before any window is closed, because recording walks windows_.
bool TZControl::ExitQuery() {
  RecordOpenLayouts(true);
  // The first window that refuses ends the query, and every window stays open.
  for (TZLayoutMDI* window : windows_)
    if (window->Command(CommandId(KCommand::kExitQuery)) == 0) return false;
  // Iterates over a copy, because ForgetWindow changes windows_.
  const std::vector<TZLayoutMDI*> windows = windows_;
  for (TZLayoutMDI* window : windows) {
    ForgetWindow(window);
    delete window;
  }
  LayoutWindowsChanged();
  // No help viewer is ever started, so there is none to close.
  return true;
}

// The sources are polled first, so the display and every layout see this tick's values within the
// same tick.
void TZControl::Tick() {
  ++ticks_;
  if (TSources* sources = host_.Sources()) sources->Poll();
  if (TZDisplayWindow* display = host_.DisplayWindow()) {
    display->Command(CommandId(KCommand::kTick));
  }
  TZLayoutMDI* active = ActiveLayoutWindow();
  if (active) active->Command(CommandId(KCommand::kTick));
  // Every layout takes the feed's values; the previews of the windows not in
  // front show them too.
  for (TZLayoutMDI* window : windows_)
    if (window != active) window->Canvas().RefreshPreview();
}

// Layout windows.

TZLayoutMDI* TZControl::ActiveLayoutWindow() const {
  // The current window stays current while the frame itself is inactive.
  // It may be one being destroyed, no longer a layout window: compared as
  // what it is before it is taken for one.
  const QMdiSubWindow* current = MdiArea()->currentSubWindow();
  // Compares pointers before any cast, because the current subwindow may already be half
  // destroyed.
  if (current == nullptr) return nullptr;
  for (TZLayoutMDI* window : windows_)
    if (window == current) return window;
  return nullptr;
}

// Restores a minimized window before activating it. OnSubWindowActivated is also called directly,
// and its lastActivated_ check turns the later call from the signal into a no-op.
void TZControl::ActivateLayoutWindow(TZLayoutMDI* window) {
  if (window == nullptr) return;
  if (window->isMinimized()) window->showNormal();
  MdiArea()->setActiveSubWindow(window);
  window->raise();
  OnSubWindowActivated();
}

// lastActivated_ keeps repeated activations of the same window from rebuilding the Window menu
// each time.
void TZControl::OnSubWindowActivated() {
  TZLayoutMDI* active = ActiveLayoutWindow();
  if (active == nullptr || active == lastActivated_.data()) return;
  lastActivated_ = active;
  active->OnActivated();
  LayoutWindowsChanged();
}

// The fresh layout starts unmodified, and the window takes ownership of it. The window is added to
// windows_ before activation, so ActiveLayoutWindow can find it.
TZLayoutMDI* TZControl::AddLayoutWindow(std::unique_ptr<TLayout> layout) {
  layout->ClearModified();
  auto* window = new TZLayoutMDI(host_, *this, std::move(layout));
  window->SetClosedHandler([this](KZMDIChild& child) {
    auto* closed = static_cast<TZLayoutMDI*>(&child);
    ForgetWindow(closed);
    LayoutWindowsChanged();
    // The window is still inside its close; it goes at the next turn.
    QPointer<TZLayoutMDI> doomed(closed);
    QTimer::singleShot(0, this, [doomed] { delete doomed.data(); });
  });
  windows_.push_back(window);
  MdiArea()->addSubWindow(window);
  window->show();
  ActivateLayoutWindow(window);
  LayoutWindowsChanged();
  return window;
}

// Clearing lastActivated_ makes sure the next activation of a window that was made later is not
// skipped.
void TZControl::ForgetWindow(TZLayoutMDI* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
  if (lastActivated_.data() == window) lastActivated_ = nullptr;
}

bool TZControl::CloseLayoutWindow(TZLayoutMDI* window) {
  // The window's close query can refuse, and then it stays open and listed.
  if (window == nullptr || window->Command(CommandId(KCommand::kCloseQuery)) == 0) return false;
  ForgetWindow(window);
  delete window;
  LayoutWindowsChanged();
  return true;
}

bool TZControl::NewLayout() {
  auto layout = std::make_unique<TLayout>(Layouts());
  // A nonzero code from MakeUntitled is reported, and no window is made.
  if (const int code = layout->MakeUntitled(); code != 0) {
    host_.Alerts().ReportError(code);
    return false;
  }
  AddLayoutWindow(std::move(layout));
  return true;
}

// The chosen path is remembered before loading, so it is kept even when the load fails.
bool TZControl::OpenLayout() {
  TLayoutContext& services = Layouts();
  KZFileDialog::Request request;
  request.mode = KZFileDialog::kOpen;
  request.folder = FolderOf(services.LastUsedPath());
  request.extension = KString(u"tln");
  request.description =
      host_.Text(KString("\\Strings\\FileTypes\\Layout"), KString("Telvane Layout"));
  KString path;
  if (!KZFileDialog::Ask(request, path)) return false;
  services.SetLastUsedPath(path);
  return OpenLayoutFile(path);
}

bool TZControl::OpenLayoutFile(const KString& path, ErrorReport report) {
  for (TZLayoutMDI* window : windows_) {
    // A path that is already open (compared without case) brings that window to the front instead
    // of loading a second copy.
    if (window->Layout().File().Path().EqualsNoCase(path.View())) {
      ActivateLayoutWindow(window);
      return true;
    }
  }
  auto layout = std::make_unique<TLayout>(Layouts());
  KFile file(path);
  if (const int code = layout->Load(file, TLayout::kLoadContent); code != 0) {
    // A restore at start reports through the unattended path, because nobody may be at the screen.
    if (report == kUnattended)
      host_.Alerts().ReportUnattendedError(code, path);
    else
      host_.Alerts().ReportError(code, -1, path);
    return false;
  }
  AddLayoutWindow(std::move(layout));
  return true;
}

// Runs only when bit 1 of RestoreOpen is set. It reads entries "1", "2" and onward up to
// kMaxRestored, and stops at the first missing number or the first load that fails.
void TZControl::RestoreOpenLayouts() {
  if (!restoreOpen_ || !(restoreOpen_->Value() & 1) || !openLayouts_) return;
  TLayoutContext& services = Layouts();
  services.SetRestoring(true);
  for (int n = 1; n <= kMaxRestored; ++n) {
    KString name;
    name.AppendInt(n);
    const KRString* entry = openLayouts_->LookupString(name);
    if (entry == nullptr) break;
    KString path = entry->Value();
    KFile::NormalizeSeparators(path);
    // A profile written by hand (the demo's) may name layouts beside the program.
    if (!path.IsEmpty() && !KFile::IsAbsolutePath(path)) {
      KString full = host_.Home();
      full.Append(u'/');
      full.Append(path);
      path = full;
    }
    // Nobody may be at the screen when the board starts.
    if (!OpenLayoutFile(path, kUnattended)) break;
  }
  services.SetRestoring(false);
}

// At exit it records only when bit 2 of RestoreOpen is set; the Memorize command always records.
// The group is rewritten from 1 in the order of windows_.
void TZControl::RecordOpenLayouts(bool atExit) {
  if (!openLayouts_) return;
  if (atExit && !(restoreOpen_ && (restoreOpen_->Value() & 2))) return;
  openLayouts_->Clear();
  int number = 0;
  for (const TZLayoutMDI* window : windows_) {
    // An untitled layout has no file yet; listing it would make every later
    // start stop its restore there with an error.
    if (window->Layout().IsUntitled()) continue;
    KString511 line;
    line.AppendInt(++number);
    line.Append(u":String=");
    line.Append(window->Layout().File().Path());
    openLayouts_->Apply(line);
  }
}

// Source commands.

TZLayoutMDI* TZControl::FindByTitle(const KString& name) const {
  // The list runs from bottom to top, so walking it backwards makes the frontmost window win when
  // two titles are the same.
  const QList<QMdiSubWindow*> stacked = MdiArea()->subWindowList(QMdiArea::StackingOrder);
  for (auto it = stacked.rbegin(); it != stacked.rend(); ++it) {
    auto* window = static_cast<TZLayoutMDI*>(*it);
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) continue;
    if (window->Title().EqualsNoCase(name.View())) return window;
  }
  return nullptr;
}

// The parse of the last line is cached, so a repeated identical line is not parsed again.
void TZControl::ExecuteSourceCommand(const KString& line) {
  // memcmp: a repeated line can be tens of kilobytes, once per bare LF.
  if (line.Length() != lastLine_.Length() ||
      std::memcmp(line.Data(), lastLine_.Data(),
                  sizeof(char16_t) * static_cast<size_t>(line.Length())) != 0) {
    lastLine_ = line;
    lastCommand_ = TSourceCommand(line.View());
  }
  const TSourceCommand& command = lastCommand_;
  // Anything but a valid LayoutDraw or Trigger is ignored without a word.
  if (command.GetKind() == TSourceCommand::kLayoutDraw) LayoutDraw(command);
  if (command.GetKind() == TSourceCommand::kTrigger) Trigger(command);
  // The hook sees every recognized command after it has been applied.
  if (command.GetKind() != TSourceCommand::kNone && sourceCommandHook_) sourceCommandHook_(command);
}

// The target is found by name first, then by 1-based window number within both windows_ and
// kMaxWindowEntries, and otherwise the layout already shown is used. For example, Window=2 with
// three windows gives windows_[1].
void TZControl::LayoutDraw(const TSourceCommand& command) {
  TZDisplayWindow* displayWindow = host_.DisplayWindow();
  if (displayWindow == nullptr) return;
  TDisplay& display = displayWindow->Display();
  TZLayoutMDI* target = command.HasName() ? FindByTitle(command.Name()) : nullptr;
  if (target == nullptr && command.HasWindow() && command.Window() >= 1 &&
      command.Window() <= static_cast<int>(windows_.size()) &&
      command.Window() <= kMaxWindowEntries) {
    target = windows_[static_cast<size_t>(command.Window() - 1)];
  }
  TDisplayContent* shown = display.Layout();
  TDisplayContent* layout = target ? &target->Layout() : shown;
  if (layout == nullptr) return;
  const int delayMs =
      command.HasDelay() ? command.Delay() : (layoutDrawDelay_ ? layoutDrawDelay_->Value() : 2000);
  // With the clear-if-hidden mode, values are cleared only when the layout is not already on the
  // display.
  if (command.ClearMode() == TSourceCommand::kClearAlways ||
      (command.ClearMode() == TSourceCommand::kClearIfHidden && layout != shown)) {
    layout->ClearObjectValues();
  }
  display.SetLayout(layout, delayMs);
  if (target != nullptr) {
    // A console's bare LFs can repeat this thousands of times a second.
    KString note(u"LayoutDraw: ");
    note.Append(target->Title());
    // The suppressed count is read before Allow is asked, and the log line reports it.
    const int64_t repeats = logThrottle_.Suppressed(note);
    if (!logThrottle_.Allow(note, KWaitSet::NowMs())) return;
    if (repeats > 0) {
      note.Append(u" (");
      note.AppendInt(repeats);
      note.Append(u" repeats not logged)");
    }
    KLog::Log(note, KLog::kMessage);
  }
}

// The status line is refreshed in every case. A non-empty trigger name is fired on the shown
// layout: On when the source goes stale, Off when it recovers.
void TZControl::SourceStale(const KString& trigger, bool stale) {
  RefreshSourceStatus();
  TZDisplayWindow* displayWindow = host_.DisplayWindow();
  if (displayWindow == nullptr || trigger.IsEmpty()) return;
  if (auto* layout = dynamic_cast<TLayout*>(displayWindow->Display().Layout()))
    layout->OnTrigger(TTrigger(trigger, stale ? TTrigger::kOn : TTrigger::kOff));
}

// Status line.

void TZControl::ShowStatusMessage(const KString& text) {
  // Long enough to be read by someone who looks up after a while.
  statusBar()->showMessage(ToQt(text), 60000);
}

QString TZControl::StatusMessage() const {
  return statusBar()->currentMessage();
}

QString TZControl::SourceStatusText() const {
  return sourceStatus_->text();
}

bool TZControl::SourceStatusRefreshing() const {
  return statusTimer_->isActive();
}

// Each source gives "name: status". The age is added in whole seconds (for example, 2500 ms shows
// as "2 s"); when no packet has come yet and the source is running, the no-packet text is added.
// Stale and bad-checksum counts follow, and sources are separated by three spaces.
void TZControl::RefreshSourceStatus() {
  const TSources* sources = host_.Sources();
  if (sources == nullptr) return;
  const KString stale = host_.Text(KString("\\Strings\\Options\\Source\\Stale"), KString("stale"));
  const KString badChecksums =
      host_.Text(KString("\\Strings\\Options\\Source\\BadChecksums"), KString("bad checksums"));
  const KString none =
      host_.Text(KString("\\Strings\\Options\\Source\\NoPacket"), KString("no packet yet"));
  QStringList parts;
  for (const TSources::SourceState& state : sources->States()) {
    QString part = ToQt(state.name) + QStringLiteral(": ") + ToQt(state.status);
    if (state.ageMs >= 0)
      part += QStringLiteral(", %1 s").arg(state.ageMs / 1000);
    else if (state.running)
      part += QStringLiteral(", ") + ToQt(none);
    if (state.stale) part += QStringLiteral(", ") + ToQt(stale);
    if (state.badChecksums > 0)
      part += QStringLiteral(", %1 ").arg(state.badChecksums) + ToQt(badChecksums);
    parts.push_back(part);
  }
  const QString text = parts.join(QStringLiteral("   "));
  // The label is set only when its text changes.
  if (sourceStatus_->text() != text) sourceStatus_->setText(text);
}

void TZControl::showEvent(QShowEvent* event) {
  KZControl::showEvent(event);
  // Refreshes at once so the status is current when the window appears, not one second later.
  RefreshSourceStatus();
  statusTimer_->start();
}

void TZControl::hideEvent(QHideEvent* event) {
  // A hidden window stops the polling.
  statusTimer_->stop();
  KZControl::hideEvent(event);
}

void TZControl::Trigger(const TSourceCommand& command) {
  TZDisplayWindow* displayWindow = host_.DisplayWindow();
  if (displayWindow == nullptr) return;
  auto* layout = dynamic_cast<TLayout*>(displayWindow->Display().Layout());
  // Needs a shown layout of type TLayout and a non-empty name; otherwise the command does nothing.
  if (layout == nullptr || !command.HasName() || command.Name().IsEmpty()) return;
  // The action defaults to On; only explicit Off or Toggle change it.
  int32_t action = TTrigger::kOn;
  if (command.TriggerAction() == TSourceCommand::kActionOff) action = TTrigger::kOff;
  if (command.TriggerAction() == TSourceCommand::kActionToggle) action = TTrigger::kToggle;
  layout->OnTrigger(TTrigger(command.Name(), action));
}

// Dialogs.

void TZControl::About() {
  // Every label is looked up in the settings, with the given built-in text used when the entry is
  // missing.
  KString text = host_.Text(KString("\\Strings\\About\\Version"), KString("Version:"));
  text.Append(u"  ");
  text.AppendUtf8(KProduct::kVersion);
  text.Append(u"\\n");
  text.Append(host_.Text(KString("\\Strings\\About\\Released"), KString("Released:")));
  text.Append(u"  ");
  text.AppendUtf8(KProduct::kReleaseDate);
  text.Append(u"\\nQuorvel\\nLive results display for sports venues");
  host_.Alerts().ShowMessageWindow(
      host_.Text(KString("\\Strings\\About\\Title"), KString("About Telvane")), text,
      KZMessageRules::kOk, KZMessageRules::kOk, KZMessageRules::kInformation);
}

void TZControl::Options() {
  const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
  // Holding Ctrl and Shift while choosing Options opens the raw settings editor instead of the
  // options dialog.
  if ((menus_->TriggerModifiers() & both) == both)
    OtherSettings();
  else
    OptionsDialog();
}

// The dialog gets the settings, the sources, the monitors and the serial ports, plus callbacks
// into the host. The standard profile is the program's path with the extension cfg, split into its
// folder and its name.
void TZControl::OptionsDialog() {
  KRegistry* settings = host_.Registry();
  if (settings == nullptr) return;
  TOptionsContext context;
  context.root = settings;
  context.sources = host_.Sources();
  context.monitors = host_.Monitors();
  for (KSerialPortInfo* port : KSerialPortInfo::Ports().Items<KSerialPortInfo>())
    context.serialPorts.push_back({port->Number(), port->Label()});
  KFile standard(host_.ProgramFile().Path());
  standard.SetExtension(KString("cfg"));
  standard.Directory(context.profileFolder);
  standard.Name(context.standardProfile);
  context.readProfile = [] {
    KString63 name;
    TProfileChoice(TProfileChoice::DefaultPath()).Read(name);
    return KString(name);
  };
  context.writeProfile = [](const KString& name) {
    return TProfileChoice(TProfileChoice::DefaultPath()).Write(name);
  };
  context.placeDisplay = [this] {
    if (TZDisplayWindow* display = host_.DisplayWindow()) display->UpdatePlacement();
  };
  context.redrawDisplay = [this] {
    if (TZDisplayWindow* display = host_.DisplayWindow()) display->Display().Redraw();
  };
  // A change to the ports asks the host for an extra idle pass.
  context.portsChanged = [this] { host_.RequestPass(); };
  TZOptionsDialog dialog(std::move(context), TZOptionsDialog::kGeneral, this);
  dialog.exec();
  // Source settings may have changed, so the status line is rebuilt.
  RefreshSourceStatus();
}

void TZControl::OtherSettings() {
  KRegistry* settings = host_.Registry();
  if (settings == nullptr) return;
  // The dialog's change callback asks the host for an idle pass.
  KZRegistryDialog dialog(*settings, this, [this] { host_.RequestPass(); });
  dialog.exec();
}

void TZControl::AskNewProfile() {
  KZInputDialog::Request request;
  request.title =
      host_.Text(KString("\\Strings\\Profile\\NewProfile\\Title"), KString("Create Profile"));
  request.label = host_.Text(KString("\\Strings\\Profile\\NewProfile\\Name"), KString("Name:"));
  // Profile names are limited to 31 characters.
  request.maxLength = 31;
  request.okLabel = host_.Text(KString("\\Strings\\Dialog\\Ok"), KString("Ok"));
  request.cancelLabel = host_.Text(KString("\\Strings\\Dialog\\Cancel"), KString("Cancel"));
  KString name;
  if (KZInputDialog::Ask(request, name)) CreateProfile(name);
}

bool TZControl::CreateProfile(const KString& name) {
  // The new profile is made from the program's path with the extension cfg; a failure only beeps.
  KFile standard(host_.ProgramFile().Path());
  standard.SetExtension(KString("cfg"));
  if (KProfile::Create(standard.Path(), name)) return true;
  QApplication::beep();
  return false;
}
