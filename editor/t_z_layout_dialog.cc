/*
 * Shows a layout's properties dialog for its background colour and source selection, and writes
 * the values back to the TLayout when confirmed. Execute lets a process-wide responder answer in
 * place of the operator. Without a responder it runs exec only when the application has a display,
 * and otherwise reports no confirmation. Apply uses no change marks and sets the mode and every
 * listed source bit up to kMaxSources.
 */
#include "editor/t_z_layout_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "editor/k_z_3d_font_color.h"
#include "editor/t_z_dialog_controls.h"
#include "gui/k_z_application.h"
#include "layout/t_layout.h"

namespace {

TZLayoutDialog::Responder& CurrentResponder() {
  // A function-local static shared by every TZLayoutDialog; while it is empty, Execute falls back
  // to exec.
  static TZLayoutDialog::Responder responder;
  return responder;
}

}  // namespace

void TZLayoutDialog::SetResponder(Responder responder) {
  CurrentResponder() = std::move(responder);
}

TZLayoutDialog::TZLayoutDialog(TPropertiesContext& context, TLayout& layout, QWidget* parent)
    : QDialog(parent), layout_(layout) {
  // Keys are looked up under \Strings\Layout\Dialog\, with the built-in text as the fallback.
  const auto text = [&context](const char* key, const char* builtIn) {
    KString path("\\Strings\\Layout\\Dialog\\");
    path.Append(KString(key));
    return ToQt(context.Text(path, KString(builtIn)));
  };
  setWindowTitle(text("Title", "Layout Properties"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(text("Background", "Background:"), this), 0, 0);
  // A layout always has a colour behind its objects.
  background_ = new KZ3DFontColor(this, KZ3DFontColor::kNoTransparent, context);
  background_->SetValue(layout.Background());
  grid->addWidget(background_, 0, 1);

  grid->addWidget(new QLabel(text("Source", "Source:"), this), 1, 0);
  auto* box = new QHBoxLayout;
  grid->addLayout(box, 1, 1);
  any_ = new QRadioButton(text("SrcAny", "Any source"), this);
  selected_ = new QRadioButton(text("SrcSelected", "Selected sources:"), this);
  auto* group = new QButtonGroup(this);
  group->addButton(any_);
  group->addButton(selected_);
  sourceList_ = new TZSourceList(this);
  box->addWidget(any_);
  box->addWidget(selected_);
  box->addWidget(sourceList_);
  box->addStretch(1);

  std::vector<KString> labels;
  for (const TDefinitionChoice& definition : context.Definitions())
    labels.push_back(definition.Label());
  // One entry per definition in index order, each checked from the matching bit of the layout's
  // mask.
  sourceList_->SetEntries(labels,
                          SelectionOf(layout.SourceMask(), static_cast<int>(labels.size())));
  (layout.SourceMode() == 1 ? selected_ : any_)->setChecked(true);
  // The two radio buttons are grouped, so any choice toggles `any_` and one connection is enough;
  // the direct call matches the initial state.
  connect(any_, &QRadioButton::toggled, this, [this] { UpdateSource(); });
  UpdateSource();

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->button(QDialogButtonBox::Ok)
      ->setText(ToQt(context.Text(KString("\\Strings\\Dialog\\Ok"), KString("Ok"))));
  buttons_->button(QDialogButtonBox::Cancel)
      ->setText(ToQt(context.Text(KString("\\Strings\\Dialog\\Cancel"), KString("Cancel"))));
  buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  grid->addWidget(buttons_, 2, 0, 1, 2);
}

void TZLayoutDialog::UpdateSource() {
  // The definition list is usable only while Selected sources is chosen.
  sourceList_->setEnabled(selected_->isChecked());
}

bool TZLayoutDialog::Execute() {
  bool confirmed = false;
  if (const Responder& responder = CurrentResponder()) {
    confirmed = responder(*this);
  } else if (KZApplication::HasDisplay()) {
    confirmed = exec() == QDialog::Accepted;
  }
  // Apply runs for a responder's confirmation as well as for Ok.
  if (confirmed) Apply();
  return confirmed;
}

void TZLayoutDialog::Apply() {
  // The background changes only when the colour control yields a value; an empty optional keeps
  // the old one.
  if (const std::optional<KColor> color = background_->Value()) layout_.SetBackground(*color);
  layout_.SetSourceMode(selected_->isChecked() ? 1 : 0);
  const std::vector<bool> selection = sourceList_->Selection();
  // Bits beyond the list's length or TLayout::kMaxSources are not touched.
  for (size_t i = 0; i < selection.size() && i < static_cast<size_t>(TLayout::kMaxSources); ++i)
    layout_.SetSourceSelected(static_cast<int>(i), selection[i]);
}
