#pragma once

#include <QDialog>

#include "editor/t_properties_context.h"

class KZ3DFontColor;
class QDialogButtonBox;
class QRadioButton;
class TLayout;
class TZSourceList;

// The properties of a layout: its background and which packet definitions
// it listens to. On Ok every value is applied, changed or not.
class TZLayoutDialog : public QDialog {
 public:
  TZLayoutDialog(TPropertiesContext& context, TLayout& layout, QWidget* parent);

  // Shows the dialog and applies it on Ok; true when confirmed.
  bool Execute();
  void Apply();

  KZ3DFontColor* Background() const { return background_; }
  QRadioButton* AnySource() const { return any_; }
  QRadioButton* SelectedSources() const { return selected_; }
  TZSourceList* SourceList() const { return sourceList_; }
  QDialogButtonBox* Buttons() const { return buttons_; }

  // Plays the operator's part in place of exec (tests).
  using Responder = std::function<bool(TZLayoutDialog& dialog)>;
  static void SetResponder(Responder responder);

 private:
  void UpdateSource();

  TLayout& layout_;
  KZ3DFontColor* background_ = nullptr;
  QRadioButton* any_ = nullptr;
  QRadioButton* selected_ = nullptr;
  TZSourceList* sourceList_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};
