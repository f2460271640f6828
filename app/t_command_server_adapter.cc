/*
 * Ties KCommandServer to the Qt event loop and keeps at most one received command until RunPending
 * carries it out. Listen must run first: it makes the server and, on success, a read notifier on
 * the server's socket and a 5 ms timer, both of which call Poll. The server's callback accepts a
 * command only while pending_ is empty, so later commands are refused until the waiting one has
 * been run.
 */
#include "app/t_command_server_adapter.h"

#include <QSocketNotifier>
#include <QTimer>
#include <string>

#include "base/k_log.h"
#include "ports/k_command_server.h"
#include "sources/t_source_command.h"

TCommandServerAdapter::TCommandServerAdapter() = default;
TCommandServerAdapter::~TCommandServerAdapter() = default;

bool TCommandServerAdapter::Listen(const KString& runtimeFolder, const KString& home,
                                   std::string& error) {
  server_ = std::make_unique<KCommandServer>();
  server_->SetHome(home.ToUtf8());
  const bool listening = server_->Listen(
      runtimeFolder.ToUtf8(),
      [this](const std::string& command) {
        // Returning false refuses the command because one is already waiting.
        if (!pending_.IsEmpty()) return false;
        pending_.Clear();
        pending_.AppendUtf8(command);
        return true;
      },
      error);
  if (!listening) {
    // On failure no notifier or timer is made, so Poll is never connected to a null server.
    server_.reset();
    return false;
  }
  // The loop sleeps between passes; a client wakes it. While clients are
  // still sending, a short timer keeps reading them.
  poller_ = std::make_unique<QTimer>();
  poller_->setInterval(5);
  QObject::connect(poller_.get(), &QTimer::timeout, [this] { Poll(); });
  notifier_ = std::make_unique<QSocketNotifier>(server_->Fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Poll(); });
  return true;
}

void TCommandServerAdapter::Poll() {
  server_->Poll();
  // The timer runs only while clients are connected. Once none remain, the notifier alone wakes
  // the next Poll.
  if (server_->ClientFds().empty()) {
    poller_->stop();
  } else if (!poller_->isActive()) {
    poller_->start();
  }
}

bool TCommandServerAdapter::ParseOpenLayout(const KString& command, KString& path) {
  const int comma = command.Find(u',');
  // Only the exact word before the first comma is checked. "OpenLayout," with nothing after it
  // yields an empty path and false.
  if (comma < 0 || command.Left(comma) != KString("OpenLayout")) return false;
  path = TSourceCommand::FirstField(command.View().substr(static_cast<size_t>(comma) + 1));
  return !path.IsEmpty();
}

void TCommandServerAdapter::RunPending(const std::function<void(const KString& path)>& openLayout) {
  if (pending_.IsEmpty()) return;
  // The command is copied and the slot cleared before the callback runs, so a command arriving
  // while the layout opens can become the next pending one.
  const KString command = pending_;
  pending_.Clear();
  KString path;
  if (!ParseOpenLayout(command, path)) {
    KString line(u"External command not understood: ");
    line.Append(command);
    KLog::Log(line, KLog::kMessage);
    return;
  }
  openLayout(path);
}
