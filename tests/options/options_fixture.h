#pragma once

#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>

#include "config/k_default_settings.h"
#include "config/k_r_types.h"
#include "config/k_registry.h"

// One offscreen application for the whole test program.
inline QApplication& OffscreenApp() {
  static int argc = 1;
  static char name[] = "options_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's input devices must not outlive it at exit.
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The settings tree with the catalogue's defaults.
inline std::unique_ptr<KRegistry> DefaultTree() {
  KRTypes::Register();
  return std::make_unique<KRegistry>(KDefaultSettings::Table());
}

// Runs the event loop (and `step`, if any) until `done` holds; false when
// the limit passes first.
inline bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (step) step();
    if (done()) return true;
    QTest::qWait(2);
  }
  return done();
}
