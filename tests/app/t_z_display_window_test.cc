/*
 * Checks that the display window sizes its picture from the display settings, fills it with the
 * layout's background, writes PNG snapshots, passes commands and key presses to the layout it
 * shows, and hides the pointer depending on where it sits. Each fixture test starts a fresh
 * offscreen QApplication, a registry built from the default table with a custom 320x240 rectangle
 * at (10, 20), and a single 800x600 monitor, then builds the window from those two. A layout
 * reaches the window only through Display().SetLayout, and a repaint runs only when the event loop
 * is pumped, so tests call processEvents before reading pixels. The last test builds its own
 * application with a Qt scale factor of 2 to check that a layout pixel stays one image pixel.
 */
#include "app/t_z_display_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"

namespace {

// A layout stand-in that records what the window hands it.
class Recorder : public TDisplayContent {
 public:
  // The pixel checks compare against this colour as 0x123456, so it must stay in step with them.
  KColor background = KColor::Rgb(0x12, 0x34, 0x56);
  int ticks = 0;
  int clears = 0;
  std::vector<std::string> keys;

  // The window paints its whole picture with this colour, so every pixel read back comes from it.
  KColor DisplayBackground() const override { return background; }
  void DrawBand(TCanvas&, const KRect&) override {}
  void TickObjects() override { ++ticks; }
  void ClearObjectValues() override { ++clears; }
  // Keeps each trigger name in arrival order, so a test can check both what arrived and what was
  // dropped.
  void KeyTrigger(const KString& name) override { keys.push_back(name.ToUtf8()); }
};

class DisplayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be set before the QApplication is built, so the tests run without a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    settings_ = std::make_unique<KRegistry>(KDefaultSettings::Table());
    // Monitor -1 selects the custom rectangle given by Left, Top, Width and Height rather than a
    // whole monitor.
    Set(u"\\Display\\Monitor", -1);
    Set(u"\\Display\\Left", 10);
    Set(u"\\Display\\Top", 20);
    Set(u"\\Display\\Width", 320);
    Set(u"\\Display\\Height", 240);
    monitors_.Fill(KRect::FromSize(0, 0, 800, 600), {});
    window_ = std::make_unique<TZDisplayWindow>(*settings_, monitors_);
  }
  // Tears down in reverse order of building: the window refers to the registry, and every widget
  // must go before the QApplication.
  void TearDown() override {
    window_.reset();
    settings_.reset();
    app_.reset();
  }
  void Set(const char16_t* path, int value) { settings_->LookupInt(path)->Assign(value); }
  // Sends the press straight to the window, with no event loop and no release.
  void Key(int key, Qt::KeyboardModifiers modifiers, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(window_.get(), &press);
  }

  std::unique_ptr<QApplication> app_;
  std::unique_ptr<KRegistry> settings_;
  KMonitorList monitors_;
  std::unique_ptr<TZDisplayWindow> window_;
};

TEST_F(DisplayWindow, PictureFollowsThePlacementAndSnapshotsShowIt) {
  // The right and bottom edges are inclusive: 10 + 320 - 1 = 329 and 20 + 240 - 1 = 259.
  EXPECT_EQ(window_->Target(), (KRect{10, 20, 329, 259}));
  EXPECT_EQ(window_->Image().Width(), 320);
  EXPECT_EQ(window_->Image().Height(), 240);
  Recorder layout;
  window_->Display().SetLayout(&layout, -1);
  QApplication::processEvents();  // the repaint request ends in one redraw
  // The bottom-right pixel shows that the background covers the whole picture.
  EXPECT_EQ(window_->Image().Pixel(319, 239), 0x123456u);

  char folder[] = "/tmp/telvane-snapshot-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const QString path = QString(folder) + "/display.png";
  // No .part file may remain next to the finished snapshot once the write has returned.
  ASSERT_TRUE(window_->WriteSnapshot(path));
  const QImage shot(path);
  ASSERT_EQ(shot.width(), 320);
  EXPECT_EQ(shot.pixel(5, 5) & 0xFFFFFFu, 0x123456u);
  EXPECT_FALSE(QFile::exists(path + ".part"));
  QFile::remove(path);
  rmdir(folder);

  // A new size from the options takes effect at the next placement.
  Set(u"\\Display\\Width", 100);
  // Changing the setting alone resizes nothing; the new width applies only when UpdatePlacement
  // runs.
  window_->UpdatePlacement();
  EXPECT_EQ(window_->Image().Width(), 100);
  EXPECT_EQ(window_->Image().Pixel(99, 0), 0x123456u);
}

TEST_F(DisplayWindow, CommandsReachTheShownLayout) {
  Recorder shown;
  Recorder third;
  // Only number 3 resolves to a layout, so asking for any other window must leave the shown layout
  // in place.
  window_->SetLayoutWindowLookup([&](int number) { return number == 3 ? &third : nullptr; });
  window_->Display().SetLayout(&shown, -1);
  window_->Command(CommandId(KCommand::kTick));
  window_->Command(CommandId(KCommand::kLayoutClear));
  EXPECT_EQ(shown.ticks, 1);
  EXPECT_EQ(shown.clears, 1);
  window_->Command(10036);  // window 2 does not exist
  EXPECT_EQ(window_->Display().Layout(), &shown);
  window_->Command(10037);
  EXPECT_EQ(window_->Display().Layout(), &third);
}

TEST_F(DisplayWindow, KeysBecomeTriggersAndModifiersAloneDoNothing) {
  Recorder layout;
  window_->Display().SetLayout(&layout, -1);
  // Modifiers are written as S and C prefixes before the key's name, in that order.
  Key(Qt::Key_F12, Qt::ShiftModifier | Qt::ControlModifier);
  Key(Qt::Key_A, Qt::ShiftModifier, "A");
  // A modifier key pressed on its own gives no trigger, which is why four presses yield three
  // names.
  Key(Qt::Key_Alt, Qt::AltModifier);
  // The event text is the control character Ctrl+B produces, so the name must come from the key
  // code and not the text.
  Key(Qt::Key_B, Qt::ControlModifier, QString(QChar(2)));
  ASSERT_EQ(layout.keys.size(), 3u);
  EXPECT_EQ(layout.keys[0], "S+C+F12");
  EXPECT_EQ(layout.keys[1], "S+A");
  EXPECT_EQ(layout.keys[2], "C+B");
}

TEST_F(DisplayWindow, PointerHidesOverASecondOutputOnly) {
  // The global point (11, 21) lies just inside the custom rectangle that starts at (10, 20).
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(11, 21));
  QApplication::sendEvent(window_.get(), &enter);
  EXPECT_TRUE(window_->PointerHidden());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(window_.get(), &leave);
  EXPECT_FALSE(window_->PointerHidden());

  // Over the main screen it hides only while the window has the focus.
  Set(u"\\Display\\Monitor", 0);
  // With monitor 0 the window covers the main screen, so the pointer rule changes.
  window_->UpdatePlacement();
  ASSERT_TRUE(window_->CoversMainScreen());
  QApplication::sendEvent(window_.get(), &enter);
  EXPECT_FALSE(window_->PointerHidden());
  QFocusEvent focusIn(QEvent::FocusIn);
  QApplication::sendEvent(window_.get(), &focusIn);
  EXPECT_TRUE(window_->PointerHidden());
  QFocusEvent focusOut(QEvent::FocusOut);
  QApplication::sendEvent(window_.get(), &focusOut);
  EXPECT_FALSE(window_->PointerHidden());
}

}  // namespace

// With a scale factor Qt's coordinates are not pixels: the board must still
// get one pixel per layout pixel, and the custom rectangle lands where the
// settings say in device pixels.
TEST(DisplayWindowScaled, ALayoutPixelIsABoardPixelAtAnyScaleFactor) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // At scale factor 2 each logical Qt pixel is two device pixels.
  setenv("QT_SCALE_FACTOR", "2", 1);
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  {
    QApplication app(argc, argv);
    ASSERT_DOUBLE_EQ(KZScreen::DeviceRatio(), 2.0);
    KRegistry settings(KDefaultSettings::Table());
    settings.LookupInt(u"\\Display\\Monitor")->Assign(-1);
    settings.LookupInt(u"\\Display\\Left")->Assign(10);
    settings.LookupInt(u"\\Display\\Top")->Assign(20);
    settings.LookupInt(u"\\Display\\Width")->Assign(640);
    settings.LookupInt(u"\\Display\\Height")->Assign(480);
    KMonitorList monitors;
    monitors.Fill(KZScreen::PrimaryRect(), KZScreen::PlatformMonitors());
    TZDisplayWindow window(settings, monitors);
    EXPECT_EQ(window.Target(), (KRect{10, 20, 649, 499}));
    // Qt geometry is the device rectangle halved: (10, 20) becomes (5, 10) and 640x480 becomes
    // 320x240.
    EXPECT_EQ(window.geometry(), QRect(5, 10, 320, 240));
    EXPECT_EQ(window.Image().Width(), 640);
    EXPECT_EQ(window.Image().Height(), 480);
    Recorder layout;
    window.Display().SetLayout(&layout, -1);
    window.show();
    QApplication::processEvents();
    // What the window paints is the picture itself, neither halved nor doubled.
    const QImage painted = window.grab().toImage();
    EXPECT_EQ(painted.width(), 640);
    EXPECT_EQ(painted.height(), 480);
    // grab() returns device pixels, so the painted image keeps the picture's 640x480 size.
    EXPECT_EQ(painted.pixel(639, 479) & 0xFFFFFFu, 0x123456u);
    EXPECT_EQ(window.CurrentRect(), (KRect{10, 20, 649, 499}));
  }
  // Cleared so that later tests in the same process run at scale 1.
  unsetenv("QT_SCALE_FACTOR");
}
