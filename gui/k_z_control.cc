#include "gui/k_z_control.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>

KZControl::KZControl(QWidget* parent) : QMainWindow(parent), mdiArea_(new QMdiArea(this)) {
  setCentralWidget(mdiArea_);
  // As the display window: on the offscreen platform nobody sees the main
  // window, so Qt keeps no picture of it and paints nothing.
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) setUpdatesEnabled(false);
}

KZControl::~KZControl() = default;

int KZControl::Command(int) {
  return 0;
}

bool KZControl::QueryClose() {
  return true;
}

void KZControl::closeEvent(QCloseEvent* event) {
  if (QueryClose())
    event->accept();
  else
    event->ignore();
}
