/*
 * Builds the shared object-properties dialog: a tab widget holding the Basic page, plus Ok and
 * Cancel, which subclasses extend through AddPage. The constructor fills every control from the
 * TLayoutObject before it connects the change marks. Click handlers go through Command to keep
 * dependent controls enabled or disabled. Execute first calls Prepare to bring those states in
 * line, then lets a process-wide responder or exec answer. BasicEdits collects only the marked
 * controls into a TObjectEdits, so applying it leaves every unchanged property of the object as it
 * was.
 */
#include "editor/t_z_layout_object_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/k_z_application.h"
#include "layout/t_layout.h"
#include "layout/t_layout_object.h"
#include "sources/k_time_value.h"

namespace {

TZLayoutObjectDialog::Responder& CurrentResponder() {
  // Shared by every object dialog; while it is empty, Execute falls back to exec.
  static TZLayoutObjectDialog::Responder responder;
  return responder;
}

// Two radio buttons that exclude each other but not the page's others.
void Pair(QWidget* owner, QRadioButton* first, QRadioButton* second) {
  // The group is parented to `owner`, which deletes it, and it only makes the pair exclusive with
  // each other.
  auto* group = new QButtonGroup(owner);
  group->addButton(first);
  group->addButton(second);
}

QHBoxLayout* Row(QGridLayout* grid, int row, QLabel* caption) {
  // A null caption leaves column 0 empty, for rows that continue the one above.
  if (caption != nullptr) grid->addWidget(caption, row, 0);
  auto* box = new QHBoxLayout;
  grid->addLayout(box, row, 1);
  return box;
}

}  // namespace

void TZLayoutObjectDialog::SetResponder(Responder responder) {
  CurrentResponder() = std::move(responder);
}

TZLayoutObjectDialog::TZLayoutObjectDialog(TPropertiesContext& context, TLayoutObject& object,
                                           QWidget* parent)
    : QDialog(parent), context_(context), object_(object) {
  setWindowTitle(ToQt(Text("Title", "Object Properties")));
  auto* column = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  column->addWidget(pages_);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->button(QDialogButtonBox::Ok)
      ->setText(ToQt(context_.Text(KString("\\Strings\\Dialog\\Ok"), KString("Ok"))));
  buttons_->button(QDialogButtonBox::Cancel)
      ->setText(ToQt(context_.Text(KString("\\Strings\\Dialog\\Cancel"), KString("Cancel"))));
  buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons_);
  BuildBasicPage();
}

// Example: key "Basic\Field" looks up "\Strings\Layout\Object\Dialog\Basic\Field" and falls back
// to `builtIn`.
KString TZLayoutObjectDialog::Text(const char* key, const char* builtIn) const {
  KString path("\\Strings\\Layout\\Object\\Dialog\\");
  path.Append(KString(key));
  return context_.Text(path, KString(builtIn));
}

QGridLayout* TZLayoutObjectDialog::AddPage(const char* key, const char* builtIn) {
  auto* page = new QWidget(pages_);
  auto* grid = new QGridLayout(page);
  // Column 2 holds no widgets and takes the spare width, so the caption and control columns keep
  // their natural size.
  grid->setColumnStretch(2, 1);
  pages_->addTab(page, ToQt(Text(key, builtIn)));
  return grid;
}

void TZLayoutObjectDialog::BuildBasicPage() {
  QGridLayout* grid = AddPage("Basic\\BasicTab", "Basic");
  QWidget* page = grid->parentWidget();
  const auto label = [&](const char* key, const char* builtIn) {
    return new QLabel(ToQt(Text(key, builtIn)), page);
  };
  int row = 0;

  QHBoxLayout* box = Row(grid, row++, label("Basic\\Position", "Position:"));
  box->addWidget(label("Basic\\Horiz", "Horiz."));
  // Positions run from -kMaxCoordinate to kMaxCoordinate, while sizes below start at 0.
  x_ = NumberField(page, 4, -TLayoutObject::kMaxCoordinate, TLayoutObject::kMaxCoordinate);
  box->addWidget(x_);
  box->addWidget(label("Basic\\Vert", "Vert."));
  y_ = NumberField(page, 4, -TLayoutObject::kMaxCoordinate, TLayoutObject::kMaxCoordinate);
  box->addWidget(y_);
  box->addStretch(1);

  box = Row(grid, row++, label("Basic\\Size", "Size:"));
  box->addWidget(label("Basic\\Width", "Width"));
  width_ = NumberField(page, 4, 0, TLayoutObject::kMaxSide);
  box->addWidget(width_);
  box->addWidget(label("Basic\\Height", "Height"));
  height_ = NumberField(page, 4, 0, TLayoutObject::kMaxSide);
  box->addWidget(height_);
  box->addStretch(1);

  // Only objects that can stretch get these boxes; otherwise stretch_ and keepAspect_ stay null,
  // and later code checks stretch_ before using either.
  if (object_.CanStretch()) {
    box = Row(grid, row++, nullptr);
    stretch_ = new QCheckBox(ToQt(Text("Basic\\Stretch", "Stretch")), page);
    keepAspect_ = new QCheckBox(ToQt(Text("Basic\\KeepAspect", "Keep aspect")), page);
    box->addWidget(stretch_);
    box->addWidget(keepAspect_);
    box->addStretch(1);
  }

  box = Row(grid, row++, label("Basic\\Type", "Type:"));
  static_ = new QRadioButton(ToQt(Text("Basic\\TypeStatic", "Static")), page);
  dynamic_ = new QRadioButton(ToQt(Text("Basic\\TypeDynamic", "Dynamic")), page);
  Pair(page, static_, dynamic_);
  box->addWidget(static_);
  box->addWidget(dynamic_);
  box->addStretch(1);

  box = Row(grid, row++, label("Basic\\Source", "Source:"));
  layoutDefault_ = new QRadioButton(ToQt(Text("Basic\\SrcLayout", "Layout default")), page);
  localOverride_ = new QRadioButton(ToQt(Text("Basic\\SrcLocal", "Local override")), page);
  Pair(page, layoutDefault_, localOverride_);
  box->addWidget(layoutDefault_);
  box->addWidget(localOverride_);
  box->addStretch(1);

  box = Row(grid, row++, nullptr);
  anySource_ = new QRadioButton(ToQt(Text("Basic\\SrcAny", "Any source")), page);
  selectedSources_ = new QRadioButton(ToQt(Text("Basic\\SrcSelected", "Selected sources:")), page);
  Pair(page, anySource_, selectedSources_);
  sourceList_ = new TZSourceList(page);
  box->addWidget(anySource_);
  box->addWidget(selectedSources_);
  box->addWidget(sourceList_);
  box->addStretch(1);

  box = Row(grid, row++, label("Basic\\Field", "Field:"));
  field_ = new QComboBox(page);
  field_->setEditable(true);
  field_->setInsertPolicy(QComboBox::NoInsert);
  SizeList(field_, 16, 20);
  box->addWidget(field_);
  box->addStretch(1);

  box = Row(grid, row++, label("Basic\\Trigger", "Trigger:"));
  // The trigger name and the trigger time each take at most 15 characters.
  trigger_ = TextField(page, 8, 15);
  box->addWidget(trigger_);
  box->addWidget(label("Basic\\TriggerTime", "Time"));
  triggerTime_ = TextField(page, 8, 15);
  box->addWidget(triggerTime_);
  box->addStretch(1);
  grid->setRowStretch(row, 1);

  // The object's values.
  x_->setText(QString::number(object_.Position().x));
  y_->setText(QString::number(object_.Position().y));
  width_->setText(QString::number(object_.Size().x));
  height_->setText(QString::number(object_.Size().y));
  if (stretch_ != nullptr) {
    // Stretch is checked for any mode but kStretchNone, and Keep aspect only for
    // kStretchKeepAspect.
    stretch_->setChecked(object_.StretchMode() != TLayoutObject::kStretchNone);
    keepAspect_->setChecked(object_.StretchMode() == TLayoutObject::kStretchKeepAspect);
  }
  (object_.IsDynamic() ? dynamic_ : static_)->setChecked(true);
  (object_.HasLocalOverride() ? localOverride_ : layoutDefault_)->setChecked(true);
  (object_.SourceMode() == 1 ? selectedSources_ : anySource_)->setChecked(true);
  // Kept so RebuildFieldList can size the layout's selection and pick field names from the same
  // definitions the list shows.
  definitions_ = context_.Definitions();
  std::vector<KString> labels;
  for (const TDefinitionChoice& definition : definitions_) labels.push_back(definition.Label());
  sourceList_->SetEntries(labels,
                          SelectionOf(object_.SourceMask(), static_cast<int>(labels.size())));
  field_->setEditText(ToQt(object_.FieldName()));
  trigger_->setText(ToQt(object_.TriggerName()));
  // A time of zero or less leaves the field empty; a positive one is written with
  // KTimeValue::kTenth and the context's separators.
  if (object_.TriggerTime() > 0)
    triggerTime_->setText(ToQt(KTimeValue::MillisecondsToField(
        object_.TriggerTime(), KTimeValue::kTenth, context_.TimeSeparators())));

  // Watching starts only after the filling above, so none of the object's own values count as
  // changes.
  for (QLineEdit* field : {x_, y_, width_, height_, trigger_, triggerTime_}) marks_.Watch(field);
  for (QRadioButton* button :
       {static_, dynamic_, layoutDefault_, localOverride_, anySource_, selectedSources_})
    marks_.Watch(button);
  marks_.Watch(field_);
  if (stretch_ != nullptr) {
    marks_.Watch(stretch_);
    marks_.Watch(keepAspect_);
    // Command runs only on clicks, so Prepare calls the Update methods itself for the initial
    // state.
    connect(stretch_, &QCheckBox::clicked, this, [this] { Command(KCommand::kStretchToggled); });
  }
  for (QRadioButton* type : {static_, dynamic_})
    connect(type, &QRadioButton::clicked, this, [this] { Command(KCommand::kTypeChanged); });
  for (QRadioButton* source : {layoutDefault_, localOverride_, anySource_, selectedSources_})
    connect(source, &QRadioButton::clicked, this, [this] { Command(KCommand::kSourceChanged); });
  // The list has no signal Watch knows, so a toggle marks it by hand before the field list is
  // rebuilt.
  sourceList_->OnToggled([this] {
    marks_.Mark(sourceList_);
    Command(KCommand::kSourceChanged);
  });
}

void TZLayoutObjectDialog::Prepare(bool multiple) {
  // The constructor runs none of the Update methods, so this brings the enabled states in line
  // with the filled values before showing.
  multiple_ = multiple;
  UpdateStretch();
  UpdateType();
  PreparePage();
}

bool TZLayoutObjectDialog::Execute(bool multiple) {
  Prepare(multiple);
  // Unlike TZLayoutDialog::Execute, nothing is applied here; the caller runs ApplyTo after a
  // confirmation.
  if (const Responder& responder = CurrentResponder()) return responder(*this);
  // Nobody could answer a dialog on a platform without a screen.
  if (!KZApplication::HasDisplay()) return false;
  // Without a display this returns false before exec, so no dialog is shown.
  return exec() == QDialog::Accepted;
}

void TZLayoutObjectDialog::Command(KCommand command) {
  switch (command) {
    case KCommand::kStretchToggled:
      UpdateStretch();
      break;
    case KCommand::kTypeChanged:
      UpdateType();
      break;
    case KCommand::kSourceChanged:
      UpdateSource();
      break;
    default:
      break;
  }
}

void TZLayoutObjectDialog::UpdateStretch() {
  // Without Stretch, Keep aspect is unchecked and disabled; BasicEdits reads both boxes together,
  // so this is consistent with the mode it derives.
  if (stretch_ == nullptr) return;
  if (!stretch_->isChecked()) keepAspect_->setChecked(false);
  keepAspect_->setEnabled(stretch_->isChecked());
}

void TZLayoutObjectDialog::UpdateType() {
  // Layout default, Local override and the field list are usable only for a dynamic object.
  const bool dynamic = dynamic_->isChecked();
  for (QWidget* control : std::initializer_list<QWidget*>{layoutDefault_, localOverride_, field_})
    control->setEnabled(dynamic);
  if (dynamic) {
    // A dynamic object takes its source states from UpdateSource, which also rebuilds the field
    // list.
    UpdateSource();
    return;
  }
  for (QWidget* control :
       std::initializer_list<QWidget*>{anySource_, selectedSources_, sourceList_})
    control->setEnabled(false);
  // The list goes; the name stays, and is applied only when edited.
  const QString name = field_->currentText();
  field_->clear();
  field_->setEditText(name);
}

void TZLayoutObjectDialog::UpdateSource() {
  // A static object keeps the source controls that UpdateType disabled.
  if (!dynamic_->isChecked()) return;
  const bool local = localOverride_->isChecked();
  anySource_->setEnabled(local);
  selectedSources_->setEnabled(local);
  // The definition list is usable only with Local override and Selected sources both chosen.
  sourceList_->setEnabled(local && selectedSources_->isChecked());
  RebuildFieldList();
}

void TZLayoutObjectDialog::RebuildFieldList() {
  // The wait pointer shows until the scope ends at the return, even if the rebuild takes long.
  TWaitPointerScope wait(context_);
  std::vector<bool> selection;
  const std::vector<bool>* selected = nullptr;
  // With Local override, only Selected sources passes the list's checks, and Any source passes
  // null. With Layout default, a layout in mode 1 passes its mask, otherwise null. A layout mask
  // of 6 with three definitions selects the second and third.
  if (localOverride_->isChecked()) {
    if (selectedSources_->isChecked()) {
      selection = sourceList_->Selection();
      selected = &selection;
    }
  } else if (const TLayout* layout = object_.Layout();
             layout != nullptr && layout->SourceMode() == 1) {
    selection = SelectionOf(layout->SourceMask(), static_cast<int>(definitions_.size()));
    selected = &selection;
  }
  // What the operator typed survives; otherwise the object's own name.
  const QString name = marks_.Changed(field_) ? field_->currentText() : ToQt(object_.FieldName());
  field_->clear();
  for (const KString& field : FieldNamesOf(definitions_, selected)) field_->addItem(ToQt(field));
  // No entry is left selected, and the saved name is then put back as the edit text.
  field_->setCurrentIndex(-1);
  field_->setEditText(name);
}

TObjectEdits TZLayoutObjectDialog::BasicEdits() const {
  TObjectEdits edits;
  // An unmarked field yields no value, and a marked one goes through ParseNumber.
  const auto number = [this](QLineEdit* field) -> std::optional<int> {
    if (!marks_.Changed(field)) return std::nullopt;
    return ParseNumber(FromQt(field->text()));
  };
  edits.x = number(x_);
  edits.y = number(y_);
  edits.width = number(width_);
  edits.height = number(height_);
  // A click on either box sets the whole mode from both: Stretch off gives kStretchNone, Stretch
  // with Keep aspect gives kStretchKeepAspect, and Stretch alone gives kStretchOn.
  if (stretch_ != nullptr && (marks_.Changed(stretch_) || marks_.Changed(keepAspect_))) {
    edits.stretchMode = !stretch_->isChecked()     ? TLayoutObject::kStretchNone
                        : keepAspect_->isChecked() ? TLayoutObject::kStretchKeepAspect
                                                   : TLayoutObject::kStretchOn;
  }
  // A pair counts as changed if either button was clicked, and its value is read from the second
  // button.
  if (marks_.Changed(static_) || marks_.Changed(dynamic_)) edits.dynamic = dynamic_->isChecked();
  if (marks_.Changed(layoutDefault_) || marks_.Changed(localOverride_))
    edits.localOverride = localOverride_->isChecked();
  if (marks_.Changed(anySource_) || marks_.Changed(selectedSources_))
    edits.sourceMode = selectedSources_->isChecked() ? 1 : 0;
  // The list is marked by the OnToggled callback in the constructor rather than by Watch.
  if (marks_.Changed(sourceList_)) edits.selectedSources = sourceList_->Selection();
  if (marks_.Changed(field_)) edits.field = FromQt(field_->currentText());
  if (marks_.Changed(trigger_)) edits.trigger = FromQt(trigger_->text());
  if (marks_.Changed(triggerTime_)) {
    int32_t milliseconds = 0;
    // An unreadable time means no timeout.
    if (!KTimeValue::FieldToMilliseconds(FromQt(triggerTime_->text()).View(), milliseconds,
                                         context_.TimeSeparators()))
      milliseconds = 0;
    // A marked field that is empty or unreadable therefore sets a time of 0.
    edits.triggerTimeMs = milliseconds;
  }
  return edits;
}

void TZLayoutObjectDialog::ApplyTo(TLayoutObject& object) {
  // Only the Basic page's edits; subclasses such as the bitmap dialog call this first and then
  // apply their own pages.
  BasicEdits().ApplyTo(object);
}
