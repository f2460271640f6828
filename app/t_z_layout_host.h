#pragma once

#include "base/k_string.h"
#include "layout/t_display_host.h"

// The program's service to its layouts: the display window's pipeline, and
// the save dialog and wait pointer of the GUI.
class TZLayoutHost : public TDisplayHost {
 public:
  // `layoutDescription` names layout files in the save dialog.
  explicit TZLayoutHost(KString layoutDescription);

  bool ChooseSavePath(KString& path) override;
  void ShowWaitCursor(bool on) override;

 private:
  KString layoutDescription_;
};
