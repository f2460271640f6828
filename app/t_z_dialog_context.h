#pragma once

#include "editor/t_properties_context.h"

class QWidget;
class TZApplication;

// The properties dialogs' view of the running program: its texts, the
// packet definitions of its sources, its fonts, its home and its pointer.
class TZDialogContext : public TPropertiesContext {
 public:
  // `parent` is the window folder choosers are shown over.
  TZDialogContext(TZApplication& application, QWidget* parent)
      : application_(application), parent_(parent) {}

  KString Text(const KString& path, const KString& builtIn) const override;
  std::vector<TDefinitionChoice> Definitions() const override;
  TFontChoices Fonts() const override;
  KString Home() const override;
  void ShowWaitPointer(bool on) override;
  bool ChooseFolder(KString& folder) override;
  KTimeSeparators TimeSeparators() const override;
  const KColorTable& Colors() const override;

 private:
  TZApplication& application_;
  QWidget* parent_;
};
