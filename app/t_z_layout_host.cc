/*
 * Answers a layout's requests for a save path and a wait pointer, using the program's save dialog
 * and Qt's application-wide override cursor.
 */
#include "app/t_z_layout_host.h"

#include <QCursor>
#include <QGuiApplication>
#include <utility>

#include "base/k_file.h"
#include "gui/k_z_file_dialog.h"

TZLayoutHost::TZLayoutHost(KString layoutDescription)
    : layoutDescription_(std::move(layoutDescription)) {}

bool TZLayoutHost::ChooseSavePath(KString& path) {
  KZFileDialog::Request request;
  request.mode = KZFileDialog::kSave;
  // The dialog opens in the folder of the current path and proposes its file name, with the layout
  // extension fixed.
  KFile(path).Directory(request.folder);
  KFile(path).Name(request.name);
  request.extension = KString(u"tln");
  request.description = layoutDescription_;
  return KZFileDialog::Ask(request, path);
}

void TZLayoutHost::ShowWaitCursor(bool on) {
  // Qt keeps the override cursors as a stack, so nested scopes pair up.
  if (on)
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  else
    QGuiApplication::restoreOverrideCursor();
}
