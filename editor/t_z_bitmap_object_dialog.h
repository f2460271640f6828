#pragma once

#include "editor/t_z_layout_object_dialog.h"

class QPushButton;
class TBitmapObject;

// The object dialog of a picture: the Basic page and the Bitmap page with
// the static file, the dynamic name pattern and folder, the speed and the
// transparency of black.
class TZBitmapObjectDialog : public TZLayoutObjectDialog {
 public:
  TZBitmapObjectDialog(TPropertiesContext& context, TBitmapObject& object, QWidget* parent);

  // The Basic page, then, for a bitmap object, the Bitmap page.
  void ApplyTo(TLayoutObject& object) override;
  TBitmapEdits BitmapEdits() const;

  // The pictures a static object can show: "*.tga", then "*.jpg", then
  // "*.gif" in `folder`, each kind by name.
  static std::vector<KString> PictureFiles(const KString& folder);

  QComboBox* StaticFile() const { return file_; }
  QLineEdit* Pattern() const { return pattern_; }
  QLineEdit* Directory() const { return directory_; }
  QPushButton* Browse() const { return browse_; }
  QLineEdit* Speed() const { return speed_; }
  QCheckBox* BlackTransparent() const { return black_; }

 private:
  void ChooseDirectory();

  QComboBox* file_ = nullptr;
  QLineEdit* pattern_ = nullptr;
  QLineEdit* directory_ = nullptr;
  QPushButton* browse_ = nullptr;
  QLineEdit* speed_ = nullptr;
  QCheckBox* black_ = nullptr;
};
