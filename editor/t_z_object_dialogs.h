#pragma once

#include "layout/t_object_dialog_factory.h"

class QWidget;
class TPropertiesContext;

// Makes the properties dialog of each kind of object, all of them on one
// context and over one parent window.
class TZObjectDialogs : public TObjectDialogFactory {
 public:
  TZObjectDialogs(TPropertiesContext& context, QWidget* parent)
      : context_(context), parent_(parent) {}

  std::unique_ptr<TObjectDialog> Basic(TLayoutObject& object) override;
  std::unique_ptr<TObjectDialog> Text(TTextObject& object) override;
  std::unique_ptr<TObjectDialog> Bitmap(TBitmapObject& object) override;
  std::unique_ptr<TObjectDialog> VideoDisplay(TVideoDisplayObject& object) override;

 private:
  TPropertiesContext& context_;
  QWidget* parent_;
};
