/*
 * Reads the editor's options from the settings tree and converts between layout and editor pixels,
 * with snapping to the grid. The constructor resolves each node once. Every getter reads its node
 * again, or returns a built-in default where the node was not found. Preview is the only writable
 * setting, and it keeps its value in a member when the tree has no node.
 */
#include "editor/t_layout_editor_settings.h"

#include <algorithm>
#include <limits>

#include "config/k_r_group.h"
#include "config/k_r_int.h"

TLayoutEditorSettings::TLayoutEditorSettings(KRGroup* root) {
  // A null root leaves every node null, so each getter returns its fallback.
  if (root == nullptr) return;
  scaleNumer_ = root->LookupInt(u"\\Layout\\ScaleNumer");
  scaleDenom_ = root->LookupInt(u"\\Layout\\ScaleDenom");
  gridHoriz_ = root->LookupInt(u"\\Layout\\GridHoriz");
  gridVert_ = root->LookupInt(u"\\Layout\\GridVert");
  undoLevels_ = root->LookupInt(u"\\Layout\\UndoLevels");
  zOrderChange_ = root->LookupInt(u"\\Layout\\ZOrderChange");
  preview_ = root->LookupInt(u"\\Layout\\Preview");
}

int TLayoutEditorSettings::Read(const KRInt* node, int fallback) {
  return node != nullptr ? node->Value() : fallback;
}

int TLayoutEditorSettings::ScaleNumer() const {
  return Read(scaleNumer_, 3);
}

int TLayoutEditorSettings::ScaleDenom() const {
  return Read(scaleDenom_, 4);
}

int TLayoutEditorSettings::GridHoriz() const {
  return Read(gridHoriz_, 3);
}

int TLayoutEditorSettings::GridVert() const {
  return Read(gridVert_, 3);
}

int TLayoutEditorSettings::UndoLevels() const {
  // A missing setting switches undo off rather than falling back.
  return Read(undoLevels_, 0);
}

int TLayoutEditorSettings::ZOrder() const {
  return Read(zOrderChange_, 3);
}

bool TLayoutEditorSettings::Preview() const {
  return preview_ != nullptr ? preview_->Value() != 0 : previewWithoutSetting_;
}

void TLayoutEditorSettings::SetPreview(bool on) {
  if (preview_ != nullptr) {
    preview_->SetValue(on ? 1 : 0);
  } else {
    previewWithoutSetting_ = on;
  }
}

void TLayoutEditorSettings::Scale(long long& numer, long long& denom) const {
  numer = ScaleNumer();
  denom = ScaleDenom();
  // A zero typed into the options must not divide by zero.
  if (numer <= 0 || denom <= 0) numer = denom = 1;
}

namespace {

int Clamp(long long value) {
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

}  // namespace

// Example at the default 3/4: layout 100 gives 300/4 = 75 editor pixels, and ToLayout turns 75
// back into 100; layout 101 also gives 75, so the round trip is not exact.
int TLayoutEditorSettings::ToEditor(int layout) const {
  long long numer = 0;
  long long denom = 0;
  Scale(numer, denom);
  // The product is taken in long long and clamped into int, so a huge coordinate saturates rather
  // than overflowing.
  return Clamp(layout * numer / denom);
}

int TLayoutEditorSettings::ToLayout(int editor) const {
  long long numer = 0;
  long long denom = 0;
  Scale(numer, denom);
  // Scale makes numer positive here, so the division is defined.
  return Clamp(editor * denom / numer);
}

int TLayoutEditorSettings::Snap(int value, int step) {
  if (step <= 1) return value;
  // Integer division truncates toward zero: 7 with step 3 gives 6, and -7 gives -6.
  return value / step * step;
}
