// Previews of layout windows are painted where someone can see them: on a
// real X desktop (the offscreen platform paints no window at all).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <memory>
#include <string>

#include "app/t_z_control.h"
#include "app/t_z_layout_mdi.h"
#include "editor/t_z_layout_window.h"
#include "gui/k_z_menu_bar.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_layout_object.h"
#include "tests/app/app_run.h"
#include "tests/app/test_home.h"
#include "xvfb_desktop.h"

namespace {

// A layout of two objects side by side.
void WriteLayout(const std::string& path) {
  TLayoutContext context;
  TLayout layout(context);
  layout.NewObject(TLayoutContext::kBitmap)->SetPosition(100, 40);
  layout.NewObject(TLayoutContext::kBitmap)->SetPosition(400, 40);
  ASSERT_EQ(layout.SaveTo(KString(path.c_str())), 0);
}

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

// The tick goes to the window in front only; a preview behind it must still
// show the values the feed brings to its layout.
TEST(PreviewOnX, APreviewBehindTheActiveWindowFollowsNewValues) {
  if (XvfbDesktop::Get().Status() != XvfbDesktop::State::kReady)
    GTEST_SKIP() << "no X desktop: " << XvfbDesktop::Get().Reason();
  TestHome home;
  home.Set("QT_QPA_PLATFORM", "xcb");
  WriteLayout(home.InHome("A.tln"));
  WriteLayout(home.InHome("B.tln"));
  TestHome::WriteFile(home.InHome("telvane.cfg"),
                      "Registry Version: 1.00\n\\Layout\\RestoreOpen:Int=1\n"
                      "\\Layout\\Open\\:=\n\\Layout\\Open\\1:String=A.tln\n"
                      "\\Layout\\Open\\2:String=B.tln\n");
  AppRun run({"--home", home.Home()});
  PaintCounter counter;
  TZLayoutMDI* behind = nullptr;
  QTimer watch;
  QElapsedTimer waited;
  run.At(20, [&](TZApplication& a) {
    TZControl& control = *a.Control();
    ASSERT_TRUE(control.Menus().Trigger(CommandId(KCommand::kPreview)));
    behind = control.LayoutWindows().at(0);
    ASSERT_NE(control.ActiveLayoutWindow(), behind);
    // Both start at the top left; the one in front moves aside so that the
    // other can be seen at all.
    control.ActiveLayoutWindow()->move(behind->width() / 2, behind->height() / 2);
    behind->Canvas().installEventFilter(&counter);
  });
  // Once everything due is painted, a new value arrives; the main loop's
  // ticks must bring it to the screen.
  run.At(300, [&](TZApplication& a) {
    ASSERT_NE(behind, nullptr);
    counter.paints = 0;
    behind->Layout().RedrawObject(*behind->Layout().NextObject(nullptr));
    waited.start();
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (counter.paints > 0 || waited.elapsed() > 10000) {
        watch.stop();
        behind->Canvas().removeEventFilter(&counter);
        a.RequestExit();
      }
    });
    watch.start(20);
  });
  EXPECT_EQ(run.app->Run(), 0);
  EXPECT_GT(counter.paints, 0);
}
