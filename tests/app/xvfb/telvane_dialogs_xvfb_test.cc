// The whole program in this process on a real X desktop, where alerts are
// real modal windows with loops of their own (the offscreen platform never
// shows them): the feed and the board must go on while one is open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "app/t_z_control.h"
#include "app/t_z_display_window.h"
#include "gui/k_z_application.h"
#include "gui/k_z_message_window.h"
#include "ports/k_command_server.h"
#include "ports/k_tcp_socket.h"
#include "sources/t_fields.h"
#include "sources/t_source.h"
#include "sources/t_sources.h"
#include "tests/app/app_run.h"
#include "tests/app/test_home.h"
#include "tests/ports/loopback.h"
#include "tests/support/wait_until.h"
#include "xvfb_desktop.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kDemo = std::string(TELVANE_TEST_DATA) + "/../../assets/demo/";

// One page of the demo board: the text changes with `n`.
std::string Page(int n) {
  std::string page = "\x02V";
  const std::string commands[] = {"LayoutSetup=19,9",     "LayoutBackColor=0,0,64",
                                  "FontFaceColor=Yellow", "TextSetup=19,3,0,0",
                                  "TextJustify=Center",   "TextDraw=PAGE " + std::to_string(n),
                                  "LayoutFlush"};
  for (const std::string& command : commands) page += "\x12" + command + "\x14";
  return page + "\x04\x03";
}

// Counts the packets the sources complete.
class PacketCounter : public TSources::PacketConsumer {
 public:
  void PacketComplete(TSource&, TFields&) override { ++count; }
  std::atomic<int> count{0};
};

uint64_t Checksum(const KMemorySurface& image) {
  uint64_t sum = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) sum = sum * 31 + image.Pixel(x, y);
  return sum;
}

class DialogsOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XvfbDesktop::Get().Status() != XvfbDesktop::State::kReady)
      GTEST_SKIP() << "no X desktop: " << XvfbDesktop::Get().Reason();
    home_ = std::make_unique<TestHome>();
    home_->Set("QT_QPA_PLATFORM", "xcb");
    for (const char* name : {"Chronvale.rss", "Board.tln", "demo-wave.gif"})
      std::filesystem::copy_file(kDemo + name, home_->InHome(name));
    std::string profile = "Registry Version: 1.00\n\\Sources\\:,1=\n\\Sources\\1\\:,1=\n";
    profile += "\\Sources\\1\\Name:String,1=Pool\n\\Sources\\1\\Script:String,1=Chronvale.rss\n";
    profile += "\\Sources\\1\\SerialPort:String,1=-2,127.0.0.1,0\n";
    profile += "\\Sources\\1\\CharMode:Int,1,,=0\n";
    profile +=
        "\\Layout\\RestoreOpen:Int=1\n\\Layout\\Open\\:=\n\\Layout\\Open\\1:String=Board.tln\n";
    TestHome::WriteFile(home_->InHome("telvane.cfg"), profile);
  }
  void TearDown() override { home_.reset(); }

  // Closes whatever modal window is open; false when none is.
  static bool CloseModal() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return false;
    dialog->done(QDialog::Rejected);
    return true;
  }

  std::unique_ptr<TestHome> home_;
};

}  // namespace

TEST_F(DialogsOnX, AMessageBoxLeavesTheFeedAndTheBoardRunning) {
  constexpr int kPages = 60;
  AppRun run({"--home", home_->Home()});
  // Real windows this time: nobody answers for the operator.
  KZMessageWindow::SetResponder({});
  PacketCounter counter;
  int duringBox = -1;
  uint64_t firstLook = 0;
  uint64_t secondLook = 0;
  bool boxWasOpen = false;
  std::thread feeder;
  QTimer finish;
  run.At(100, [&](TZApplication& a) {
    ASSERT_TRUE(KZApplication::HasDisplay());
    a.Sources()->AddConsumer(&counter);
    const auto* listener = dynamic_cast<const KTCPSocket*>(a.Sources()->At(0)->Port());
    ASSERT_NE(listener, nullptr);
    // A console sending a page every 50 ms for three seconds.
    feeder = std::thread([port = listener->LocalPort()] {
      int fd = -1;
      WaitUntil([&] { return (fd = Loopback::Connect(port)) >= 0; }, std::chrono::seconds(5),
                std::chrono::milliseconds(20));
      if (fd < 0) return;
      for (int n = 0; n < kPages; ++n) {
        const std::string page = Page(n);
        if (send(fd, page.data(), page.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(page.size()))
          break;
        // The console's own pace, spreading the pages over the time the box is open.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      close(fd);
    });
    const KMemorySurface& image = a.DisplayWindow()->Image();
    QTimer::singleShot(1000, [&] { firstLook = Checksum(image); });
    QTimer::singleShot(2000, [&] { secondLook = Checksum(image); });
    QTimer::singleShot(3000, [&] {
      duringBox = counter.count;
      boxWasOpen = CloseModal();
    });
    a.Alerts().ShowMessage(KString("A message nobody answers for three seconds"));
    // The pages still in flight, then the end; a deadline keeps a failure
    // from hanging the test.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    QObject::connect(&finish, &QTimer::timeout, [&a, &counter, deadline] {
      if (counter.count >= kPages || Clock::now() > deadline) a.RequestExit();
    });
    finish.start(20);
  });
  EXPECT_EQ(run.app->Run(), 0);
  if (feeder.joinable()) feeder.join();
  EXPECT_TRUE(boxWasOpen);
  // The feed was read and drawn while the box was open ...
  EXPECT_GE(duringBox, kPages * 3 / 4) << duringBox;
  EXPECT_NE(firstLook, 0u);
  EXPECT_NE(firstLook, secondLook);
  // ... and nothing was lost.
  EXPECT_EQ(counter.count, kPages);
}

TEST_F(DialogsOnX, SigtermWithADialogOpenEndsTheProgramAndSavesTheProfile) {
  AppRun run({"--home", home_->Home()});
  KZMessageWindow::SetResponder({});
  bool safetyFired = false;
  Clock::time_point signalled;
  run.At(100, [&](TZApplication& a) {
    QTimer::singleShot(100, [&] {
      signalled = Clock::now();
      raise(SIGTERM);
    });
    // Only the signal closes it; the safety keeps a failure from hanging.
    QTimer::singleShot(30000, [&] { safetyFired = CloseModal(); });
    a.Alerts().ShowMessage(KString("About"));
  });
  std::filesystem::remove(home_->InHome("telvane.cfg"));
  EXPECT_EQ(run.app->Run(), 0);
  const auto took = Clock::now() - signalled;
  EXPECT_FALSE(safetyFired);
  // Room for a loaded machine: a signal that is not handled while the box
  // is open waits for the safety.
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_TRUE(std::filesystem::exists(home_->InHome("telvane.cfg")));
}

TEST_F(DialogsOnX, ARemoteOpenOfAMissingFileRaisesNoWindow) {
  AppRun run({"--home", home_->Home()});
  KZMessageWindow::SetResponder({});
  const std::string missing = home_->InHome("missing.tln");
  std::future<std::string> reply;
  QTimer watch;
  bool modalSeen = false;
  std::string status;
  run.At(100, [&](TZApplication& a) {
    reply = std::async(std::launch::async, [&] {
      std::string answer;
      std::string error;
      KCommandServer::Send(KCommandServer::SocketPath(home_->RuntimeFolder()),
                           "OpenLayout,\"" + missing + "\"", 5000, answer, error);
      return answer;
    });
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    QObject::connect(&watch, &QTimer::timeout, [&, deadline] {
      if (QApplication::activeModalWidget() != nullptr) modalSeen = CloseModal();
      status = a.Control()->StatusMessage().toStdString();
      if (!status.empty() || Clock::now() > deadline) a.RequestExit();
    });
    watch.start(10);
  });
  EXPECT_EQ(run.app->Run(), 0);
  EXPECT_EQ(reply.get(), "ACK");
  EXPECT_FALSE(modalSeen);
  EXPECT_EQ(status, missing + ": Error opening a file (3002).");
}
