/*
 * Answers the HTTP output's questions from the application's current objects: source states, each
 * source's definitions, the title of the layout shown on the display, and remote commands. Any of
 * sources, control or display may be absent; lookups then return empty results. Execute answers
 * kBusy until the main window exists, while a dialog runs a nested loop, or while a socket command
 * waits. It then opens layouts itself and hands every other line to RunSourceCommand.
 */
#include "app/t_http_host.h"

#include "app/t_command_server_adapter.h"
#include "app/t_z_application.h"
#include "app/t_z_control.h"
#include "app/t_z_display_window.h"
#include "app/t_z_layout_mdi.h"
#include "layout/t_layout.h"
#include "sources/t_fields.h"
#include "sources/t_source_command.h"
#include "sources/t_sources.h"

namespace {

TExecuteResult Done(std::string text) {
  return {TExecuteResult::Outcome::kDone, std::move(text)};
}
TExecuteResult Error(std::string text) {
  return {TExecuteResult::Outcome::kError, std::move(text)};
}

}  // namespace

std::vector<TSources::SourceState> THttpHost::SourceStates() const {
  const TSources* sources = application_.Sources();
  // Before the sources exist, the list is empty.
  return sources ? sources->States() : std::vector<TSources::SourceState>{};
}

void THttpHost::VisitDefinitions(const DefinitionVisitor& visit) const {
  const TSources* sources = application_.Sources();
  if (sources == nullptr) return;
  for (int i = 0; i < sources->Count(); ++i) {
    const TSource* source = sources->At(i);
    const KString name = source->SourceName();
    // The visitor is called once per definition, each time with the name of its source.
    for (int d = 0; d < source->Definitions().Count(); ++d)
      visit(name, *source->Definitions().At(d));
  }
}

KString THttpHost::LayoutName() const {
  TZDisplayWindow* display = application_.DisplayWindow();
  TZControl* control = application_.Control();
  if (display == nullptr || control == nullptr || display->Display().Layout() == nullptr)
    return KString();
  for (const TZLayoutMDI* window : control->LayoutWindows()) {
    // The window is found by comparing layout addresses, not titles, so two windows with the same
    // title cannot be confused.
    if (static_cast<const TDisplayContent*>(&window->Layout()) == display->Display().Layout())
      return window->Title();
  }
  return KString();
}

TExecuteResult THttpHost::Execute(const KString& command) {
  TZControl* control = application_.Control();
  if (control == nullptr) return {TExecuteResult::Outcome::kBusy, "the program is starting"};
  // The same rule as the command socket: nothing runs under an open dialog.
  if (TZApplication::InNestedLoop()) return {TExecuteResult::Outcome::kBusy, "a dialog is open"};
  // A socket command still waiting has priority; this command is refused rather than queued.
  if (!application_.PendingCommand().IsEmpty())
    return {TExecuteResult::Outcome::kBusy, "another command is waiting"};
  KString path;
  if (TCommandServerAdapter::ParseOpenLayout(command, path)) {
    if (control->OpenLayoutFile(path, TZControl::kUnattended))
      return Done("opened " + path.ToUtf8());
    // The reason went to the status line, as for the command socket.
    return Error(control->StatusMessage().toStdString());
  }
  // Any line that is not OpenLayout is tried as a source command.
  return RunSourceCommand(command);
}

TExecuteResult THttpHost::RunSourceCommand(const KString& line) {
  // Execute has already checked that the control exists before calling this.
  TZControl& control = *application_.Control();
  const TSourceCommand command(line.View());
  if (command.GetKind() == TSourceCommand::kNone)
    return Error("not a command: OpenLayout,<path>, Command=LayoutDraw;... or Command=Trigger;...");
  TZDisplayWindow* display = application_.DisplayWindow();
  if (command.GetKind() == TSourceCommand::kLayoutDraw) {
    const std::vector<TZLayoutMDI*>& windows = control.LayoutWindows();
    const TZLayoutMDI* target = nullptr;
    // Titles are compared with case ignored; when several match, the last one in the list wins.
    for (const TZLayoutMDI* window : windows) {
      if (command.HasName() && window->Title().EqualsNoCase(command.Name().View())) target = window;
    }
    // Window numbers start at 1: Window=2 picks windows[1]. A number out of range leaves the
    // target empty.
    if (target == nullptr && command.HasWindow() && command.Window() >= 1 &&
        command.Window() <= static_cast<int>(windows.size())) {
      target = windows[static_cast<size_t>(command.Window() - 1)];
    }
    // A draw that names or numbers a window that is not found is an error, not a draw on the
    // display.
    if (target == nullptr && (command.HasName() || command.HasWindow()))
      return Error("no layout window named " + command.Name().ToUtf8());
    // With neither name nor number, the draw goes to the displayed layout, so one must be shown.
    if (target == nullptr && (display == nullptr || display->Display().Layout() == nullptr))
      return Error("no layout on display");
    // The whole line goes to the control; the target found here is used only in the reply text.
    control.ExecuteSourceCommand(line);
    return Done("layout " + (target ? target->Title() : LayoutName()).ToUtf8());
  }
  if (display == nullptr || display->Display().Layout() == nullptr)
    return Error("no layout on display");
  control.ExecuteSourceCommand(line);
  // Only triggers reach the sink; layout draws do not.
  if (sink_) sink_(line);
  return Done("trigger " + command.Name().ToUtf8());
}
