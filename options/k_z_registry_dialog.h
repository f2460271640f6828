#pragma once

#include <QDialog>
#include <QTreeWidget>
#include <functional>

class KRGroup;
class KRNode;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The whole settings tree as an indented list: a first column with "+" or
// "-" for each group (a click there opens or closes it), then the names.
// Nodes marked deleted are drawn struck out.
class KZNodeSelector : public QTreeWidget {
 public:
  static constexpr int kIndent = 18;

  explicit KZNodeSelector(KRGroup& root, QWidget* parent = nullptr);

  // Rebuilds the rows from the tree and selects `select` when it is shown.
  void Fill(KRNode* select = nullptr);
  KRNode* NodeOf(const QTreeWidgetItem* item) const;
  KRNode* Selected() const { return NodeOf(currentItem()); }
  QTreeWidgetItem* ItemOf(const KRNode* node) const;
  // Draws the deleted mark of a node's row again.
  void MarkRow(QTreeWidgetItem& item);

 private:
  void AddChildren(KRGroup& group, QTreeWidgetItem* parent);
  void Toggle(QTreeWidgetItem* item, int column);

  KRGroup& root_;
};

// Other Settings: a generic editor of the live settings tree with each
// setting's comment from \Strings\Registry\Comments\. Changes go straight
// into the tree; the deleted mark is the only undo.
class KZRegistryDialog : public QDialog {
 public:
  // Answers the "New Setting" question in place of the operator: fills the
  // type name and the name, false = cancelled.
  using NewSettingResponder = std::function<bool(QString& typeName, QString& name)>;
  static void SetNewSettingResponder(NewSettingResponder responder);

  // `changed` hears of every value stored (a port text may open a new port).
  explicit KZRegistryDialog(KRGroup& root, QWidget* parent = nullptr,
                            std::function<void()> changed = {});

  KZNodeSelector* NodeList() const { return nodes_; }
  QPushButton* NewButton() const { return new_; }
  QPushButton* DeleteButton() const { return delete_; }
  QLineEdit* NameField() const { return name_; }
  QLineEdit* TypeField() const { return type_; }
  QLineEdit* ValueField() const { return value_; }
  QPlainTextEdit* CommentArea() const { return comment_; }
  KRNode* ShownNode() const { return shown_; }

  void done(int result) override;

  // What New adds: a node of `typeName` named `name` in the selected group,
  // or after the selected value. Null when the name is empty or unusable
  // (a path character, a wrong first character, a sibling of that name).
  KRNode* AddSetting(const QString& typeName, const QString& name);

 private:
  void Show(KRNode* node);
  void StoreValue();
  void ToggleDeleted();
  void AskNewSetting();
  QString Text(const char* key, const char* builtIn) const;

  KRGroup& root_;
  std::function<void()> changed_;
  KZNodeSelector* nodes_ = nullptr;
  QPushButton* new_ = nullptr;
  QPushButton* delete_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* type_ = nullptr;
  QLineEdit* value_ = nullptr;
  QPlainTextEdit* comment_ = nullptr;
  KRNode* shown_ = nullptr;
  bool valueChanged_ = false;
};
