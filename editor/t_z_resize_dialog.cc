/*
 * Asks for the old and new size of a layout, either through an installed responder or through a
 * modal Qt dialog with four number fields. The responder is one process-wide function, and setting
 * an empty one brings the real dialog back. The fields start at the proposed sizes and are read
 * back only when OK is pressed.
 */
#include "editor/t_z_resize_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/k_z_application.h"

namespace {

// A function-local static, so the responder exists on first use whatever the order of static
// initialisation. An empty std::function means none is set.
TZResizeDialog::Responder& CurrentResponder() {
  static TZResizeDialog::Responder responder;
  return responder;
}

QString ToQt(const KString& text) {
  return QString::fromUtf16(text.Data(), static_cast<qsizetype>(text.Length()));
}

// The validator takes only whole numbers from 0 to 99999. A field left empty still reads back as
// 0, because toInt returns 0 when parsing fails.
QLineEdit* NumberField(QWidget* parent, int value) {
  auto* field = new QLineEdit(QString::number(value), parent);
  field->setMaxLength(5);
  field->setValidator(new QIntValidator(0, 99999, field));
  // Five characters wide, as the numbers it takes.
  field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  return field;
}

}  // namespace

void TZResizeDialog::SetResponder(Responder responder) {
  CurrentResponder() = std::move(responder);
}

bool TZResizeDialog::Ask(const Request& request, KPoint& from, KPoint& to) {
  // A set responder answers first, even when a display is present.
  if (const Responder& responder = CurrentResponder()) return responder(request, from, to);
  // Without a display the request counts as cancelled, and from and to stay as they came in.
  if (!KZApplication::HasDisplay()) return false;
  QDialog dialog;
  dialog.setWindowTitle(ToQt(request.title));
  auto* grid = new QGridLayout(&dialog);
  grid->addWidget(new QLabel(ToQt(request.widthLabel), &dialog), 0, 1);
  grid->addWidget(new QLabel(ToQt(request.heightLabel), &dialog), 0, 2);
  grid->addWidget(new QLabel(ToQt(request.oldLabel), &dialog), 1, 0);
  QLineEdit* oldWidth = NumberField(&dialog, from.x);
  QLineEdit* oldHeight = NumberField(&dialog, from.y);
  grid->addWidget(oldWidth, 1, 1);
  grid->addWidget(oldHeight, 1, 2);
  grid->addWidget(new QLabel(ToQt(request.newLabel), &dialog), 2, 0);
  QLineEdit* newWidth = NumberField(&dialog, to.x);
  QLineEdit* newHeight = NumberField(&dialog, to.y);
  grid->addWidget(newWidth, 2, 1);
  grid->addWidget(newHeight, 2, 2);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(ToQt(request.okLabel));
  buttons->button(QDialogButtonBox::Cancel)->setText(ToQt(request.cancelLabel));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  grid->addWidget(buttons, 3, 0, 1, 3);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // On cancel, from and to are left untouched.
  if (dialog.exec() != QDialog::Accepted) return false;
  from = KPoint{oldWidth->text().toInt(), oldHeight->text().toInt()};
  to = KPoint{newWidth->text().toInt(), newHeight->text().toInt()};
  return true;
}
