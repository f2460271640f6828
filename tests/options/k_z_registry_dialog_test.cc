/*
 * Drives the registry dialog offscreen against the default settings tree. Select expands each
 * closed group from the top down through its +/- column, then clicks the node's name and checks
 * the dialog shows it. Edits are committed through the node's handler only when another node is
 * selected or the dialog is accepted. The new-setting tests either answer the real modal dialog
 * from a timer or replace it with a responder; TearDown clears that responder so later tests see
 * the real dialog.
 */
#include "options/k_z_registry_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "config/k_r_group.h"
#include "config/k_r_int.h"
#include "config/k_r_string.h"
#include "tests/options/options_fixture.h"

namespace {

class RegistryDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OffscreenApp();
    // Each test gets its own copy of the default tree, so expansion, edits and new nodes do not
    // carry over between tests.
    dialog = std::make_unique<KZRegistryDialog>(*root);
    dialog->show();
  }
  void TearDown() override { KZRegistryDialog::SetNewSettingResponder({}); }

  KZNodeSelector& Nodes() { return *dialog->NodeList(); }
  // Opens every group on the way to `path` with its +/- column, then clicks
  // the node's name.
  void Select(const char16_t* path) {
    KRNode* node = root->Lookup(std::u16string_view(path));
    ASSERT_NE(node, nullptr);
    std::vector<KRGroup*> above;
    // Inserting at the front orders the groups from the top level down, so each parent is open
    // before its child is clicked.
    for (KRGroup* group = node->Parent(); group != root.get(); group = group->Parent())
      above.insert(above.begin(), group);
    for (KRGroup* group : above)
      if (!group->IsExpanded()) ClickColumn(group, 0);
    ClickColumn(node, 1);
    ASSERT_EQ(dialog->ShownNode(), node);
  }
  void ClickColumn(const KRNode* node, int column) {
    QTreeWidgetItem* item = Nodes().ItemOf(node);
    ASSERT_NE(item, nullptr);
    // The item must be scrolled into view, or its visual rectangle would not point at a clickable
    // place.
    Nodes().scrollToItem(item);
    const QRect rect = Nodes().visualItemRect(item);
    // Column 0 is hit 8 pixels into that column, the name column 12 pixels into the item.
    const int x = column == 0 ? Nodes().columnViewportPosition(0) + 8 : rect.left() + 12;
    QTest::mouseClick(Nodes().viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
  }
  void TypeValue(const char* text) {
    // Selecting all first makes the typed text replace the old value rather than add to it.
    dialog->ValueField()->selectAll();
    QTest::keyClicks(dialog->ValueField(), text);
  }

  std::unique_ptr<KRegistry> root = DefaultTree();
  std::unique_ptr<KZRegistryDialog> dialog;
};

TEST_F(RegistryDialogTest, ShowsTheTreeInOrderWithGroupsClosed) {
  EXPECT_EQ(dialog->windowTitle(), "Other Settings");
  ASSERT_GE(Nodes().topLevelItemCount(), 7);
  QStringList names;
  for (int row = 0; row < 7; ++row) names << Nodes().topLevelItem(row)->text(1);
  EXPECT_EQ(names, QStringList({"General", "Display", "Layout", "Sources", "SerialPort", "Output",
                               "Language"}));
  // "+" marks a closed group and "-" an open one; clicking column 0 toggles both the node and the
  // tree item.
  EXPECT_EQ(Nodes().topLevelItem(1)->text(0), "+");
  EXPECT_FALSE(Nodes().topLevelItem(1)->isExpanded());
  EXPECT_EQ(Nodes().indentation(), 18);

  KRGroup* display = root->LookupGroup(u"\\Display\\");
  ClickColumn(display, 0);
  EXPECT_TRUE(display->IsExpanded());
  EXPECT_EQ(Nodes().topLevelItem(1)->text(0), "-");
  EXPECT_TRUE(Nodes().topLevelItem(1)->isExpanded());
  EXPECT_EQ(Nodes().topLevelItem(1)->child(0)->text(1), "Monitor");
  ClickColumn(display, 0);
  EXPECT_FALSE(display->IsExpanded());
  EXPECT_EQ(Nodes().topLevelItem(1)->text(0), "+");
}

TEST_F(RegistryDialogTest, ANodeShowsItsNameTypeValueAndComment) {
  Select(u"\\Display\\Width");
  EXPECT_EQ(dialog->NameField()->text(), "Width");
  EXPECT_EQ(dialog->TypeField()->text(), "Int");
  EXPECT_EQ(dialog->ValueField()->text(), "640");
  EXPECT_TRUE(dialog->NameField()->isReadOnly());
  EXPECT_TRUE(dialog->TypeField()->isReadOnly());
  EXPECT_EQ(dialog->ValueField()->maxLength(), 255);
  // The comment area shows the node's comment followed by a blank line and its default value.
  EXPECT_EQ(dialog->CommentArea()->toPlainText(),
            "Refers to the width of the display window if Other monitor is selected.\n\n"
            "Default: 640");
  Select(u"\\Display\\");
  EXPECT_EQ(dialog->TypeField()->text(), "Group");
  EXPECT_FALSE(dialog->ValueField()->isEnabled());
  Select(u"\\Strings\\Options\\Title");
  EXPECT_TRUE(dialog->CommentArea()->toPlainText().isEmpty()) << "no comment, empty area";
}

TEST_F(RegistryDialogTest, AnEditedValueGoesThroughTheChangePathOnTheNextSelection) {
  std::vector<int> seen;
  root->LookupInt(u"\\Display\\Width")->SetHandler([&](KRInt& node, int32_t value, intptr_t) {
    seen.push_back(value);
    node.Assign(value);
  });
  Select(u"\\Display\\Width");
  TypeValue("800");
  // Typing alone calls no handler; the value is committed only when another node is selected.
  EXPECT_TRUE(seen.empty());
  Select(u"\\Display\\Height");
  EXPECT_EQ(seen, std::vector<int>{800});
  EXPECT_EQ(root->LookupInt(u"\\Display\\Width")->Value(), 800);

  TypeValue("not a number");
  Select(u"\\Display\\Left");
  // Height keeps its default of 480 because the Int type refuses the text, and no handler call
  // records a value.
  EXPECT_EQ(root->LookupInt(u"\\Display\\Height")->Value(), 480) << "the type refused the text";

  Select(u"\\Sources\\DebugPort");
  TypeValue("-2,0.0.0.0,2099");
  // Accepting the dialog commits the value still shown without moving the selection.
  dialog->accept();
  EXPECT_EQ(root->LookupText(u"\\Sources\\DebugPort").ToUtf8(), "-2,0.0.0.0,2099")
      << "closing stores the shown value";
  // The handler captures the local vector seen, so it is removed before the test ends.
  root->LookupInt(u"\\Display\\Width")->SetHandler(nullptr);
}

TEST_F(RegistryDialogTest, DeleteTwiceLeavesTheNodeAsItWas) {
  Select(u"\\Display\\Height");
  KRNode* height = root->Lookup(u"\\Display\\Height");
  QPushButton* button = dialog->DeleteButton();
  EXPECT_EQ(button->text(), "Delete");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(height->IsDeleted());
  EXPECT_EQ(button->text(), "Undelete");
  EXPECT_TRUE(Nodes().ItemOf(height)->font(1).strikeOut());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(height->IsDeleted());
  EXPECT_EQ(button->text(), "Delete");
  EXPECT_FALSE(Nodes().ItemOf(height)->font(1).strikeOut());
}

TEST_F(RegistryDialogTest, NewSettingAsksForATypeAndAShortName) {
  Select(u"\\Display\\Width");
  bool asked = false;
  // A zero-delay timer fires inside the modal dialog's own event loop, after the click below has
  // opened it, and answers it from there.
  QTimer::singleShot(0, dialog.get(), [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    asked = true;
    EXPECT_EQ(modal->windowTitle(), "New Setting");
    auto* types = modal->findChild<QComboBox*>();
    QStringList names;
    for (int row = 0; row < types->count(); ++row) names << types->itemText(row);
    EXPECT_EQ(names, QStringList({"Group", "String", "Int", "Rat", "Bool", "Float"}));
    EXPECT_EQ(types->currentText(), "String") << "the second is preselected";
    // Index 2 is "Int".
    types->setCurrentIndex(2);
    auto* name = modal->findChild<QLineEdit*>();
    EXPECT_EQ(name->maxLength(), 15);
    QTest::keyClicks(name, "Margin");
    QTest::mouseClick(modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
  });
  QTest::mouseClick(dialog->NewButton(), Qt::LeftButton);
  ASSERT_TRUE(asked);
  KRNode* margin = root->Lookup(u"\\Display\\Margin");
  ASSERT_NE(margin, nullptr);
  EXPECT_EQ(margin->TypeName().ToUtf8(), "Int");
  // The new node is placed right after the selected value, inside that value's group.
  EXPECT_EQ(margin->Previous(), root->Lookup(u"\\Display\\Width"))
      << "right after the selected value";
  EXPECT_EQ(dialog->ShownNode(), margin);
  EXPECT_NE(Nodes().ItemOf(margin), nullptr);
}

TEST_F(RegistryDialogTest, NewSettingGoesIntoASelectedGroupAndRefusesUnusableNames) {
  KRGroup* layout = root->LookupGroup(u"\\Layout\\");
  Select(u"\\Layout\\");
  const int before = layout->Children().Count();
  // Six answers in turn: empty, a name with a path separator, an existing name, a name refused for
  // Int, then the two that are accepted.
  std::vector<std::pair<QString, QString>> answers = {{"String", ""},     {"String", "a\\b"},
                                                      {"String", "Open"}, {"Int", "-x"},
                                                      {"String", "Note"}, {"Group", "Extra"}};
  size_t next = 0;
  KZRegistryDialog::SetNewSettingResponder([&](QString& type, QString& name) {
    type = answers[next].first;
    name = answers[next].second;
    ++next;
    return true;
  });
  for (size_t n = 0; n < answers.size(); ++n) {
    // A successful new setting selects the new node, so the group is selected again before each
    // click.
    Select(u"\\Layout\\");
    QTest::mouseClick(dialog->NewButton(), Qt::LeftButton);
  }
  // Only "Note" and "Extra" are added, giving two more children.
  EXPECT_EQ(layout->Children().Count(), before + 2)
      << "empty, path, duplicate and bad names refused";
  EXPECT_NE(root->LookupString(u"\\Layout\\Note"), nullptr);
  EXPECT_NE(root->LookupGroup(u"\\Layout\\Extra\\"), nullptr);
}

}  // namespace
