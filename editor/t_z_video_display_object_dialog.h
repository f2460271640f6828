#pragma once

#include "editor/t_z_layout_object_dialog.h"

class TVideoDisplayObject;

// The object dialog of a video display: the Basic page and the page with
// the rotation and the transparency of black.
class TZVideoDisplayObjectDialog : public TZLayoutObjectDialog {
 public:
  TZVideoDisplayObjectDialog(TPropertiesContext& context, TVideoDisplayObject& object,
                             QWidget* parent);

  // The Basic page, then, for a video display object, its own page.
  void ApplyTo(TLayoutObject& object) override;
  TVideoDisplayEdits VideoDisplayEdits() const;

  // 0 off, 1 left, 2 right.
  QRadioButton* Rotation(int rotation) const { return rotate_[rotation]; }
  QCheckBox* BlackTransparent() const { return black_; }

 private:
  QRadioButton* rotate_[3] = {nullptr, nullptr, nullptr};
  QCheckBox* black_ = nullptr;
};
