/*
 * Moves the General and Display options, and each source's fields, between the settings tree and
 * plain structs. Reading applies defaults and forces out-of-range values back into range. Storing
 * sets an existing node through its own setter, so its change handling runs; a missing node is
 * created by applying a "path:Type=value" line to the group. StoreDisplay writes only the groups
 * flagged in Changes and reports whether the display window must move or redraw.
 */
#include "options/t_options_values.h"

#include "config/k_r_group.h"
#include "config/k_r_int.h"
#include "config/k_r_string.h"
#include "render/t_display_placement.h"

namespace {

int IntAt(KRGroup& root, const char16_t* path, int fallback) {
  return root.LookupInt(std::u16string_view(path), fallback);
}

// Sets an existing Int through its handler, or creates it.
void StoreInt(KRGroup& root, const char16_t* path, int value) {
  if (KRInt* node = root.LookupInt(std::u16string_view(path))) {
    node->SetValue(value);
    return;
  }
  // Example: path \Display\Left with value 12 gives the line "\Display\Left:Int=12", which Apply
  // creates.
  KString line{std::u16string_view(path)};
  line.Append(u":Int=");
  line.AppendInt(value);
  root.Apply(line);
}

void StoreString(KRGroup& group, const char16_t* name, const KString& value) {
  if (KRString* node = group.LookupString(std::u16string_view(name))) {
    node->SetValue(value);
    return;
  }
  KString line{std::u16string_view(name)};
  line.Append(u":String=");
  line.Append(value);
  group.Apply(line);
}

}  // namespace

TOptionsValues TOptionsValues::Read(KRGroup& root) {
  TOptionsValues values;
  // The fallback 3 reads as "Left open".
  values.restoreChoice = RestoreChoiceOf(IntAt(root, u"\\Layout\\RestoreOpen", 3));
  values.monitor = IntAt(root, u"\\Display\\Monitor", 0);
  // Any negative monitor, for example -5, becomes kOther.
  if (values.monitor < 0) values.monitor = kOther;
  values.left = IntAt(root, u"\\Display\\Left", 0);
  values.top = IntAt(root, u"\\Display\\Top", 0);
  values.width = IntAt(root, u"\\Display\\Width", 640);
  values.height = IntAt(root, u"\\Display\\Height", 480);
  values.alwaysOnTop = IntAt(root, u"\\Display\\AlwaysOnTop", 0) != 0;
  values.rotate = IntAt(root, u"\\Display\\Rotate", 0);
  if (values.rotate < 0 || values.rotate > 2) values.rotate = 0;
  // The mask keeps the corner in 0 to 3; a stored 6 reads as 2.
  values.logoCorner = IntAt(root, u"\\Display\\LogoCorner", 2) & 3;
  values.drawText = IntAt(root, u"\\Display\\DrawText", 1);
  if (values.drawText < 0 || values.drawText > 2) values.drawText = 1;
  // Any nonzero mode reads as 1.
  values.scroll = IntAt(root, u"\\Display\\Scroll\\Mode", 0) != 0 ? 1 : 0;
  return values;
}

int TOptionsValues::RestoreChoiceOf(int setting) {
  // Bit 2 wins: 2 and 3 give Left open, 1 gives Memorized, 0 gives Off.
  if (setting & 2) return kRestoreLeftOpen;
  return (setting & 1) ? kRestoreMemorized : kRestoreOff;
}

int TOptionsValues::RestoreSettingOf(int choice) {
  switch (choice) {
    case kRestoreMemorized:
      return 1;
    case kRestoreLeftOpen:
      return 3;
    default:
      return 0;
  }
}

bool TOptionsValues::MonitorRect(const KMonitorList& monitors, int monitor, KRect& rect) {
  // kOther is never looked up; a null from At also gives false.
  const KRect* found = monitor >= 0 ? monitors.At(monitor) : nullptr;
  if (found == nullptr) return false;
  rect = *found;
  return true;
}

void TOptionsValues::StoreGeneral(KRGroup& root) const {
  StoreInt(root, u"\\Layout\\RestoreOpen", RestoreSettingOf(restoreChoice));
}

TOptionsValues::Effects TOptionsValues::StoreDisplay(KRGroup& root, const Changes& changes) const {
  Effects effects;
  if (changes.location) {
    StoreInt(root, u"\\Display\\Monitor", monitor < 0 ? kOther : monitor);
    // A monitor's rectangle comes from the monitor list, so the five location fields are stored
    // only for Other.
    if (monitor < 0) {
      StoreInt(root, u"\\Display\\Left", left);
      StoreInt(root, u"\\Display\\Top", top);
      StoreInt(root, u"\\Display\\Width", width);
      StoreInt(root, u"\\Display\\Height", height);
      StoreInt(root, u"\\Display\\AlwaysOnTop", alwaysOnTop ? 1 : 0);
    }
    effects.place = true;
    effects.redraw = true;
  }
  // One row for each look setting; each changed row is stored and asks for a redraw.
  const struct {
    bool changed;
    const char16_t* path;
    int value;
  } looks[] = {{changes.rotate, u"\\Display\\Rotate", rotate},
               {changes.logoCorner, u"\\Display\\LogoCorner", logoCorner},
               {changes.drawText, u"\\Display\\DrawText", drawText},
               {changes.scroll, u"\\Display\\Scroll\\Mode", scroll}};
  for (const auto& look : looks) {
    if (!look.changed) continue;
    StoreInt(root, look.path, look.value);
    effects.redraw = true;
  }
  return effects;
}

TSourceFields TSourceFields::Read(KRGroup& subgroup) {
  TSourceFields fields;
  fields.name = subgroup.LookupText(u"Name");
  fields.script = subgroup.LookupText(u"Script");
  fields.charMode = subgroup.LookupInt(u"CharMode", 0);
  // A mode outside 0 to 2 reads as 0.
  if (fields.charMode < 0 || fields.charMode > 2) fields.charMode = 0;
  if (const KRString* port = subgroup.LookupString(u"SerialPort"))
    fields.serialPort = port->Value();
  else
    fields.serialPort = KString("0,9600,8,N,1.0");
  return fields;
}

void TSourceFields::Store(KRGroup& subgroup, bool portChanged) const {
  StoreString(subgroup, u"Name", name);
  StoreString(subgroup, u"Script", script);
  StoreInt(subgroup, u"CharMode", charMode);
  // An untouched port is not written, so its change path does not run.
  if (portChanged) StoreString(subgroup, u"SerialPort", serialPort);
}
