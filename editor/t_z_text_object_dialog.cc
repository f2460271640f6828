/*
 * Builds the Text page of a text object's dialog on top of the Basic page, fills it from the
 * object, and turns the operator's changes into edits. Every control is watched by the change
 * marks, so TextEdits fills only the fields the operator touched. Choosing a font goes through
 * Command to UpdateFont, and PreparePage runs the same update. UpdateFont enables the size list
 * for the internal font, and the free size, width and shrink fields for any other font.
 */
#include "editor/t_z_text_object_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <climits>

#include "editor/k_z_3d_font_color.h"
#include "layout/t_text_object.h"
#include "render/k_3d_font_info.h"

TZTextObjectDialog::TZTextObjectDialog(TPropertiesContext& context, TTextObject& object,
                                       QWidget* parent)
    : TZLayoutObjectDialog(context, object, parent) {
  QGridLayout* grid = AddPage("Text\\TextTab", "Text");
  QWidget* page = grid->parentWidget();
  const auto label = [&](const char* key, const char* builtIn) {
    return new QLabel(ToQt(Text(key, builtIn)), page);
  };
  // Each row puts its caption in column 0 and a horizontal box in column 1, so several controls
  // can share one line. The box is returned so the caller can fill it.
  const auto row = [&](int at, QLabel* caption) {
    grid->addWidget(caption, at, 0);
    auto* box = new QHBoxLayout;
    grid->addLayout(box, at, 1);
    return box;
  };
  const K3DFontInfo& info = object.Font();
  const TFontChoices fonts = context.Fonts();
  int at = 0;

  QHBoxLayout* box = row(at++, label("Text\\Font", "Font:"));
  font_ = new QComboBox(page);
  // Index 0 is always the internal font, and Internal() relies on that position, so the families
  // must be appended after it.
  font_->addItem(ToQt(Text("Text\\FontInternal", "<internal>")));
  for (const KString& family : fonts.families) font_->addItem(ToQt(family));
  box->addWidget(font_);
  box->addStretch(1);

  box = row(at++, label("Text\\Size", "Size:"));
  sizeList_ = new QComboBox(page);
  for (int size : fonts.sportSizes) sizeList_->addItem(QString::number(size));
  box->addWidget(sizeList_);
  // There are two size inputs: the list of sport sizes for the internal font, and a field limited
  // to the K3DFontInfo range for other fonts. Only one of them is enabled at a time.
  size_ = NumberField(page, 4, K3DFontInfo::kMinSize, K3DFontInfo::kMaxSize);
  box->addWidget(size_);
  box->addStretch(1);

  box = row(at++, label("Text\\Width", "Width:"));
  width_ = NumberField(page, 4, 1, 200);
  box->addWidget(width_);
  box->addStretch(1);

  box = row(at++, new QLabel(page));
  shrink_ = new QCheckBox(ToQt(Text("Text\\ShrinkToFit", "Shrink to fit")), page);
  shrinkLimit_ = NumberField(page, 3, 0, 100);
  box->addWidget(shrink_);
  box->addWidget(shrinkLimit_);
  box->addStretch(1);

  constexpr const char* kColors[][2] = {{"Text\\FaceColor", "Face:"},
                                        {"Text\\BorderColor", "Border:"},
                                        {"Text\\ShadowColor", "Shadow:"},
                                        {"Text\\BackgroundColor", "Background:"}};
  const KColor shown[] = {info.FaceColor(), info.BorderColor(), info.ShadowColor(),
                          info.BackgroundColor()};
  for (int c = 0; c < 4; ++c) {
    box = row(at++, label(kColors[c][0], kColors[c][1]));
    colors_[c] = new KZ3DFontColor(page, 0, context);
    colors_[c]->SetValue(shown[c]);
    box->addWidget(colors_[c]);
  }

  box = row(at++, label("Text\\Justification", "Justification:"));
  auto* justification = new QButtonGroup(page);
  constexpr const char* kJustify[][2] = {
      {"Text\\JustLeft", "Left"}, {"Text\\JustCenter", "Center"}, {"Text\\JustRight", "Right"}};
  for (int j = 0; j < 3; ++j) {
    justify_[j] = new QRadioButton(ToQt(Text(kJustify[j][0], kJustify[j][1])), page);
    justification->addButton(justify_[j]);
    box->addWidget(justify_[j]);
    Marks().Watch(justify_[j]);
  }
  box->addStretch(1);

  box = row(at++, label("Text\\NumLines", "Lines:"));
  lines_ = NumberField(page, 3, INT_MIN, INT_MAX);
  box->addWidget(lines_);
  box->addWidget(label("Text\\LineSpace", "Line space"));
  lineSpace_ = NumberField(page, 3, INT_MIN, INT_MAX);
  box->addWidget(lineSpace_);
  box->addStretch(1);

  box = row(at++, label("Text\\Text", "Text:"));
  text_ = ::TextField(page, 20);
  box->addWidget(text_);
  box->addStretch(1);
  grid->setRowStretch(at, 1);

  // The object's values. A font this machine lacks is still shown by name.
  if (!info.Font().IsEmpty()) {
    // The match is exact and case-sensitive, so a family that differs only in case counts as
    // missing and is appended.
    int index = font_->findText(ToQt(info.Font()), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0) {
      font_->addItem(ToQt(info.Font()));
      index = font_->count() - 1;
    }
    font_->setCurrentIndex(index);
  }
  // A size that is not in the sport list gives index -1, which leaves the list with nothing
  // selected.
  sizeList_->setCurrentIndex(sizeList_->findText(QString::number(info.Size())));
  size_->setText(QString::number(info.Size()));
  // Kept so that leaving the internal font restores the width the object had.
  openedWidth_ = info.Width();
  width_->setText(QString::number(info.Width()));
  shrink_->setChecked(info.ShrinkToFit());
  shrinkLimit_->setText(QString::number(info.ShrinkLimit()));
  const int shownJustification = object.Justification();
  // A justification outside 0 to 2 shows as Left; for example, 5 checks justify_[0].
  justify_[shownJustification >= 0 && shownJustification <= 2 ? shownJustification : 0]->setChecked(
      true);
  lines_->setText(QString::number(object.Lines()));
  lineSpace_->setText(QString::number(object.LineSpacing()));
  text_->setText(ToQt(object.Text()));

  Marks().Watch(font_);
  Marks().Watch(sizeList_);
  for (QLineEdit* field : {size_, width_, shrinkLimit_, lines_, lineSpace_, text_})
    Marks().Watch(field);
  Marks().Watch(shrink_);
  // activated fires only on the operator's choice, not on setCurrentIndex. The opening state comes
  // from PreparePage instead.
  connect(font_, &QComboBox::activated, this, [this] { Command(KCommand::kFontChanged); });
}

void TZTextObjectDialog::Command(KCommand command) {
  if (command == KCommand::kFontChanged) {
    UpdateFont();
    return;
  }
  TZLayoutObjectDialog::Command(command);
}

bool TZTextObjectDialog::Internal() const {
  return font_->currentIndex() == 0;
}

void TZTextObjectDialog::UpdateFont() {
  const bool internal = Internal();
  sizeList_->setEnabled(internal);
  size_->setEnabled(!internal);
  shrink_->setEnabled(!internal);
  shrinkLimit_->setEnabled(!internal);
  width_->setEnabled(!internal);
  // The sport font is drawn as it was made: never narrower or wider.
  width_->setText(QString::number(internal ? 100 : openedWidth_));
}

TTextEdits TZTextObjectDialog::TextEdits() const {
  TTextEdits edits;
  const TZChangeMarks& marks = Marks();
  const auto number = [&marks](QLineEdit* field) -> std::optional<int> {
    // An untouched field gives no value, so the object keeps its own.
    if (!marks.Changed(field)) return std::nullopt;
    return ParseNumber(FromQt(field->text()));
  };
  const bool fontChanged = marks.Changed(font_);
  const bool internal = Internal();
  // The internal font is stored as an empty name.
  if (fontChanged) edits.font = internal ? KString() : FromQt(font_->currentText());
  // A new font comes with the size and width shown beside it.
  if (fontChanged || marks.Changed(sizeList_) || marks.Changed(size_)) {
    // The size is read from whichever control suits the chosen font. For example, with the
    // internal font and 24 in the list, 24 is sent even if the field says 30.
    edits.size = ParseNumber(FromQt(internal ? sizeList_->currentText() : size_->text()));
  }
  // After a font change the width is always sent, since UpdateFont may have rewritten it.
  edits.width = fontChanged ? ParseNumber(FromQt(width_->text())) : number(width_);
  if (marks.Changed(shrink_)) edits.shrinkToFit = shrink_->isChecked();
  edits.shrinkLimit = number(shrinkLimit_);
  KZ3DFontColor* const* colors = colors_;
  std::optional<KColor>* targets[] = {&edits.face, &edits.border, &edits.shadow, &edits.background};
  // The colour pickers report their own changes through IsChanged, not through the marks.
  for (int c = 0; c < 4; ++c)
    if (colors[c]->IsChanged()) *targets[c] = colors[c]->Value();
  // Touching any radio button sends the index of the checked one, from 0 for Left to 2 for Right.
  for (int j = 0; j < 3; ++j)
    if (marks.Changed(justify_[j]))
      for (int k = 0; k < 3; ++k)
        if (justify_[k]->isChecked()) edits.justification = k;
  edits.lines = number(lines_);
  edits.lineSpacing = number(lineSpace_);
  if (marks.Changed(text_)) edits.text = FromQt(text_->text());
  return edits;
}

void TZTextObjectDialog::ApplyTo(TLayoutObject& object) {
  TZLayoutObjectDialog::ApplyTo(object);
  // Only a text object takes the text edits; any other object gets just the Basic page.
  if (auto* text = dynamic_cast<TTextObject*>(&object)) TextEdits().ApplyTo(*text);
}
