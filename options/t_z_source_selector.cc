/*
 * Lists one row per source subgroup, storing the subgroup's pointer in the row under a private
 * role so GroupAt can return it. Fill rebuilds the rows quietly and restores the selected row by
 * index; RefreshStatus then writes each row's name from the subgroup's Name text and its status
 * from TSources. RefreshStatus touches only texts and the deleted styling, so it can run
 * repeatedly.
 */
#include "options/t_z_source_selector.h"

#include <QHeaderView>

#include "config/k_r_group.h"
#include "options/t_z_options_text.h"
#include "sources/t_sources.h"

using TZOptionsText::ToQt;

namespace {

// Holds the KRGroup pointer as a void*, stored in column 0 only.
constexpr int kGroupRole = Qt::UserRole + 1;

}  // namespace

TZSourceSelector::TZSourceSelector(const QString& nameTitle, const QString& statusTitle,
                                   QWidget* parent)
    : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({nameTitle, statusTitle});
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setAllColumnsShowFocus(true);
  header()->setStretchLastSection(true);
  setColumnWidth(0, 160);
}

void TZSourceSelector::Fill(TSources& sources) {
  // Saved before `clear` empties the list; the same index is restored, so it may now name a
  // different subgroup.
  const int row = Row();
  // Blocks selection signals while the rows are cleared and rebuilt.
  const QSignalBlocker quiet(this);
  clear();
  for (int n = 0; n < sources.SubgroupCount(); ++n) {
    KRGroup* group = sources.Subgroup(n);
    auto* item = new QTreeWidgetItem(this);
    item->setData(0, kGroupRole, QVariant::fromValue(static_cast<void*>(group)));
  }
  RefreshStatus(sources);
  if (row >= 0 && row < topLevelItemCount()) setCurrentItem(topLevelItem(row));
}

void TZSourceSelector::RefreshStatus(TSources& sources) {
  for (int row = 0; row < topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = topLevelItem(row);
    const KRGroup* group = GroupAt(row);
    if (group == nullptr) continue;
    const QString name = ToQt(const_cast<KRGroup*>(group)->LookupText(u"Name"));
    const QString status = ToQt(sources.Status(*group));
    // Texts are written only when they differ.
    if (item->text(0) != name) item->setText(0, name);
    if (item->text(1) != status) item->setText(1, status);
    Mark(*item, *group);
  }
}

void TZSourceSelector::Mark(QTreeWidgetItem& item, const KRGroup& group) {
  QFont font = item.font(0);
  // Returns early when the strike-out already matches the deleted state, so repeated refreshes
  // leave the row alone.
  if (font.strikeOut() == group.IsDeleted()) return;
  font.setStrikeOut(group.IsDeleted());
  for (int column = 0; column < 2; ++column) {
    item.setFont(column, font);
    // Deleted rows are drawn gray; the default brush restores the normal colour.
    item.setForeground(column, group.IsDeleted() ? QBrush(Qt::gray) : QBrush());
  }
}

KRGroup* TZSourceSelector::GroupAt(int row) const {
  // A negative or out-of-range row gives null, as does a row without a stored pointer.
  const QTreeWidgetItem* item = row >= 0 ? topLevelItem(row) : nullptr;
  return item ? static_cast<KRGroup*>(item->data(0, kGroupRole).value<void*>()) : nullptr;
}

int TZSourceSelector::Row() const {
  QTreeWidgetItem* item = currentItem();
  return item ? indexOfTopLevelItem(item) : -1;
}

void TZSourceSelector::SelectRow(int row) {
  if (row >= 0 && row < topLevelItemCount()) setCurrentItem(topLevelItem(row));
}
