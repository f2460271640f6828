#pragma once

#include <QDialog>
#include <functional>

#include "base/k_command.h"
#include "base/k_string.h"
#include "editor/t_object_edits.h"
#include "editor/t_properties_context.h"
#include "editor/t_z_dialog_controls.h"
#include "layout/t_object_dialog.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGridLayout;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class TLayoutObject;

// The properties dialog common to all objects: the Basic page with the
// rectangle, the binding to a field and the trigger. Built for the
// frontmost selected object, it shows that object's values and applies
// to each selected object only what the operator changed.
class TZLayoutObjectDialog : public QDialog, public TObjectDialog {
 public:
  // Plays the operator's part in place of exec (tests): gets the prepared
  // dialog, works its controls, and says whether it confirmed.
  using Responder = std::function<bool(TZLayoutObjectDialog& dialog)>;
  static void SetResponder(Responder responder);

  TZLayoutObjectDialog(TPropertiesContext& context, TLayoutObject& object, QWidget* parent);

  // TObjectDialog
  bool Execute(bool multiple) override;
  void ApplyTo(TLayoutObject& object) override;

  // Fills in what depends on the several-objects flag and applies the
  // enabling rules; Execute calls it before the dialog is shown.
  void Prepare(bool multiple);
  // The Basic page's edits as the controls stand.
  TObjectEdits BasicEdits() const;
  // Runs the enabling rule of `command`; pages add their own.
  virtual void Command(KCommand command);

  bool Multiple() const { return multiple_; }
  TLayoutObject& Object() const { return object_; }
  QTabWidget* Pages() const { return pages_; }
  QDialogButtonBox* Buttons() const { return buttons_; }
  QLineEdit* Horizontal() const { return x_; }
  QLineEdit* Vertical() const { return y_; }
  QLineEdit* WidthField() const { return width_; }
  QLineEdit* HeightField() const { return height_; }
  // Null for objects that cannot stretch.
  QCheckBox* Stretch() const { return stretch_; }
  QCheckBox* KeepAspect() const { return keepAspect_; }
  QRadioButton* Static() const { return static_; }
  QRadioButton* Dynamic() const { return dynamic_; }
  QRadioButton* LayoutDefault() const { return layoutDefault_; }
  QRadioButton* LocalOverride() const { return localOverride_; }
  QRadioButton* AnySource() const { return anySource_; }
  QRadioButton* SelectedSources() const { return selectedSources_; }
  TZSourceList* SourceList() const { return sourceList_; }
  QComboBox* Field() const { return field_; }
  QLineEdit* Trigger() const { return trigger_; }
  QLineEdit* TriggerTime() const { return triggerTime_; }

 protected:
  // A settings text under \Strings\Layout\Object\Dialog\.
  KString Text(const char* key, const char* builtIn) const;
  // A page with its rows in a grid; the caller fills it.
  QGridLayout* AddPage(const char* key, const char* builtIn);
  TPropertiesContext& Context() const { return context_; }
  TZChangeMarks& Marks() { return marks_; }
  const TZChangeMarks& Marks() const { return marks_; }
  // The page's own enabling rules, applied when the dialog opens.
  virtual void PreparePage() {}

 private:
  void BuildBasicPage();
  void UpdateStretch();
  void UpdateType();
  void UpdateSource();
  void RebuildFieldList();

  TPropertiesContext& context_;
  TLayoutObject& object_;
  bool multiple_ = false;
  std::vector<TDefinitionChoice> definitions_;
  TZChangeMarks marks_;
  QTabWidget* pages_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  QLineEdit* x_ = nullptr;
  QLineEdit* y_ = nullptr;
  QLineEdit* width_ = nullptr;
  QLineEdit* height_ = nullptr;
  QCheckBox* stretch_ = nullptr;
  QCheckBox* keepAspect_ = nullptr;
  QRadioButton* static_ = nullptr;
  QRadioButton* dynamic_ = nullptr;
  QRadioButton* layoutDefault_ = nullptr;
  QRadioButton* localOverride_ = nullptr;
  QRadioButton* anySource_ = nullptr;
  QRadioButton* selectedSources_ = nullptr;
  TZSourceList* sourceList_ = nullptr;
  QComboBox* field_ = nullptr;
  QLineEdit* trigger_ = nullptr;
  QLineEdit* triggerTime_ = nullptr;
};
