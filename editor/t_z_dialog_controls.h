#pragma once

#include <QString>
#include <QToolButton>
#include <functional>
#include <set>
#include <vector>

#include "base/k_string.h"

class QAbstractButton;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QWidget;

QString ToQt(const KString& text);
KString FromQt(const QString& text);

// A one-line field `chars` characters wide; `maxLength` 0 leaves the
// length free.
QLineEdit* TextField(QWidget* parent, int chars, int maxLength = 0);
// An integer field of `chars` characters that takes `min` to `max`.
QLineEdit* NumberField(QWidget* parent, int chars, int min, int max);
// Sizes a drop-down list for `chars` characters and `entries` visible rows.
void SizeList(QComboBox* list, int chars, int entries);

// Remembers which controls the operator changed: only their own input
// counts, values the dialog sets itself do not.
class TZChangeMarks {
 public:
  void Watch(QLineEdit* field);
  void Watch(QAbstractButton* button);
  void Watch(QComboBox* list);
  void Mark(const QObject* control) { changed_.insert(control); }
  bool Changed(const QObject* control) const { return changed_.count(control) != 0; }

 private:
  std::set<const QObject*> changed_;
};

// The pop-up list of every packet definition, "source:<tab>definition",
// with a check mark on each one selected.
class TZSourceList : public QToolButton {
 public:
  explicit TZSourceList(QWidget* parent);

  void SetEntries(const std::vector<KString>& labels, const std::vector<bool>& checked);
  std::vector<bool> Selection() const;
  int Count() const { return static_cast<int>(actions_.size()); }
  QAction* Entry(int index) const { return actions_.at(static_cast<size_t>(index)); }
  // Called after the operator checked or unchecked an entry.
  void OnToggled(std::function<void()> callback) { toggled_ = std::move(callback); }

 private:
  QMenu* menu_;
  std::vector<QAction*> actions_;
  std::function<void()> toggled_;
};

// The checked state of the first 32 definitions from a selection mask.
std::vector<bool> SelectionOf(uint32_t mask, int count);
