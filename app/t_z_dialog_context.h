#pragma once

#include "editor/t_properties_context.h"

class QWidget;
class TZControlHost;

// The properties dialogs' view of the running program: its texts, the
// packet definitions of its sources, its fonts, its home and its pointer.
class TZDialogContext : public TPropertiesContext {
 public:
  // `parent` is the window folder choosers are shown over.
  TZDialogContext(TZControlHost& host, QWidget* parent) : host_(host), parent_(parent) {}

  KString Text(const KString& path, const KString& builtIn) const override;
  std::vector<TDefinitionChoice> Definitions() const override;
  TFontChoices Fonts() const override;
  KString Home() const override;
  void ShowWaitPointer(bool on) override;
  bool ChooseFolder(KString& folder) override;
  KTimeSeparators TimeSeparators() const override;
  const KColorTable& Colors() const override;

 private:
  TZControlHost& host_;
  QWidget* parent_;
};
