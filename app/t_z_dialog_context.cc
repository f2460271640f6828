/*
 * Answers the properties dialogs by passing each question to the program's host. When the host has
 * no sources, fonts or registry, the answer falls back to an empty list, the built-in colour table
 * or default time separators. The folder chooser is Qt's directory dialog shown over the parent
 * window.
 */
#include "app/t_z_dialog_context.h"

#include <QFileDialog>

#include "gui/k_z_application.h"

#include "app/t_z_control_host.h"
#include "config/k_registry.h"
#include "editor/t_z_dialog_controls.h"
#include "render/k_3d_fonts.h"
#include "sources/t_sources.h"

KString TZDialogContext::Text(const KString& path, const KString& builtIn) const {
  return host_.Text(path, builtIn);
}

std::vector<TDefinitionChoice> TZDialogContext::Definitions() const {
  TSources* sources = host_.Sources();
  if (sources == nullptr) return {};
  return TDefinitionChoice::Of(sources->Definitions());
}

TFontChoices TZDialogContext::Fonts() const {
  const K3DFonts* fonts = host_.Fonts();
  if (fonts == nullptr) return {};
  return TFontChoices::Of(*fonts);
}

const KColorTable& TZDialogContext::Colors() const {
  const K3DFonts* fonts = host_.Fonts();
  return fonts != nullptr ? fonts->Colors() : KColorTable::BuiltIn();
}

KString TZDialogContext::Home() const {
  return host_.Home();
}

void TZDialogContext::ShowWaitPointer(bool on) {
  host_.SetWaitPointer(on);
}

// With no display, no dialog can be shown, so this reports no choice. A cancelled dialog returns
// an empty string and leaves `folder` as it was.
bool TZDialogContext::ChooseFolder(KString& folder) {
  if (!KZApplication::HasDisplay()) return false;
  const QString chosen = QFileDialog::getExistingDirectory(parent_, QString(), ToQt(folder));
  if (chosen.isEmpty()) return false;
  folder = FromQt(chosen);
  return true;
}

KTimeSeparators TZDialogContext::TimeSeparators() const {
  KRegistry* registry = host_.Registry();
  return registry != nullptr ? KTimeSeparators::FromRegistry(*registry) : KTimeSeparators();
}
