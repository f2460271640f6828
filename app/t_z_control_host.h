#pragma once

#include "base/k_string.h"

class K3DFonts;
class TLayoutContext;
class KFile;
class KMonitorList;
class KRegistry;
class QWidget;
class TSources;
class TZAlerts;
class TZDisplayWindow;

// What the main window and its layout windows need of the program that
// runs them. The process-wide objects are null outside their lifetime.
class TZControlHost {
 public:
  TZControlHost() = default;
  TZControlHost(const TZControlHost&) = delete;
  TZControlHost& operator=(const TZControlHost&) = delete;
  virtual ~TZControlHost() = default;

  virtual KRegistry* Registry() const = 0;
  virtual TSources* Sources() const = 0;
  virtual K3DFonts* Fonts() const = 0;
  // What the run's layouts share; made before the main window.
  virtual TLayoutContext* LayoutContext() const = 0;
  virtual TZDisplayWindow* DisplayWindow() const = 0;
  virtual const KMonitorList* Monitors() const = 0;
  virtual const KString& Home() const = 0;
  // The program's file in the home; the standard profile sits beside it.
  virtual const KFile& ProgramFile() const = 0;
  virtual const KString63& ProfileName() const = 0;

  virtual TZAlerts& Alerts() = 0;
  // A settings text, or the built-in one while the tree lacks it.
  virtual KString Text(const KString& path, const KString& builtIn) const = 0;

  // The user-interface lock: 0 none configured, 1 open, 2 locked.
  virtual int LockState() const = 0;
  virtual void SetLockState(int state) = 0;
  virtual void SetWaitPointer(bool on) = 0;
  // Exclusive pointer input for `window`, or with null its release.
  virtual void CapturePointer(QWidget* window, int mode) = 0;

  // The operator asks to end the program; the exit query decides.
  virtual void RequestExit() = 0;
  // Another pass of the main loop soon (a port was changed).
  virtual void RequestPass() = 0;
};
