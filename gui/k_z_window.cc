/*
 * Base window: constructor passes through, and every command is answered with 0.
 */
#include "gui/k_z_window.h"

KZWindow::KZWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

KZWindow::~KZWindow() = default;

int KZWindow::Command(int) {
  return 0;
}
