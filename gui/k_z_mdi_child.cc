#include "gui/k_z_mdi_child.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>

KZMDIChild::KZMDIChild(QWidget* parent) : QMdiSubWindow(parent) {
  // The window menu's own keys (Ctrl+W above all) would make the main
  // menu's shortcuts ambiguous, and then neither acts.
  if (QMenu* menu = systemMenu()) {
    for (QAction* action : menu->actions()) action->setShortcut(QKeySequence());
  }
}

KZMDIChild::~KZMDIChild() = default;

int KZMDIChild::Command(int) {
  return 0;
}

bool KZMDIChild::QueryClose() {
  return true;
}

void KZMDIChild::closeEvent(QCloseEvent* event) {
  if (!QueryClose()) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
  if (event->isAccepted() && closed_) closed_(*this);
}
