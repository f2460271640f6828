#pragma once

#include <QWidget>

// A window of the program that takes the numbered commands the program's
// own windows send each other: a top-level window by default, or a child
// inside another with `flags` Qt::Widget.
class KZWindow : public QWidget {
 public:
  explicit KZWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
  ~KZWindow() override;

  // Returns the command's result; 0 for commands the window does not know.
  virtual int Command(int command);
};
