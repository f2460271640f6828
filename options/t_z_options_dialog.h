#pragma once

#include <QDialog>
#include <set>

#include "options/t_options_context.h"
#include "options/t_options_values.h"

class KRGroup;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class TZPortControl;
class TZSourceSelector;

// File|Options: General (layout restoring, the profile for the next start),
// Sources (name, script, code set and port of each source) and Display
// (where and how the display window is shown). Switching sources stores the
// one shown at once, so Cancel keeps it; OK stores the rest.
class TZOptionsDialog : public QDialog {
 public:
  enum Tab : int { kGeneral = 0, kSources = 1, kDisplay = 2 };

  explicit TZOptionsDialog(TOptionsContext context, int tab = kGeneral, QWidget* parent = nullptr);
  ~TZOptionsDialog() override;

  // The controls, for whoever drives the dialog without a mouse.
  QTabWidget* Tabs() const { return tabs_; }
  QDialogButtonBox* Buttons() const { return buttons_; }
  QButtonGroup* RestoreGroup() const { return restore_; }
  QComboBox* ProfileList() const { return profile_; }
  TZSourceSelector* SourceList() const { return selector_; }
  QPushButton* NewButton() const { return new_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* DebugPortButton() const { return debugPort_; }
  QComboBox* ScriptList() const { return script_; }
  QLineEdit* NameField() const { return name_; }
  QButtonGroup* CharModeGroup() const { return charMode_; }
  TZPortControl* PortControl() const { return port_; }
  QComboBox* LocationList() const { return location_; }
  QSpinBox* LeftField() const { return left_; }
  QSpinBox* TopField() const { return top_; }
  QSpinBox* WidthField() const { return width_; }
  QSpinBox* HeightField() const { return height_; }
  QCheckBox* AlwaysOnTopBox() const { return alwaysOnTop_; }
  QButtonGroup* RotateGroup() const { return rotate_; }
  QComboBox* LogoCornerList() const { return logoCorner_; }
  QButtonGroup* DrawTextGroup() const { return drawText_; }
  QButtonGroup* ScrollGroup() const { return scroll_; }
  // The source subgroup on show; null when there is none.
  KRGroup* ShownSource() const { return shown_; }

  // OK: stores everything in order and closes.
  void Apply();

 private:
  QWidget* BuildGeneral();
  QWidget* BuildSources();
  QWidget* BuildDisplay();
  // A row of radio buttons numbered from 0 under a group box titled `title`.
  QButtonGroup* AddRadios(QLayout& into, const QString& title, const QStringList& labels);
  QString Text(const char* path, const char* builtIn) const;
  void FillProfiles();
  void FillScripts(const KString& current);
  // Stores the shown source into its subgroup, then shows `group`.
  void ShowSource(KRGroup* group);
  void StoreShownSource();
  void EnableSourceFields(bool on);
  void NewSource();
  void DeleteSource();
  void EditDebugPort();
  void RefreshLocation();
  void MarkLocationChanged();

  TOptionsContext context_;
  KRGroup& root_;
  QTabWidget* tabs_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  // General.
  QButtonGroup* restore_ = nullptr;
  QComboBox* profile_ = nullptr;
  bool profileChanged_ = false;
  // Sources.
  TZSourceSelector* selector_ = nullptr;
  QPushButton* new_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* debugPort_ = nullptr;
  QComboBox* script_ = nullptr;
  QLineEdit* name_ = nullptr;
  QButtonGroup* charMode_ = nullptr;
  TZPortControl* port_ = nullptr;
  QTimer* statusTimer_ = nullptr;
  KRGroup* shown_ = nullptr;
  // Subgroups made by New in this dialog: their sources start once they
  // have been given what they need.
  std::set<KRGroup*> created_;
  // Display.
  QComboBox* location_ = nullptr;
  QSpinBox* left_ = nullptr;
  QSpinBox* top_ = nullptr;
  QSpinBox* width_ = nullptr;
  QSpinBox* height_ = nullptr;
  QCheckBox* alwaysOnTop_ = nullptr;
  QButtonGroup* rotate_ = nullptr;
  QComboBox* logoCorner_ = nullptr;
  QButtonGroup* drawText_ = nullptr;
  QButtonGroup* scroll_ = nullptr;
  TOptionsValues stored_;
  TOptionsValues::Changes changes_;
  bool filling_ = false;
};
