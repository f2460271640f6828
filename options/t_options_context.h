#pragma once

#include <functional>
#include <vector>

#include "base/k_string.h"
#include "options/t_z_port_control.h"

class KMonitorList;
class KRegistry;
class TSources;

// What the options dialogs work on, handed in by the main window.
struct TOptionsContext {
  KRegistry* root = nullptr;
  // Null: the Sources tab stays disabled.
  TSources* sources = nullptr;
  // Null: only Other is offered.
  const KMonitorList* monitors = nullptr;
  std::vector<TZPortControl::SerialPort> serialPorts;
  // The folder of the profiles and the program's own settings file there
  // ("telvane.cfg"), which is the standard profile and not listed.
  KString profileFolder;
  KString standardProfile;
  // The profile chosen for the next start; empty for the standard one.
  std::function<KString()> readProfile;
  std::function<bool(const KString& name)> writeProfile;
  // The display window takes its new place, and draws itself again.
  std::function<void()> placeDisplay;
  std::function<void()> redrawDisplay;
  // A source or the debug port was changed: its port may be a new one for
  // the program's loop to watch.
  std::function<void()> portsChanged;
  // Whether the system has a multi-byte code page for "Native".
  bool multiByteCodePage = true;
};
