#pragma once

#include <functional>
#include <memory>

#include "base/k_string.h"

class KCommandServer;
class QSocketNotifier;
class QTimer;

// The external commands of the command socket: it listens, keeps one
// command waiting for the next idle pass, and turns it into the program's
// action there. Only "OpenLayout,path" is understood.
class TCommandServerAdapter {
 public:
  TCommandServerAdapter();
  ~TCommandServerAdapter();
  TCommandServerAdapter(const TCommandServerAdapter&) = delete;
  TCommandServerAdapter& operator=(const TCommandServerAdapter&) = delete;

  // Listens in `runtimeFolder`; false with the reason in `error`.
  // `home` tells a client which copy answered when several homes are in use.
  bool Listen(const KString& runtimeFolder, const KString& home, std::string& error);

  // The command waiting for the next idle pass; empty when none.
  const KString511& PendingCommand() const { return pending_; }
  // Carries out the waiting command: `openLayout` gets the path of an
  // "OpenLayout" command; anything else is logged as not understood.
  void RunPending(const std::function<void(const KString& path)>& openLayout);

  // The path of an "OpenLayout,path" command (the path may be quoted and
  // then hold commas); false for any other command.
  static bool ParseOpenLayout(const KString& command, KString& path);

 private:
  void Poll();

  std::unique_ptr<KCommandServer> server_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QTimer> poller_;
  KString511 pending_;
};
