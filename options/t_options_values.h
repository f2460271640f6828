#pragma once

#include "base/k_rect.h"
#include "base/k_string.h"

class KMonitorList;
class KRGroup;

// The values of the General and Display tabs, read from the settings and
// stored back in the order OK applies them, without any window.
struct TOptionsValues {
  // Radio rows of "Restore Layouts:": Off, Memorized, Left open.
  enum RestoreChoice : int { kRestoreOff = 0, kRestoreMemorized, kRestoreLeftOpen };
  static constexpr int kOther = -1;

  int restoreChoice = kRestoreLeftOpen;
  int monitor = 0;  // from 0, or kOther
  int left = 0, top = 0, width = 640, height = 480;
  bool alwaysOnTop = false;
  int rotate = 0;
  int logoCorner = 2;
  int drawText = 1;
  int scroll = 0;

  // Which groups of controls the operator changed.
  struct Changes {
    bool location = false;  // the list or any of the five location fields
    bool rotate = false;
    bool logoCorner = false;
    bool drawText = false;
    bool scroll = false;
  };
  // What the display window must do after the values were stored.
  struct Effects {
    bool place = false;
    bool redraw = false;
  };

  static TOptionsValues Read(KRGroup& root);

  // \Layout\RestoreOpen holds bits: 1 reopens at start, 2 records at exit.
  // "Left open" needs both, so it is stored as 3; a value with only the
  // recording bit still shows as "Left open".
  static int RestoreChoiceOf(int setting);
  static int RestoreSettingOf(int choice);

  // The location fields a monitor shows: its rectangle, never on top.
  // False for Other or a monitor that is not there.
  static bool MonitorRect(const KMonitorList& monitors, int monitor, KRect& rect);

  // Step 1 of OK.
  void StoreGeneral(KRGroup& root) const;
  // Steps 4 and 5 of OK: only what was changed.
  Effects StoreDisplay(KRGroup& root, const Changes& changes) const;
};

// The values of one source subgroup that the Sources tab edits.
struct TSourceFields {
  KString name;
  KString script;
  int charMode = 0;
  KString serialPort;

  static TSourceFields Read(KRGroup& subgroup);
  // Through each setting's change path, so a running source reacts at once;
  // the port only when `portChanged`. A missing setting is created.
  void Store(KRGroup& subgroup, bool portChanged) const;
};
