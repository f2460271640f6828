#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "base/k_command.h"
#include "base/k_log_throttle.h"
#include "base/k_string.h"
#include "editor/t_layout_clipboard.h"
#include "gui/k_z_control.h"
#include "sources/t_source_command.h"

class KRGroup;
class KRInt;
class QLabel;
class KZMenuBar;
class QMenu;
class TLayout;
class TSourceCommand;
class TLayoutContext;
class TZControlHost;
class TZLayoutMDI;
class QTimer;
class QString;

// The operator's main window: the multiple-document frame that holds one
// layout window per open layout, carries the menu bar, passes the tick to
// the sources, the display and the current layout window, remembers which
// layouts to reopen, and carries out the command lines sources receive.
class TZControl : public KZControl {
 public:
  static constexpr int kMaxWindowEntries =
      CommandId(KCommand::kLastLayoutWindow) - CommandId(KCommand::kFirstLayoutWindow) + 1;
  static constexpr int kMaxRestored = 100;

  explicit TZControl(TZControlHost& host);
  // Closes the layout windows without asking and writes the geometry back.
  ~TZControl() override;

  // Shows the window where the settings place it.
  void ShowPlaced();
  // Reopens the layouts recorded under \Layout\Open\ when
  // \Layout\RestoreOpen asks for it; stops at the first that fails.
  void RestoreOpenLayouts();

  int Command(int command) override;
  // A close from the window manager is the operator's request to end the
  // program; the application closes the window once the exit query agrees.
  bool QueryClose() override;

  long long TickCount() const { return ticks_; }
  KZMenuBar& Menus() { return *menus_; }
  // Disables every entry and lets each owner enable its own, as happens
  // before a menu opens or a shortcut is matched.
  void UpdateMenus();

  // File|New: an empty untitled layout in a new window.
  bool NewLayout();
  // Who hears of an error: the operator in an alert, or (for what nobody at
  // the screen asked for) the log and the status line.
  enum ErrorReport : int { kAlert, kUnattended };
  // File|Open with a chosen path; an open window of the same file (the path
  // compared ignoring case) comes to the front instead.
  bool OpenLayoutFile(const KString& path, ErrorReport report = kAlert);
  // File|Open with the dialog, starting in the last layout folder.
  bool OpenLayout();
  // Rewrites \Layout\Open\ from the open windows; at exit only when
  // \Layout\RestoreOpen is "Left open".
  void RecordOpenLayouts(bool atExit);
  // File|Create profile with the name entered; beeps when the copy fails.
  bool CreateProfile(const KString& name);

  // The objects cut or copied in any layout window, for pasting in any.
  TLayoutClipboard& Clipboard() { return clipboard_; }

  // The layout windows in Window-menu order (the order they were opened).
  const std::vector<TZLayoutMDI*>& LayoutWindows() const { return windows_; }
  TZLayoutMDI* ActiveLayoutWindow() const;
  void ActivateLayoutWindow(TZLayoutMDI* window);
  // Asks the window (close query) and closes it when it agrees.
  bool CloseLayoutWindow(TZLayoutMDI* window);
  // A window was opened, closed, renamed or activated: the Window menu follows.
  void LayoutWindowsChanged();

  // Told of every LayoutDraw or Trigger carried out (tests, diagnostics).
  using SourceCommandHook = std::function<void(const TSourceCommand&)>;
  void SetSourceCommandHook(SourceCommandHook hook) { sourceCommandHook_ = std::move(hook); }

  // A complete line a source received between its packets.
  void ExecuteSourceCommand(const KString& line);
  // A source's feed went stale or came back: its trigger in the layout on
  // display follows.
  void SourceStale(const KString& trigger, bool stale);

  // The status line: a message (an error nobody was asked about) and each
  // source's status with the age of its last packet.
  void ShowStatusMessage(const KString& text);
  QString StatusMessage() const;
  QString SourceStatusText() const;
  // Brings the sources' part up to date; done once a second while shown.
  void RefreshSourceStatus();
  bool SourceStatusRefreshing() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildMenus();
  // The pull-down and entry texts of \Strings\MenuBar\<group>\.
  QMenu* AddMenu(const char16_t* group);
  void AddEntry(QMenu* menu, const char16_t* group, const char16_t* key, KCommand command);
  void OnMenuUpdate();
  void OnSubWindowActivated();
  bool MenuCommand(int command);
  bool ExitQuery();
  void Tick();
  bool IsLocked() const;
  TZLayoutMDI* AddLayoutWindow(std::unique_ptr<TLayout> layout);
  void ForgetWindow(TZLayoutMDI* window);
  // The first window, in the frame's child order (front first), titled `name`.
  TZLayoutMDI* FindByTitle(const KString& name) const;
  void LayoutDraw(const TSourceCommand& command);
  void Trigger(const TSourceCommand& command);
  void About();
  // File|Options; with Ctrl and Shift held, Other Settings.
  void Options();
  void OptionsDialog();
  void OtherSettings();
  void AskNewProfile();

  // The context the layouts of the run share; the application makes it
  // before the main window.
  TLayoutContext& Layouts() const;

  TZControlHost& host_;
  KRInt* layoutDrawDelay_ = nullptr;
  KRInt* restoreOpen_ = nullptr;
  KRGroup* openLayouts_ = nullptr;
  std::unique_ptr<KZMenuBar> menus_;
  QMenu* windowMenu_ = nullptr;
  std::vector<TZLayoutMDI*> windows_;
  TLayoutClipboard clipboard_;
  // The window whose activation was last acted on: the frame regaining the
  // focus re-activates it, which must not switch the display back.
  QPointer<TZLayoutMDI> lastActivated_;
  bool startMaximized_ = true;
  long long ticks_ = 0;
  // A bare LF repeats the last line: it is parsed once, and its log line
  // written at most once a second.
  KString lastLine_;
  TSourceCommand lastCommand_;
  KLogThrottle logThrottle_;
  SourceCommandHook sourceCommandHook_;
  QLabel* sourceStatus_ = nullptr;
  QTimer* statusTimer_ = nullptr;
};
