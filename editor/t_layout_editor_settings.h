#pragma once

class KRGroup;
class KRInt;

// The editor's settings under \Layout\. The nodes are looked up once and
// read at every use, so a change in the options takes effect at once.
class TLayoutEditorSettings {
 public:
  enum ZOrderChange : int { kRestackFront = 1, kRestackBack = 2 };

  // Null `root`: the built-in defaults.
  explicit TLayoutEditorSettings(KRGroup* root);

  int ScaleNumer() const;
  int ScaleDenom() const;
  int GridHoriz() const;
  int GridVert() const;
  // 0 or less: undo is off (also when the setting is missing).
  int UndoLevels() const;
  int ZOrder() const;
  // The display's rendering under the boxes; kept here when the tree lacks it.
  bool Preview() const;
  void SetPreview(bool on);

  // Layout to editor pixels and back, truncating like the integer division
  // it is; a scale whose parts are not both positive counts as 1/1.
  int ToEditor(int layout) const;
  int ToLayout(int editor) const;
  // Rounded toward zero to a multiple of the grid step (1 or less: none).
  int SnapX(int editor) const { return Snap(editor, GridHoriz()); }
  int SnapY(int editor) const { return Snap(editor, GridVert()); }
  static int Snap(int value, int step);

 private:
  static int Read(const KRInt* node, int fallback);
  void Scale(long long& numer, long long& denom) const;

  const KRInt* scaleNumer_ = nullptr;
  const KRInt* scaleDenom_ = nullptr;
  const KRInt* gridHoriz_ = nullptr;
  const KRInt* gridVert_ = nullptr;
  const KRInt* undoLevels_ = nullptr;
  const KRInt* zOrderChange_ = nullptr;
  KRInt* preview_ = nullptr;
  bool previewWithoutSetting_ = false;
};
