/*
 * Opens one port for the command-line tool and tracks whether a stop signal has arrived.
 * CliWatchStopSignals installs handlers that only set stopRequested, and CliStopRequested lets a
 * polling loop read that flag. The CliPort constructor layers device aliases over the default
 * settings, enumerates serial ports, starts networking, builds the debug menu and only then makes
 * a stream from the spec. The destructor closes the stream and undoes the serial and network setup
 * in reverse order.
 */
#include "tools/telvane-cli/cli_port.h"

#include <csignal>
#include <iostream>

#include <nlohmann/json.hpp>

#include "base/k_stream_menu.h"
#include "config/k_default_settings.h"
#include "ports/k_port_menus.h"
#include "ports/k_port_settings.h"
#include "ports/k_serial_port_info.h"
#include "ports/k_socket.h"
#include "ports/k_tcp_socket.h"

namespace {

// Volatile sig_atomic_t, so the handler's write is seen by the polling loop; the shown code only
// ever sets it to 1.
volatile std::sig_atomic_t stopRequested = 0;

void OnStopSignal(int /*signal*/) {
  stopRequested = 1;
}

}  // namespace

bool CliStopRequested() {
  return stopRequested != 0;
}

void CliWatchStopSignals() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  // With SIGPIPE ignored, a write to a closed pipe or socket fails as an error instead of ending
  // the process.
  std::signal(SIGPIPE, SIG_IGN);
}

CliPort::CliPort(const std::string& spec, const std::vector<std::string>& devices)
    : settings_(KDefaultSettings::Table()) {
  // Each "NAME=PATH" splits at its first '=', so "gps=/dev/ttyS1" becomes
  // SerialPort\Devices\gps:String=/dev/ttyS1; an entry with no '=' is skipped.
  for (const std::string& device : devices) {
    const size_t equals = device.find('=');
    if (equals == std::string::npos) continue;
    const std::string line =
        "SerialPort\\Devices\\" + device.substr(0, equals) + ":String=" + device.substr(equals + 1);
    settings_.Apply(KString(line));
  }
  // Runs after the aliases are applied, so it is handed settings that already hold them.
  KSerialPortInfo::EnumerateAtStartUp(&settings_, false);
  KSocket::StartNetwork();
  KPortMenus::BuildDebugMenu(menu_, KPortSettings::FromSettings(settings_));
  const KString text(spec);
  // A spec of kind 0 is not recognised, and stream_ is left unset.
  if (KStreamMenu::KindOf(text) == 0) return;
  stream_ = menu_.Make(text, nullptr);
  // A replayed feed keeps its timing only when small writes leave at once.
  if (auto* tcp = dynamic_cast<KTCPSocket*>(stream_.get())) tcp->SetNoDelay(true);
  // valid_ holds only when the stream takes this kind and also accepts the full spec.
  valid_ = stream_->Accepts(KStreamMenu::KindOf(text)) && stream_->SetSpec(text);
  // Port 0 is one the system chooses: whoever connects needs to hear which.
  if (const uint16_t chosen = valid_ ? KTCPSocket::ChosenPort(stream_.get(), text) : 0) {
    // Prints one JSON line such as {"type":"listening","port":49152}, and endl flushes it so a
    // reader on a pipe sees it at once.
    std::cout << nlohmann::json{{"type", "listening"}, {"port", chosen}}.dump() << std::endl;
  }
}

CliPort::~CliPort() {
  if (stream_) stream_->Close();
  stream_.reset();
  KSerialPortInfo::Clear();
  KSocket::StopNetwork();
}
