/*
 * Shows the Options dialog, whose General, Sources and Display tabs are built from a
 * TOptionsContext. The stored General and Display values are read once into stored_, and the
 * widgets start from them. Display edits only raise flags in changes_, so OK writes just those
 * groups. Source fields are written to the tree whenever another source is selected and again at
 * OK, so Cancel does not undo sources already stored, added or deleted. Apply runs the OK steps in
 * order (general, profile, shown source, display) and then calls the context's place and redraw
 * hooks.
 */
#include "options/t_z_options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "config/k_r_group.h"
#include "config/k_r_string.h"
#include "config/k_registry.h"
#include "options/t_z_options_text.h"
#include "options/t_z_port_control.h"
#include "options/t_z_source_selector.h"
#include "render/t_display_placement.h"
#include "sources/t_sources.h"

using TZOptionsText::FromQt;
using TZOptionsText::ToQt;

namespace {

constexpr int kStatusRefreshMs = 500;
constexpr int kMaxNameLength = 31;

void SetChecked(QButtonGroup* group, int id) {
  if (QAbstractButton* button = group->button(id)) button->setChecked(true);
}

}  // namespace

TZOptionsDialog::TZOptionsDialog(TOptionsContext context, int tab, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), root_(*context_.root) {
  setModal(true);
  setWindowTitle(Text("\\Strings\\Options\\Title", "Options"));
  // Read before the tabs are built, because the builders check buttons from it.
  stored_ = TOptionsValues::Read(root_);
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  tabs_->addTab(BuildGeneral(), Text("\\Strings\\Options\\General\\Title", "General"));
  tabs_->addTab(BuildSources(), Text("\\Strings\\Options\\Source\\Title", "Sources"));
  tabs_->addTab(BuildDisplay(), Text("\\Strings\\Options\\Display\\Title", "Display"));
  // Index 0 is General, 1 Sources and 2 Display.
  tabs_->setCurrentIndex(tab);
  layout->addWidget(tabs_);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->button(QDialogButtonBox::Ok)->setText(Text("\\Strings\\Dialog\\Ok", "Ok"));
  buttons_->button(QDialogButtonBox::Cancel)->setText(Text("\\Strings\\Dialog\\Cancel", "Cancel"));
  layout->addWidget(buttons_);
  // OK goes to Apply, which calls accept itself at the end.
  QObject::connect(buttons_, &QDialogButtonBox::accepted, this, [this] { Apply(); });
  QObject::connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(sizeHint().expandedTo(QSize(760, 480)));
}

TZOptionsDialog::~TZOptionsDialog() = default;

QString TZOptionsDialog::Text(const char* path, const char* builtIn) const {
  return TZOptionsText::Get(root_, path, builtIn);
}

QButtonGroup* TZOptionsDialog::AddRadios(QLayout& into, const QString& title,
                                         const QStringList& labels) {
  auto* box = new QGroupBox(title, this);
  auto* row = new QHBoxLayout(box);
  auto* group = new QButtonGroup(box);
  // Each button's id is its label's index, so checkedId equals the stored value.
  for (int id = 0; id < labels.size(); ++id) {
    auto* radio = new QRadioButton(labels[id], box);
    group->addButton(radio, id);
    row->addWidget(radio);
  }
  row->addStretch();
  into.addWidget(box);
  return group;
}

// General.

QWidget* TZOptionsDialog::BuildGeneral() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  restore_ =
      AddRadios(*column, Text("\\Strings\\Options\\General\\RestoreLayouts", "Restore Layouts:"),
                {Text("\\Strings\\Options\\General\\RLOff", "Off"),
                 Text("\\Strings\\Options\\General\\RLMemorized", "Memorized"),
                 Text("\\Strings\\Options\\General\\RLLeftOpen", "Left open")});
  SetChecked(restore_, stored_.restoreChoice);
  auto* form = new QFormLayout;
  profile_ = new QComboBox(page);
  form->addRow(Text("\\Strings\\Options\\General\\Profile", "Profile:*"), profile_);
  column->addLayout(form);
  auto* note =
      new QLabel(Text("\\Strings\\Options\\General\\Restart",
                      "*Changes to this setting take effect the next time Telvane is run."),
                 page);
  note->setWordWrap(true);
  column->addWidget(note);
  column->addStretch();
  FillProfiles();
  // activated fires only on the operator's choice, not on the index FillProfiles sets.
  QObject::connect(profile_, &QComboBox::activated, this, [this] { profileChanged_ = true; });
  return page;
}

void TZOptionsDialog::FillProfiles() {
  // The first entry has no data; Apply turns index 0 into an empty name, which means the standard
  // profile.
  profile_->addItem(Text("\\Strings\\Options\\General\\ProfileStd", "<standard>"));
  const QString own = ToQt(context_.standardProfile);
  const QStringList files = QDir(ToQt(context_.profileFolder))
                                .entryList({QStringLiteral("*.cfg")}, QDir::Files, QDir::Name);
  const QString current = context_.readProfile ? ToQt(context_.readProfile()) : QString();
  for (const QString& file : files) {
    if (file == own) continue;
    // Drops the four characters of ".cfg": "night.cfg" becomes "night".
    const QString name = file.left(file.size() - 4);
    profile_->addItem(name, name);
    // A remembered profile whose file is gone leaves "<standard>" selected.
    if (!current.isEmpty() && name == current) profile_->setCurrentIndex(profile_->count() - 1);
  }
}

// Sources.

QWidget* TZOptionsDialog::BuildSources() {
  auto* page = new QWidget(this);
  auto* row = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  selector_ = new TZSourceSelector(Text("\\Strings\\Options\\Source\\ListName", "Source"),
                                   Text("\\Strings\\Options\\Source\\ListStatus", "Status"), page);
  left->addWidget(selector_);
  auto* buttons = new QHBoxLayout;
  new_ = new QPushButton(Text("\\Strings\\Options\\Source\\New", "New"), page);
  delete_ = new QPushButton(Text("\\Strings\\Options\\Source\\Delete", "Delete"), page);
  buttons->addWidget(new_);
  buttons->addWidget(delete_);
  left->addLayout(buttons);
  row->addLayout(left, 2);

  auto* right = new QVBoxLayout;
  auto* form = new QFormLayout;
  script_ = new QComboBox(page);
  form->addRow(Text("\\Strings\\Options\\Source\\Script", "Script:"), script_);
  name_ = new QLineEdit(page);
  name_->setMaxLength(kMaxNameLength);
  form->addRow(Text("\\Strings\\Options\\Source\\Name", "Name:"), name_);
  right->addLayout(form);
  charMode_ = AddRadios(*right, Text("\\Strings\\Options\\Source\\CharMode", "Code Set:"),
                        {Text("\\Strings\\CharMode\\SingleByte", "Single Byte"),
                         Text("\\Strings\\CharMode\\Unicode", "Unicode"),
                         Text("\\Strings\\CharMode\\Native", "Native")});
  auto* portBox =
      new QGroupBox(Text("\\Strings\\Options\\Source\\SerialPort", "Serial Port:"), page);
  auto* portLayout = new QVBoxLayout(portBox);
  port_ = new TZPortControl(root_, context_.serialPorts, true, portBox);
  portLayout->addWidget(port_);
  right->addWidget(portBox);
  debugPort_ =
      new QPushButton(Text("\\Strings\\Options\\Source\\DebugPort", "Debug Port..."), page);
  right->addWidget(debugPort_, 0, Qt::AlignLeft);
  right->addStretch();
  row->addLayout(right, 3);

  QObject::connect(new_, &QPushButton::clicked, this, [this] { NewSource(); });
  QObject::connect(delete_, &QPushButton::clicked, this, [this] { DeleteSource(); });
  QObject::connect(debugPort_, &QPushButton::clicked, this, [this] { EditDebugPort(); });
  QObject::connect(selector_, &QTreeWidget::currentItemChanged, this,
                   [this] { ShowSource(selector_->GroupAt(selector_->Row())); });

  // Without sources, every source control stays disabled and no status timer runs.
  if (context_.sources == nullptr) {
    new_->setEnabled(false);
    delete_->setEnabled(false);
    EnableSourceFields(false);
    return page;
  }
  selector_->Fill(*context_.sources);
  EnableSourceFields(selector_->topLevelItemCount() > 0);
  if (selector_->topLevelItemCount() > 0) selector_->SelectRow(0);
  // The status column follows the sources while the dialog is open; the
  // program's feed keeps running under it.
  statusTimer_ = new QTimer(this);
  // The timer is parented to the dialog, so it stops when the dialog goes.
  statusTimer_->setInterval(kStatusRefreshMs);
  QObject::connect(statusTimer_, &QTimer::timeout, this,
                   [this] { selector_->RefreshStatus(*context_.sources); });
  statusTimer_->start();
  return page;
}

void TZOptionsDialog::EnableSourceFields(bool on) {
  for (QWidget* field :
       {static_cast<QWidget*>(script_), static_cast<QWidget*>(name_), static_cast<QWidget*>(port_)})
    field->setEnabled(on);
  for (QAbstractButton* button : charMode_->buttons()) button->setEnabled(on);
  // Id 2 is the Native button, which needs a multi-byte code page.
  if (on && !context_.multiByteCodePage) charMode_->button(2)->setEnabled(false);
  delete_->setEnabled(on && context_.sources != nullptr);
}

void TZOptionsDialog::FillScripts(const KString& current) {
  script_->clear();
  // Only string children of the Scripts group are offered, each listed by its value.
  if (KRGroup* scripts = root_.LookupGroup(u"\\Sources\\Scripts\\")) {
    for (KRNode* node : scripts->Children().Items<KRNode>()) {
      if (const auto* file = dynamic_cast<const KRString*>(node))
        script_->addItem(ToQt(file->Value()));
    }
  }
  // A script not found at this start (or none yet) stays what it is.
  int row = script_->findText(ToQt(current));
  if (row < 0) {
    // For example, a source naming a script that is not listed gets that name inserted first and
    // selected.
    script_->insertItem(0, ToQt(current));
    row = 0;
  }
  script_->setCurrentIndex(row);
}

void TZOptionsDialog::ShowSource(KRGroup* group) {
  // Choosing the same group again does nothing, so its fields are not stored and reloaded.
  if (group == shown_) return;
  StoreShownSource();
  shown_ = group;
  if (group == nullptr) return;
  const TSourceFields fields = TSourceFields::Read(*group);
  FillScripts(fields.script);
  name_->setText(ToQt(fields.name));
  SetChecked(charMode_, fields.charMode);
  port_->SetSpec(fields.serialPort);
}

void TZOptionsDialog::StoreShownSource() {
  if (shown_ == nullptr || context_.sources == nullptr) return;
  TSourceFields fields;
  fields.name = FromQt(name_->text());
  fields.script = FromQt(script_->currentText());
  // With no button checked, mode 0 is stored.
  fields.charMode = charMode_->checkedId() < 0 ? 0 : charMode_->checkedId();
  fields.serialPort = port_->Spec();
  fields.Store(*shown_, port_->IsChanged());
  // A group made by New is started once its fields are stored; if Start fails, it stays in
  // created_ so the next store tries again, and a deleted one is never started.
  if (created_.count(shown_) != 0 && !shown_->IsDeleted() && context_.sources->Start(*shown_))
    created_.erase(shown_);
  // Called on every store, whether the port changed or not.
  if (context_.portsChanged) context_.portsChanged();
  selector_->RefreshStatus(*context_.sources);
}

void TZOptionsDialog::NewSource() {
  if (context_.sources == nullptr) return;
  KRGroup* group = context_.sources->NewSourceGroup();
  if (group == nullptr) return;
  created_.insert(group);
  selector_->Fill(*context_.sources);
  // The fields were disabled while the list was empty.
  if (selector_->topLevelItemCount() == 1) EnableSourceFields(true);
  // Selecting the new last row shows it through ShowSource.
  selector_->SelectRow(selector_->topLevelItemCount() - 1);
}

void TZOptionsDialog::DeleteSource() {
  KRGroup* group = selector_->GroupAt(selector_->Row());
  if (group == nullptr || context_.sources == nullptr) return;
  // Not saved from now on; a running source stays until the next start.
  group->SetDeleted(true);
  selector_->Fill(*context_.sources);
}

void TZOptionsDialog::EditDebugPort() {
  KRString* setting = root_.LookupString(u"\\Sources\\DebugPort");
  // Without a DebugPort setting, the button does nothing.
  if (setting == nullptr) return;
  QDialog dialog(this);
  dialog.setWindowTitle(Text("\\Strings\\Options\\Source\\DebugPortTitle", "Debug Port"));
  auto* column = new QVBoxLayout(&dialog);
  auto* control = new TZPortControl(root_, context_.serialPorts, true, &dialog);
  control->setObjectName(QStringLiteral("debugPort"));
  control->SetSpec(setting->Value());
  column->addWidget(control);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(Text("\\Strings\\Dialog\\Ok", "Ok"));
  buttons->button(QDialogButtonBox::Cancel)->setText(Text("\\Strings\\Dialog\\Cancel", "Cancel"));
  column->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Through the setting's change path: the debug port reopens at once.
  if (dialog.exec() == QDialog::Accepted && control->IsChanged())
    setting->SetValue(control->Spec());
}

// Display.

QWidget* TZOptionsDialog::BuildDisplay() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  location_ = new QComboBox(page);
  // With no monitor list, only Other is offered.
  const int monitors = context_.monitors ? context_.monitors->Count() : 0;
  const QString monitor = Text("\\Strings\\Options\\Display\\Monitor", "Monitor");
  for (int n = 0; n < monitors; ++n)
    location_->addItem(monitor + QLatin1Char(' ') + QString::number(n + 1), n);
  location_->addItem(Text("\\Strings\\Options\\Display\\Other", "Other"), TOptionsValues::kOther);
  form->addRow(Text("\\Strings\\Options\\Display\\Location", "Location:"), location_);
  auto* place = new QHBoxLayout;
  // Captures page and place by reference; it is used only within this function.
  auto spin = [&](const char* path, const char* builtIn, int minimum) {
    auto* field = new QSpinBox(page);
    field->setRange(minimum, 100000);
    place->addWidget(new QLabel(Text(path, builtIn), page));
    place->addWidget(field);
    // Each value change marks the location as changed unless RefreshLocation is filling the
    // fields.
    QObject::connect(field, &QSpinBox::valueChanged, this, [this] { MarkLocationChanged(); });
    return field;
  };
  left_ = spin("\\Strings\\Options\\Display\\Left", "Left", -100000);
  top_ = spin("\\Strings\\Options\\Display\\Top", "Top", -100000);
  width_ = spin("\\Strings\\Options\\Display\\Width", "Width", 1);
  height_ = spin("\\Strings\\Options\\Display\\Height", "Height", 1);
  form->addRow(QString(), place);
  alwaysOnTop_ =
      new QCheckBox(Text("\\Strings\\Options\\Display\\AlwaysOnTop", "Always on top"), page);
  form->addRow(QString(), alwaysOnTop_);
  logoCorner_ = new QComboBox(page);
  logoCorner_->addItems({Text("\\Strings\\Options\\Display\\LCUL", "Upper left"),
                         Text("\\Strings\\Options\\Display\\LCUR", "Upper right"),
                         Text("\\Strings\\Options\\Display\\LCLL", "Lower left"),
                         Text("\\Strings\\Options\\Display\\LCLR", "Lower right")});
  // Read masks the corner to 0 to 3, which matches the four entries.
  logoCorner_->setCurrentIndex(stored_.logoCorner);
  column->addLayout(form);
  rotate_ = AddRadios(*column, Text("\\Strings\\Options\\Display\\Rotate", "Rotate:"),
                      {Text("\\Strings\\Options\\Display\\RotateOff", "Off"),
                       Text("\\Strings\\Options\\Display\\RotateLeft", "Left"),
                       Text("\\Strings\\Options\\Display\\RotateRight", "Right")});
  SetChecked(rotate_, stored_.rotate);
  auto* logoForm = new QFormLayout;
  logoForm->addRow(Text("\\Strings\\Options\\Display\\LogoCorner", "Quorvel Logo:"), logoCorner_);
  column->addLayout(logoForm);
  drawText_ = AddRadios(*column, Text("\\Strings\\Options\\Display\\DrawText", "Text Handling:"),
                        {Text("\\Strings\\Options\\Display\\DTCharacters", "Individual characters"),
                         Text("\\Strings\\Options\\Display\\DTAuto", "Auto"),
                         Text("\\Strings\\Options\\Display\\DTString", "Full string")});
  SetChecked(drawText_, stored_.drawText);
  scroll_ = AddRadios(*column, Text("\\Strings\\Options\\Display\\Scroll", "Scrolling:"),
                      {Text("\\Strings\\Options\\Display\\ScrollModeOff", "Off"),
                       Text("\\Strings\\Options\\Display\\ScrollModeOn", "On")});
  SetChecked(scroll_, stored_.scroll);
  column->addStretch();

  int row = location_->findData(stored_.monitor);
  // A stored monitor that is not listed falls to the first monitor when it is positive and
  // monitors exist, and to Other (the last row) otherwise: monitor 2 with one monitor selects row
  // 0.
  if (row < 0) row = stored_.monitor > 0 && monitors > 0 ? 0 : location_->count() - 1;
  location_->setCurrentIndex(row);
  // Fills the location fields while filling_ is set, so opening the tab marks no change.
  RefreshLocation();
  // activated and idClicked fire only on operator input, so these flags record only real edits.
  QObject::connect(location_, &QComboBox::activated, this, [this] {
    MarkLocationChanged();
    RefreshLocation();
  });
  QObject::connect(alwaysOnTop_, &QCheckBox::toggled, this, [this] { MarkLocationChanged(); });
  QObject::connect(rotate_, &QButtonGroup::idClicked, this, [this] { changes_.rotate = true; });
  QObject::connect(logoCorner_, &QComboBox::activated, this,
                   [this] { changes_.logoCorner = true; });
  QObject::connect(drawText_, &QButtonGroup::idClicked, this, [this] { changes_.drawText = true; });
  QObject::connect(scroll_, &QButtonGroup::idClicked, this, [this] { changes_.scroll = true; });
  return page;
}

void TZOptionsDialog::MarkLocationChanged() {
  if (!filling_) changes_.location = true;
}

void TZOptionsDialog::RefreshLocation() {
  // Filling the fields is not the operator's change.
  filling_ = true;
  // Other carries kOther, for which MonitorRect returns false.
  const int monitor = location_->currentData().toInt();
  KRect rect;
  const bool onMonitor = context_.monitors != nullptr &&
                         TOptionsValues::MonitorRect(*context_.monitors, monitor, rect);
  if (onMonitor) {
    left_->setValue(rect.left);
    top_->setValue(rect.top);
    // Right and bottom are inclusive: left 0 and right 1919 give a width of 1920.
    width_->setValue(rect.right - rect.left + 1);
    height_->setValue(rect.bottom - rect.top + 1);
    alwaysOnTop_->setChecked(false);
  } else {
    left_->setValue(stored_.left);
    top_->setValue(stored_.top);
    width_->setValue(stored_.width);
    height_->setValue(stored_.height);
    alwaysOnTop_->setChecked(stored_.alwaysOnTop);
  }
  for (QWidget* field :
       {static_cast<QWidget*>(left_), static_cast<QWidget*>(top_), static_cast<QWidget*>(width_),
        static_cast<QWidget*>(height_), static_cast<QWidget*>(alwaysOnTop_)})
    field->setEnabled(!onMonitor);
  filling_ = false;
}

// OK.

void TZOptionsDialog::Apply() {
  // Starts from stored_, so a group with nothing checked keeps its stored value.
  TOptionsValues values = stored_;
  values.restoreChoice = restore_->checkedId() < 0 ? stored_.restoreChoice : restore_->checkedId();
  values.StoreGeneral(root_);

  if (profileChanged_ && context_.writeProfile) {
    // Index 0 is "<standard>" and is written as an empty name.
    const QString name =
        profile_->currentIndex() <= 0 ? QString() : profile_->currentData().toString();
    context_.writeProfile(FromQt(name));
  }

  // Pending source edits are stored before the display values.
  StoreShownSource();

  values.monitor = location_->currentData().toInt();
  values.left = left_->value();
  values.top = top_->value();
  values.width = width_->value();
  values.height = height_->value();
  values.alwaysOnTop = alwaysOnTop_->isChecked();
  values.rotate = rotate_->checkedId() < 0 ? stored_.rotate : rotate_->checkedId();
  values.logoCorner =
      logoCorner_->currentIndex() < 0 ? stored_.logoCorner : logoCorner_->currentIndex();
  values.drawText = drawText_->checkedId() < 0 ? stored_.drawText : drawText_->checkedId();
  values.scroll = scroll_->checkedId() < 0 ? stored_.scroll : scroll_->checkedId();
  // Only the groups flagged in changes_ are written; the returned effects decide which display
  // hooks run.
  const TOptionsValues::Effects effects = values.StoreDisplay(root_, changes_);
  if (effects.place && context_.placeDisplay) context_.placeDisplay();
  if (effects.redraw && context_.redrawDisplay) context_.redrawDisplay();
  // Closes the dialog; done runs only after all the stores above.
  accept();
}
