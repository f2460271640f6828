/*
 * Tests TLayoutEditorSettings, which reads the editor scale, the grids, the undo levels and the
 * z-order setting from a KRegistry when each is asked for. Values written after the object is
 * built still show in its results. Coordinates convert by truncating toward zero in both
 * directions. Snap goes to the grid toward zero. A missing or null registry falls back to
 * defaults, except for undo, which is then off.
 */
#include "editor/t_layout_editor_settings.h"

#include <gtest/gtest.h>

#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"

namespace {

TEST(LayoutEditorSettingsTest, ScalesTruncatingBothWaysAndReadsEveryUse) {
  KRegistry settings(KDefaultSettings::Table());
  TLayoutEditorSettings editor(&settings);
  // The default scale is 3/4.
  EXPECT_EQ(editor.ToEditor(100), 75);
  // 84 * 4 / 3 is exactly 112, the inverse of the default 3/4 scale.
  EXPECT_EQ(editor.ToLayout(84), 112);
  // 101 * 3 / 4 is 75.75, truncated to 75, so ToLayout(75) = 100 and 101 does not come back.
  EXPECT_EQ(editor.ToEditor(101), 75);
  EXPECT_EQ(editor.ToLayout(76), 101);
  // -7.5 truncates toward zero to -7, not down to -8.
  EXPECT_EQ(editor.ToEditor(-10), -7);

  // Set after construction, so the next call must read the registry again.
  settings.LookupInt(u"\\Layout\\ScaleNumer")->SetValue(1);
  settings.LookupInt(u"\\Layout\\ScaleDenom")->SetValue(2);
  EXPECT_EQ(editor.ToEditor(101), 50);
  EXPECT_EQ(editor.ToLayout(50), 100);
  // A zero from the options divides nothing by zero.
  settings.LookupInt(u"\\Layout\\ScaleDenom")->SetValue(0);
  // With a zero denominator the scale acts as 1:1 in both directions.
  EXPECT_EQ(editor.ToEditor(101), 101);
  EXPECT_EQ(editor.ToLayout(33), 33);
  // Huge coordinates from a damaged file stay in range.
  settings.LookupInt(u"\\Layout\\ScaleNumer")->SetValue(16);
  settings.LookupInt(u"\\Layout\\ScaleDenom")->SetValue(1);
  // 2000000000 * 16 is far beyond int, so the result clamps to INT_MAX rather than wrapping.
  EXPECT_EQ(editor.ToEditor(2000000000), 2147483647);
}

TEST(LayoutEditorSettingsTest, SnapsTowardZero) {
  EXPECT_EQ(TLayoutEditorSettings::Snap(85, 3), 84);
  EXPECT_EQ(TLayoutEditorSettings::Snap(84, 3), 84);
  // Toward zero: -5 goes to -3, not to -6.
  EXPECT_EQ(TLayoutEditorSettings::Snap(-5, 3), -3);
  EXPECT_EQ(TLayoutEditorSettings::Snap(-2, 3), 0);
  // A grid of 1, 0 or below leaves the value as it is.
  EXPECT_EQ(TLayoutEditorSettings::Snap(85, 1), 85);
  EXPECT_EQ(TLayoutEditorSettings::Snap(85, 0), 85);
  EXPECT_EQ(TLayoutEditorSettings::Snap(85, -4), 85);

  KRegistry settings(KDefaultSettings::Table());
  TLayoutEditorSettings editor(&settings);
  settings.LookupInt(u"\\Layout\\GridHoriz")->SetValue(5);
  settings.LookupInt(u"\\Layout\\GridVert")->SetValue(4);
  // SnapX uses GridHoriz (19 to 15 on 5) and SnapY uses GridVert (19 to 16 on 4).
  EXPECT_EQ(editor.SnapX(19), 15);
  EXPECT_EQ(editor.SnapY(19), 16);
}

TEST(LayoutEditorSettingsTest, DefaultsAndMissingSettings) {
  KRegistry settings(KDefaultSettings::Table());
  const TLayoutEditorSettings editor(&settings);
  EXPECT_EQ(editor.GridHoriz(), 3);
  EXPECT_EQ(editor.GridVert(), 3);
  EXPECT_EQ(editor.UndoLevels(), 25);
  EXPECT_EQ(editor.ZOrder(), 3);

  // Without the settings undo is off; the scale and grid keep their defaults.
  KRegistry empty;
  // An empty registry gives no undo levels, while the scale and grid keep their 3/4 and 3.
  const TLayoutEditorSettings bare(&empty);
  EXPECT_EQ(bare.UndoLevels(), 0);
  EXPECT_EQ(bare.ToEditor(100), 75);
  EXPECT_EQ(bare.GridHoriz(), 3);
  // A null registry is accepted and also turns undo off.
  const TLayoutEditorSettings none(nullptr);
  EXPECT_EQ(none.UndoLevels(), 0);
}

}  // namespace
