/*
 * Gives the dialogs their shared pieces: KString and QString conversion as UTF-16, field and list
 * sizing by character count, change tracking, and the pop-up list of packet definitions.
 * TZChangeMarks records a control only through the operator signals that Watch connects, so values
 * set by code never count. TZSourceList's menu stays open when a checkable entry is clicked, and
 * it reports each toggle through the callback set with OnToggled.
 */
#include "editor/t_z_dialog_controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>

QString ToQt(const KString& text) {
  // Both types hold UTF-16 code units, so the length carries over unit for unit.
  return QString::fromUtf16(text.Data(), static_cast<qsizetype>(text.Length()));
}

KString FromQt(const QString& text) {
  return KString(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                     static_cast<size_t>(text.size())));
}

namespace {

// The width is the advance of `chars` zeros in the widget's font; 4 measures "0000".
int CharsWidth(const QWidget* widget, int chars) {
  return widget->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0')));
}

}  // namespace

QLineEdit* TextField(QWidget* parent, int chars, int maxLength) {
  auto* field = new QLineEdit(parent);
  if (maxLength > 0) field->setMaxLength(maxLength);
  // Room for the characters plus the frame and the text margins.
  field->setFixedWidth(CharsWidth(field, chars) + 12);
  return field;
}

QLineEdit* NumberField(QWidget* parent, int chars, int min, int max) {
  QLineEdit* field = TextField(parent, chars);
  // The validator is parented to the field, so it is deleted along with the field.
  field->setValidator(new QIntValidator(min, max, field));
  return field;
}

void SizeList(QComboBox* list, int chars, int entries) {
  list->setMaxVisibleItems(entries);
  // The scroll bar's width is added so the text still fits when the list shows a scroll bar.
  list->setMinimumWidth(CharsWidth(list, chars) +
                        list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12);
}

void TZChangeMarks::Watch(QLineEdit* field) {
  QObject::connect(field, &QLineEdit::textEdited, [this, field] { Mark(field); });
}

void TZChangeMarks::Watch(QAbstractButton* button) {
  QObject::connect(button, &QAbstractButton::clicked, [this, button] { Mark(button); });
}

void TZChangeMarks::Watch(QComboBox* list) {
  // Picking an entry counts through activated, and typing into an editable list counts through its
  // line edit.
  QObject::connect(list, &QComboBox::activated, [this, list] { Mark(list); });
  if (list->lineEdit() != nullptr)
    QObject::connect(list->lineEdit(), &QLineEdit::textEdited, [this, list] { Mark(list); });
}

namespace {

// A list of check marks: a click toggles its entry and leaves the list open,
// so several definitions are chosen in one go.
class CheckMenu : public QMenu {
 public:
  using QMenu::QMenu;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QAction* action = activeAction();
    // Triggering toggles the check, and returning early skips QMenu's release handling, which
    // would close the menu; disabled or plain entries close it as usual.
    if (action != nullptr && action->isCheckable() && action->isEnabled()) {
      action->trigger();
      return;
    }
    QMenu::mouseReleaseEvent(event);
  }
};

}  // namespace

TZSourceList::TZSourceList(QWidget* parent) : QToolButton(parent), menu_(new CheckMenu(this)) {
  setArrowType(Qt::DownArrow);
  setPopupMode(QToolButton::InstantPopup);
  setMenu(menu_);
}

void TZSourceList::SetEntries(const std::vector<KString>& labels,
                              const std::vector<bool>& checked) {
  // The entries are rebuilt from scratch, so Selection and Entry follow the new labels only.
  menu_->clear();
  actions_.clear();
  for (size_t i = 0; i < labels.size(); ++i) {
    QAction* action = menu_->addAction(ToQt(labels[i]));
    action->setCheckable(true);
    // If `checked` is shorter than `labels`, the extra entries start unchecked.
    action->setChecked(i < checked.size() && checked[i]);
    // Selections are 32-bit masks: a later definition counts only with
    // "Any source".
    action->setEnabled(i < 32);
    connect(action, &QAction::triggered, this, [this] {
      // Without a callback a toggle changes only the check mark.
      if (toggled_) toggled_();
    });
    actions_.push_back(action);
  }
}

std::vector<bool> TZSourceList::Selection() const {
  std::vector<bool> selection;
  for (const QAction* action : actions_) selection.push_back(action->isChecked());
  return selection;
}

std::vector<bool> SelectionOf(uint32_t mask, int count) {
  // A count of zero or less gives an empty list, and entries from 32 on stay false; mask 5 with
  // count 4 gives true, false, true, false.
  std::vector<bool> selection(static_cast<size_t>(count > 0 ? count : 0), false);
  for (int i = 0; i < count && i < 32; ++i)
    selection[static_cast<size_t>(i)] = ((mask >> i) & 1) != 0;
  return selection;
}
