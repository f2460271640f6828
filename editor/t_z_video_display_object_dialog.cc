/*
 * Adds the video display page to the Basic page: three rotation buttons and the check box for
 * drawing black as transparent, filled from the object and watched by the change marks.
 * VideoDisplayEdits sends only what the operator touched. ApplyTo applies the Basic page first,
 * then these edits, and the edits only to a video display object.
 */
#include "editor/t_z_video_display_object_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

#include "layout/t_video_display_object.h"

TZVideoDisplayObjectDialog::TZVideoDisplayObjectDialog(TPropertiesContext& context,
                                                       TVideoDisplayObject& object, QWidget* parent)
    : TZLayoutObjectDialog(context, object, parent) {
  QGridLayout* grid = AddPage("VidDsp\\VidDspTab", "Vid Dsp");
  QWidget* page = grid->parentWidget();
  grid->addWidget(new QLabel(ToQt(Text("VidDsp\\Rotate", "Rotate:")), page), 0, 0);
  auto* box = new QHBoxLayout;
  grid->addLayout(box, 0, 1);
  auto* group = new QButtonGroup(page);
  constexpr const char* kRotate[][2] = {{"VidDsp\\RotateOff", "Off"},
                                        {"VidDsp\\RotateLeft", "Left"},
                                        {"VidDsp\\RotateRight", "Right"}};
  for (int r = 0; r < 3; ++r) {
    rotate_[r] = new QRadioButton(ToQt(Text(kRotate[r][0], kRotate[r][1])), page);
    group->addButton(rotate_[r]);
    box->addWidget(rotate_[r]);
    Marks().Watch(rotate_[r]);
  }
  box->addStretch(1);
  black_ = new QCheckBox(ToQt(Text("VidDsp\\Background", "Draw black as transparent")), page);
  grid->addWidget(black_, 1, 1);
  // Row 2 takes the spare height, so both rows stay at the top.
  grid->setRowStretch(2, 1);

  const int rotation = object.Rotation();
  // A rotation outside 0 to 2 shows as Off; for example, 3 checks rotate_[0].
  rotate_[rotation >= 0 && rotation <= 2 ? rotation : 0]->setChecked(true);
  black_->setChecked(object.BlackTransparent());
  Marks().Watch(black_);
}

TVideoDisplayEdits TZVideoDisplayObjectDialog::VideoDisplayEdits() const {
  TVideoDisplayEdits edits;
  // Touching any rotation button sends the index of the checked button; if none was touched, the
  // rotation stays unset.
  for (int r = 0; r < 3; ++r)
    if (Marks().Changed(rotate_[r]))
      for (int k = 0; k < 3; ++k)
        if (rotate_[k]->isChecked()) edits.rotation = k;
  if (Marks().Changed(black_)) edits.blackTransparent = black_->isChecked();
  return edits;
}

void TZVideoDisplayObjectDialog::ApplyTo(TLayoutObject& object) {
  TZLayoutObjectDialog::ApplyTo(object);
  if (auto* display = dynamic_cast<TVideoDisplayObject*>(&object))
    VideoDisplayEdits().ApplyTo(*display);
}
