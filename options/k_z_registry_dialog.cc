/*
 * Edits the live settings tree in a modal dialog: KZNodeSelector lists every node as an indented
 * row, and selecting a row makes KZRegistryDialog show that node's name, type, value and comment.
 * Each row keeps a raw pointer to its node, so the list stays valid only while those nodes live.
 * An edited value goes back into its node by ParseValue only when the dialog leaves that node:
 * another row is chosen, a setting is added, or the dialog closes by any route. New settings go in
 * beside the selection. Delete only toggles a mark on the node. A process-wide responder can
 * answer the New question in place of the operator.
 */
#include "options/k_z_registry_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/k_r_group.h"
#include "config/k_r_node.h"
#include "config/k_r_types.h"
#include "gui/k_z_message_rules.h"
#include "options/t_z_options_text.h"

using TZOptionsText::FromQt;
using TZOptionsText::ToQt;

namespace {

// Row data slot in column 0 that holds the node pointer; it is read back by NodeOf.
constexpr int kNodeRole = Qt::UserRole + 1;
constexpr int kMaxValueLength = 255;

// A function-local static, so one responder serves every dialog; an empty function means the
// operator is asked.
KZRegistryDialog::NewSettingResponder& CurrentResponder() {
  static KZRegistryDialog::NewSettingResponder responder;
  return responder;
}

// The first character of a new name must be an ASCII letter, digit or underscore, or a code from
// 192 to 255 other than the two excluded ones.
bool IsNameStart(char16_t ch) {
  return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') ||
         ch == u'_' || (ch >= 192 && ch <= 255 && ch != 215 && ch != 247);
}

}  // namespace

// The node list.

KZNodeSelector::KZNodeSelector(KRGroup& root, QWidget* parent) : QTreeWidget(parent), root_(root) {
  setColumnCount(2);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  // Qt's own expand controls are off; only Toggle, on a click in column 0, opens or closes a
  // group.
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  // The names carry the indentation; the first column only the +/- mark.
  setTreePosition(1);
  setIndentation(kIndent);
  setSelectionMode(QAbstractItemView::SingleSelection);
  header()->setSectionResizeMode(0, QHeaderView::Fixed);
  setColumnWidth(0, 20);
  QObject::connect(this, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem* item, int column) { Toggle(item, column); });
  // Builds the rows once; later rebuilds come from the dialog after New.
  Fill();
}

void KZNodeSelector::Fill(KRNode* select) {
  // Blocks signals so that clear() and setCurrentItem do not emit currentItemChanged; otherwise
  // the dialog would store and switch nodes partway through the rebuild.
  const QSignalBlocker quiet(this);
  clear();
  AddChildren(root_, nullptr);
  if (QTreeWidgetItem* item = ItemOf(select)) setCurrentItem(item);
}

void KZNodeSelector::AddChildren(KRGroup& group, QTreeWidgetItem* parent) {
  for (KRNode* node : group.Children().Items<KRNode>()) {
    // Top-level nodes become top-level rows, and deeper nodes become children of their group's
    // row.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    // The node pointer is stored untyped as void* and cast back in NodeOf.
    item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(node)));
    item->setText(1, ToQt(node->Name()));
    MarkRow(*item);
    if (!node->IsGroup()) continue;
    auto* child = static_cast<KRGroup*>(node);
    item->setText(0, child->IsExpanded() ? QStringLiteral("-") : QStringLiteral("+"));
    AddChildren(*child, item);
    // Expanded only after the children exist, taking the group's own flag, so a rebuild keeps each
    // group open or closed as before.
    item->setExpanded(child->IsExpanded());
  }
}

KRNode* KZNodeSelector::NodeOf(const QTreeWidgetItem* item) const {
  return item ? static_cast<KRNode*>(item->data(0, kNodeRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* KZNodeSelector::ItemOf(const KRNode* node) const {
  if (node == nullptr) return nullptr;
  // A linear walk over every row in the tree, comparing stored pointers.
  for (QTreeWidgetItemIterator it(const_cast<KZNodeSelector*>(this)); *it; ++it)
    if (NodeOf(*it) == node) return *it;
  return nullptr;
}

void KZNodeSelector::MarkRow(QTreeWidgetItem& item) {
  const KRNode* node = NodeOf(&item);
  if (node == nullptr) return;
  QFont font = item.font(1);
  font.setStrikeOut(node->IsDeleted());
  item.setFont(1, font);
  item.setForeground(1, node->IsDeleted() ? QBrush(Qt::gray) : QBrush());
}

void KZNodeSelector::Toggle(QTreeWidgetItem* item, int column) {
  KRNode* node = NodeOf(item);
  // Only a click in the mark column of a group row has any effect; clicks on names only select.
  if (column != 0 || node == nullptr || !node->IsGroup()) return;
  auto* group = static_cast<KRGroup*>(node);
  // The open state lives in the KRGroup itself, so Fill can restore it later.
  group->SetExpanded(!group->IsExpanded());
  item->setExpanded(group->IsExpanded());
  item->setText(0, group->IsExpanded() ? QStringLiteral("-") : QStringLiteral("+"));
}

// The dialog.

void KZRegistryDialog::SetNewSettingResponder(NewSettingResponder responder) {
  // Replaces any earlier responder; passing an empty function brings back the interactive
  // question.
  CurrentResponder() = std::move(responder);
}

KZRegistryDialog::KZRegistryDialog(KRGroup& root, QWidget* parent, std::function<void()> changed)
    : QDialog(parent), root_(root), changed_(std::move(changed)) {
  setModal(true);
  setWindowTitle(Text("Title", "Other Settings"));
  resize(720, 480);
  auto* row = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(Text("Settings", "Settings:"), this));
  nodes_ = new KZNodeSelector(root_, this);
  left->addWidget(nodes_);
  auto* buttons = new QHBoxLayout;
  new_ = new QPushButton(Text("New", "New"), this);
  delete_ = new QPushButton(Text("Delete", "Delete"), this);
  buttons->addWidget(new_);
  buttons->addWidget(delete_);
  left->addLayout(buttons);
  row->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  auto* form = new QFormLayout;
  name_ = new QLineEdit(this);
  name_->setReadOnly(true);
  type_ = new QLineEdit(this);
  type_->setReadOnly(true);
  value_ = new QLineEdit(this);
  value_->setMaxLength(kMaxValueLength);
  form->addRow(Text("Name", "Name:"), name_);
  form->addRow(Text("Type", "Type:"), type_);
  form->addRow(Text("Value", "Value:"), value_);
  right->addLayout(form);
  comment_ = new QPlainTextEdit(this);
  comment_->setReadOnly(true);
  right->addWidget(comment_);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  close->button(QDialogButtonBox::Ok)
      ->setText(TZOptionsText::Get(root_, "\\Strings\\Dialog\\Ok", "Ok"));
  right->addWidget(close);
  row->addLayout(right, 1);

  QObject::connect(close, &QDialogButtonBox::accepted, this, &QDialog::accept);
  QObject::connect(nodes_, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* item) { Show(nodes_->NodeOf(item)); });
  // textEdited fires only on typing, not on setText, so filling the field in Show never counts as
  // a change.
  QObject::connect(value_, &QLineEdit::textEdited, this, [this] { valueChanged_ = true; });
  QObject::connect(delete_, &QPushButton::clicked, this, [this] { ToggleDeleted(); });
  QObject::connect(new_, &QPushButton::clicked, this, [this] { AskNewSetting(); });
  // Starts with no node, so Delete and the value field are disabled.
  Show(nullptr);
}

QString KZRegistryDialog::Text(const char* key, const char* builtIn) const {
  KString path("\\Strings\\OtherSettings\\");
  path.AppendUtf8(key);
  return TZOptionsText::Get(root_, path.ToUtf8().c_str(), builtIn);
}

void KZRegistryDialog::Show(KRNode* node) {
  // Must come before shown_ changes, or the edit would go into the wrong node.
  StoreValue();
  shown_ = node;
  valueChanged_ = false;
  delete_->setEnabled(node != nullptr);
  value_->setEnabled(node != nullptr && !node->IsGroup());
  if (node == nullptr) {
    name_->clear();
    type_->clear();
    value_->clear();
    comment_->clear();
    return;
  }
  name_->setText(ToQt(node->Name()));
  type_->setText(ToQt(node->TypeName()));
  KString value;
  node->FormatValue(value);
  // A longer value stays whole however it is edited.
  value_->setMaxLength(std::max(kMaxValueLength, value.Length()));
  value_->setText(ToQt(value));
  KString path(u"\\Strings\\Registry\\Comments");
  // FullPath fills in the rest of the lookup path from the node, after the comments prefix.
  node->FullPath(path);
  comment_->setPlainText(ToQt(KZMessageRules::WithLineBreaks(root_.LookupText(path))));
  delete_->setText(node->IsDeleted() ? Text("Undelete", "Undelete") : Text("Delete", "Delete"));
}

void KZRegistryDialog::StoreValue() {
  // Groups have no value, and an untouched field is never parsed.
  if (shown_ == nullptr || !valueChanged_ || shown_->IsGroup()) return;
  // Cleared first, so a later Show or done does not store the same text again.
  valueChanged_ = false;
  const KString text = FromQt(value_->text());
  std::u16string_view view = text.View();
  // The type reads what it can; the change path of the value sees it.
  shown_->ParseValue(view);
  // Called after every parse, whatever ParseValue made of the text.
  if (changed_) changed_();
}

void KZRegistryDialog::done(int result) {
  // accept, reject and closing the window all end here, so a typed value is stored even when the
  // dialog is cancelled.
  StoreValue();
  QDialog::done(result);
}

void KZRegistryDialog::ToggleDeleted() {
  if (shown_ == nullptr) return;
  // The node stays in the tree; only its mark flips, and this is the dialog's sole undo.
  shown_->SetDeleted(!shown_->IsDeleted());
  if (QTreeWidgetItem* item = nodes_->ItemOf(shown_)) nodes_->MarkRow(*item);
  delete_->setText(shown_->IsDeleted() ? Text("Undelete", "Undelete") : Text("Delete", "Delete"));
}

KRNode* KZRegistryDialog::AddSetting(const QString& typeName, const QString& name) {
  const KString text = FromQt(name.trimmed());
  // Surrounding spaces are trimmed, so "  Baud " becomes "Baud"; an empty name, one that is too
  // long, one with a bad first character, or one containing a backslash or colon gives null.
  if (text.IsEmpty() || text.Length() > KRNode::kMaxNameLength || !IsNameStart(text.At(0)) ||
      text.Contains(u'\\') || text.Contains(u':'))
    return nullptr;
  KRNode* selected = nodes_->Selected();
  KRGroup* group = &root_;
  KRNode* previous = nullptr;
  // With a group selected, the node is appended inside it; with a value selected, it goes in that
  // value's parent next to it; with nothing selected, it is appended to the root.
  if (selected != nullptr && selected->IsGroup()) {
    group = static_cast<KRGroup*>(selected);
  } else if (selected != nullptr) {
    group = selected->Parent();
    previous = selected;
  }
  // A second node of one name could never be reached by its path.
  for (KRNode* sibling : group->Children().Items<KRNode>())
    if (sibling->Name().EqualsNoCase(text.View())) return nullptr;
  const KString type = FromQt(typeName);
  // Only the type name "Group", in any case, makes a group; any other name goes to NewChildValue,
  // and a null result there ends the call.
  KRNode* node =
      type.EqualsNoCase(u"Group") ? group->NewChildGroup() : group->NewChildValue(type.View());
  if (node == nullptr) return nullptr;
  node->SetName(text.View());
  if (previous != nullptr)
    group->Insert(node, previous);
  else
    group->Append(node);
  // Stores the pending edit of the node shown so far before the list is rebuilt.
  StoreValue();
  // Opens the parent group so that the new row is visible.
  if (group != &root_ && !static_cast<KRGroup*>(group)->IsExpanded()) group->SetExpanded(true);
  // Fill blocks signals, so the new selection fires no Show; the explicit Show that follows
  // displays the node.
  nodes_->Fill(node);
  Show(node);
  return node;
}

void KZRegistryDialog::AskNewSetting() {
  QString typeName;
  QString name;
  bool accepted = false;
  if (const NewSettingResponder& responder = CurrentResponder()) {
    accepted = responder(typeName, name);
  } else {
    QDialog ask(this);
    ask.setWindowTitle(Text("NewSetting", "New Setting"));
    auto* form = new QFormLayout(&ask);
    auto* types = new QComboBox(&ask);
    // Type slots without a prototype are skipped.
    for (int n = 0; n < KRTypes::Count(); ++n)
      if (const KRNode* prototype = KRTypes::At(n)) types->addItem(ToQt(prototype->TypeName()));
    // When there is more than one type, the second one is preselected.
    if (types->count() > 1) types->setCurrentIndex(1);
    form->addRow(Text("Type", "Type:"), types);
    auto* field = new QLineEdit(&ask);
    field->setMaxLength(KRNode::kMaxNameLength);
    form->addRow(Text("Name", "Name:"), field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    buttons->button(QDialogButtonBox::Ok)
        ->setText(TZOptionsText::Get(root_, "\\Strings\\Dialog\\Ok", "Ok"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(TZOptionsText::Get(root_, "\\Strings\\Dialog\\Cancel", "Cancel"));
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    accepted = ask.exec() == QDialog::Accepted;
    // Both fields are read even after Cancel, but they are used only when the dialog was accepted.
    typeName = types->currentText();
    name = field->text();
  }
  if (accepted) AddSetting(typeName, name);
}
