#pragma once

#include "editor/t_z_layout_object_dialog.h"

class KZ3DFontColor;
class TTextObject;

// The object dialog of a text: the Basic page and the Text page with the
// font, its size and colours, the justification, the lines and the text.
class TZTextObjectDialog : public TZLayoutObjectDialog {
 public:
  TZTextObjectDialog(TPropertiesContext& context, TTextObject& object, QWidget* parent);

  // The Basic page, then, for a text object, the Text page.
  void ApplyTo(TLayoutObject& object) override;
  TTextEdits TextEdits() const;
  void Command(KCommand command) override;

  QComboBox* Font() const { return font_; }
  QComboBox* SizeChoice() const { return sizeList_; }
  QLineEdit* SizeField() const { return size_; }
  QLineEdit* FontWidth() const { return width_; }
  QCheckBox* ShrinkToFit() const { return shrink_; }
  QLineEdit* ShrinkLimit() const { return shrinkLimit_; }
  KZ3DFontColor* Face() const { return colors_[0]; }
  KZ3DFontColor* Border() const { return colors_[1]; }
  KZ3DFontColor* Shadow() const { return colors_[2]; }
  KZ3DFontColor* Background() const { return colors_[3]; }
  QRadioButton* Justification(int justification) const { return justify_[justification]; }
  QLineEdit* Lines() const { return lines_; }
  QLineEdit* LineSpace() const { return lineSpace_; }
  QLineEdit* TextLine() const { return text_; }

 protected:
  void PreparePage() override { UpdateFont(); }

 private:
  // "<internal>", the sport font, is chosen.
  bool Internal() const;
  void UpdateFont();

  int openedWidth_ = 100;
  QComboBox* font_ = nullptr;
  QComboBox* sizeList_ = nullptr;
  QLineEdit* size_ = nullptr;
  QLineEdit* width_ = nullptr;
  QCheckBox* shrink_ = nullptr;
  QLineEdit* shrinkLimit_ = nullptr;
  KZ3DFontColor* colors_[4] = {nullptr, nullptr, nullptr, nullptr};
  QRadioButton* justify_[3] = {nullptr, nullptr, nullptr};
  QLineEdit* lines_ = nullptr;
  QLineEdit* lineSpace_ = nullptr;
  QLineEdit* text_ = nullptr;
};
