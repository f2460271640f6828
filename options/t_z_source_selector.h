#pragma once

#include <QTreeWidget>

class KRGroup;
class TSources;

// The list of source subgroups with each one's live status; a subgroup
// marked deleted is drawn struck out.
class TZSourceSelector : public QTreeWidget {
 public:
  TZSourceSelector(const QString& nameTitle, const QString& statusTitle, QWidget* parent = nullptr);

  // Rebuilds the rows from the subgroups, keeping the selected row.
  void Fill(TSources& sources);
  // Only the status texts and the deleted marks, as often as wanted.
  void RefreshStatus(TSources& sources);
  KRGroup* GroupAt(int row) const;
  int Row() const;
  void SelectRow(int row);

 private:
  static void Mark(QTreeWidgetItem& item, const KRGroup& group);
};
