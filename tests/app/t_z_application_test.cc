/*
 * Runs TZApplication through AppRun, which builds it with the given arguments, calls the test's
 * functions at set milliseconds inside its loop, and answers and keeps its alerts. The profile
 * tests cover a full write at first run, reading and writing back as UTF-8, refusal when it is
 * unreadable or lies outside the home, and choice by name through the config file. Other tests
 * cover a second copy found by TCopyCounter, alerts nobody answers, SIGTERM, exceptions in
 * handlers, an idle loop that must sleep, pointer capture and ticks, the language file and the
 * main window's rectangle.
 */
#include "app/t_z_application.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <algorithm>

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/t_copy_counter.h"
#include "app/t_z_control.h"
#include "app_run.h"
#include "base/k_file_extension.h"
#include "base/k_x.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "gui/k_z_message_window.h"
#include "ports/k_tcp_socket.h"
#include "sources/t_source.h"
#include "sources/t_source_command.h"
#include "sources/t_sources.h"
#include "test_home.h"
#include "tests/support/listen_port.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> HomeFiles(const TestHome& home) {
  // Lists the names of the entries directly under the home, not of those in subfolders.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(home.Home()))
    names.push_back(entry.path().filename().string());
  return names;
}

// The profile's lines are in tree order: each top-level group before the next.
void ExpectFullProfile(const std::string& path) {
  const std::string bytes = TestHome::ReadFile(path);
  // The raw bytes are checked for the mark and the line ends; the text read by ReadProfileText is
  // checked for content.
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << "UTF-8 with its byte-order mark";
  EXPECT_EQ(bytes.find('\r'), std::string::npos) << "LF line ends";
  const std::string text = TestHome::ReadProfileText(path);
  EXPECT_EQ(text.rfind("Registry Version: 1.00\n", 0), 0u);
  // Each group name must first appear after the one before it. Because find takes the first place,
  // a group written twice is judged by its first line.
  size_t last = 0;
  for (const char* group : {"\\General\\:", "\\Display\\:", "\\Layout\\:", "\\Sources\\:",
                            "\\SerialPort\\:", "\\Language\\:"}) {
    const size_t at = text.find(group);
    ASSERT_NE(at, std::string::npos) << group;
    EXPECT_GT(at, last) << group;
    last = at;
  }
  // These are default values: a width of 640 and a maximized main window.
  EXPECT_NE(text.find("\\Display\\Width:Int,1,,=640\n"), std::string::npos);
  EXPECT_NE(text.find("\\General\\MainWindow\\Maximized:Int,1,,=1\n"), std::string::npos);
  EXPECT_EQ(text.find("\\Strings\\"), std::string::npos);
}

}  // namespace

TEST(TZApplication, FirstRunWritesAFullProfileAndNoLog) {
  TestHome home;
  AppRun run({"--home", home.Home()});
  // No other copy holds the counter, so this one is copy 1.
  EXPECT_EQ(run.app->CopyNumber(), 1);
  EXPECT_EQ(run.app->Home().ToUtf8(), home.Home());
  std::string title;
  bool loaded = true;
  run.At(30, [&](TZApplication& a) {
    title = a.Control()->windowTitle().toStdString();
    loaded = a.SettingsLoaded();
  });
  // RunAndExitAfter returns what Run returns; 0 means a normal end.
  EXPECT_EQ(run.RunAndExitAfter(60), 0);
  EXPECT_TRUE(run.alerts.empty());
  EXPECT_EQ(title, "Telvane");
  // No profile existed, so nothing counts as loaded, though one is written at exit.
  EXPECT_FALSE(loaded);
  ExpectFullProfile(home.InHome("telvane.cfg"));
  // No temporary; the log says only why the first-run source has no script.
  EXPECT_EQ(HomeFiles(home), (std::vector<std::string>{"telvane.cfg", "telvane.log"}));
  const std::string log = TestHome::ReadFile(home.InHome("telvane.log"));
  // The log must hold exactly one line.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("Source 1 'Source' is not loaded: script " + home.InHome("Chronvale.rss") +
                     " not found\n"),
            std::string::npos)
      << log;
  // The profile choice was missing and is now written, empty.
  EXPECT_EQ(TestHome::ReadFile(home.ConfigFile()), "Profile=\n");
  // The file types the dialogs offer, described by the catalogue.
  ASSERT_NE(KFileExtension::Find(KString("tln")), nullptr);
  // These descriptions come from the catalogue, not from the profile.
  EXPECT_EQ(KFileExtension::Find(KString("tln"))->Description().ToUtf8(), "Telvane Layout");
  EXPECT_EQ(KFileExtension::Find(KString("tga"))->Description().ToUtf8(), "Targa File");
  EXPECT_EQ(KFileExtension::Find(KString("ps"))->Description().ToUtf8(), "Postscript File");
}

TEST(TZApplication, EmptyProfileKeepsDefaultsAndIsRewrittenInFull) {
  TestHome home;
  TestHome::WriteFile(home.InHome("telvane.cfg"), "");
  // With no arguments given, the home comes from TELVANE_HOME.
  home.Set("TELVANE_HOME", home.Home());
  AppRun run;
  EXPECT_EQ(run.RunAndExitAfter(40), 0);
  EXPECT_TRUE(run.alerts.empty());
  // An empty file loads nothing, so the defaults stay and the profile is written in full at exit.
  EXPECT_FALSE(run.app->SettingsLoaded());
  ExpectFullProfile(home.InHome("telvane.cfg"));
}

TEST(TZApplication, ReadProfileKeepsItsValuesAndIsWrittenBackAsUtf8) {
  TestHome home;
  TestHome::WriteFile(home.InHome("telvane.cfg"),
                      "Registry Version: 1.00\n\\Display\\Width:Int,1,,=800\n"
                      "\\General\\MainWindow\\Left:Int,1,,=33\n");
  // The "--home=" form names the home just as the two-argument form does.
  AppRun run({"--home=" + home.Home()});
  int width = 0;
  run.At(20, [&](TZApplication& a) {
    width = a.Registry()->LookupInt(KString("\\Display\\Width"), 0);
  });
  run.RunAndExitAfter(40);
  EXPECT_EQ(width, 800);
  EXPECT_TRUE(run.app->SettingsLoaded());
  // A file without the byte-order mark is read as 8-bit, yet it is written back as UTF-8 with its
  // values kept.
  EXPECT_EQ(run.app->SettingsEncoding(), KStream::kEncoding8Bit);
  EXPECT_EQ(TestHome::ReadFile(home.InHome("telvane.cfg")).substr(0, 3), "\xEF\xBB\xBF")
      << "written back as UTF-8";
  const std::string text = TestHome::ReadProfileText(home.InHome("telvane.cfg"));
  EXPECT_EQ(text.rfind("Registry Version: 1.00\n", 0), 0u);
  EXPECT_NE(text.find("\\Display\\Width:Int,1,,=800\n"), std::string::npos);
  EXPECT_NE(text.find("\\General\\MainWindow\\Left:Int,1,,=33\n"), std::string::npos);
}

TEST(TZApplication, ALogSizeOutOfRangeIsHeldAndSaysSo) {
  TestHome home;
  TestHome::WriteFile(home.InHome("telvane.cfg"),
                      "Registry Version: 1.00\n\\General\\LogSize:Int,1,,=10\n");
  AppRun run({"--home=" + home.Home()});
  run.RunAndExitAfter(40);
  const std::string log = TestHome::ReadFile(home.InHome("telvane.log"));
  // A LogSize below its range is raised to 65536, and the log says so.
  EXPECT_NE(log.find("\\General\\LogSize 10 is held to 65536\n"), std::string::npos) << log;
}

TEST(TZApplication, UnreadableProfileAlerts6001AndKeepsDefaults) {
  TestHome home;
  // A folder at the profile's path exists but cannot be read as a file, so loading fails with 6001
  // and the width keeps its default of 640.
  fs::create_directories(home.InHome("telvane.cfg"));  // exists, cannot be read
  AppRun run({"--home", home.Home()});
  int width = 0;
  run.At(20, [&](TZApplication& a) {
    width = a.Registry()->LookupInt(KString("\\Display\\Width"), 0);
  });
  run.RunAndExitAfter(40);
  EXPECT_EQ(width, 640);
  // The save cannot replace a folder either: 6002 at exit.
  EXPECT_EQ(run.AlertTexts(),
            (std::vector<std::string>{"Error loading the configuration file (6001).",
                                      "Error saving the configuration file (6002)."}));
  ASSERT_FALSE(run.alerts.empty());
  EXPECT_EQ(run.alerts[0].title.ToUtf8(), "Error");
  EXPECT_EQ(run.alerts[0].buttons, 16);
  EXPECT_EQ(run.alerts[0].icon, 2);
  // The failed save leaves no .new file behind.
  EXPECT_FALSE(fs::exists(home.InHome("telvane.cfg.new")));
}

// The config file names profile Meet, but Meet.cfg is missing. So the default telvane.cfg is used,
// the title carries no name, and the choice is written back empty.
TEST(TZApplication, NamedProfileWithoutItsFileFallsBackAndClearsTheChoice) {
  TestHome home;
  TestHome::WriteFile(home.ConfigFile(), "Profile=Meet\n");
  AppRun run({"--home", home.Home()});
  std::string title;
  run.At(20, [&](TZApplication& a) { title = a.Control()->windowTitle().toStdString(); });
  run.RunAndExitAfter(40);
  EXPECT_EQ(title, "Telvane");
  EXPECT_TRUE(run.app->ProfileName().IsEmpty());
  EXPECT_EQ(TestHome::ReadFile(home.ConfigFile()), "Profile=\n");
  EXPECT_TRUE(fs::exists(home.InHome("telvane.cfg")));
  EXPECT_FALSE(fs::exists(home.InHome("Meet.cfg")));
}

// With Meet.cfg present its values are used and saved back to it, the title carries the name in
// angle brackets, and telvane.cfg is never made.
TEST(TZApplication, NamedProfileIsUsedAndNamedInTheTitle) {
  TestHome home;
  TestHome::WriteFile(home.ConfigFile(), "Profile=Meet\n");
  TestHome::WriteFile(home.InHome("Meet.cfg"),
                      "Registry Version: 1.00\n\\Display\\Height:Int,1,,=576\n");
  AppRun run({"--home", home.Home()});
  std::string title;
  run.At(20, [&](TZApplication& a) { title = a.Control()->windowTitle().toStdString(); });
  run.RunAndExitAfter(40);
  EXPECT_EQ(title, "Telvane <Meet>");
  EXPECT_EQ(run.app->SettingsFile().Path().ToUtf8(), home.InHome("Meet.cfg"));
  EXPECT_FALSE(fs::exists(home.InHome("telvane.cfg")));
  EXPECT_NE(TestHome::ReadFile(home.InHome("Meet.cfg")).find("Height:Int,1,,=576"),
            std::string::npos);
  EXPECT_EQ(TestHome::ReadFile(home.ConfigFile()), "Profile=Meet\n");
}

// A profile name that climbs out of the home with ".." is refused: the default profile is used,
// the choice is cleared, and the file outside is left as it was.
TEST(TZApplication, NamedProfileReachingOutOfTheHomeIsRefused) {
  TestHome home;
  TestHome::WriteFile(home.Root() + "/outside.cfg", "Registry Version: 1.00\n");
  TestHome::WriteFile(home.ConfigFile(), "Profile=../outside\n");
  AppRun run({"--home", home.Home()});
  run.RunAndExitAfter(30);
  EXPECT_EQ(run.app->SettingsFile().Path().ToUtf8(), home.InHome("telvane.cfg"));
  EXPECT_EQ(TestHome::ReadFile(home.ConfigFile()), "Profile=\n");
  EXPECT_EQ(TestHome::ReadFile(home.Root() + "/outside.cfg"), "Registry Version: 1.00\n");
}

TEST(TZApplication, SecondCopyAsksAndCancelEndsBeforeAnyFileIsWritten) {
  TestHome home;
  TCopyCounter first;
  // The TCopyCounter held by the test counts as the first copy in the runtime folder, so the
  // application made next is copy 2.
  ASSERT_EQ(first.Acquire(TCopyCounter::RuntimeFolder()), 1);
  AppRun run({"--home", home.Home()});
  // The prompt is answered with 128, the Cancel button offered beside Ok. Run then returns 0
  // before any window or file is made.
  run.answer = 128;
  EXPECT_EQ(run.app->CopyNumber(), 2);
  EXPECT_EQ(run.app->Run(), 0);
  ASSERT_EQ(run.alerts.size(), 1u);
  const KZMessageWindow::Request& ask = run.alerts[0];
  EXPECT_EQ(ask.title.ToUtf8(), "Copy 2");
  EXPECT_EQ(ask.text.ToUtf8(), "A copy of Telvane is already running.");
  EXPECT_EQ(ask.buttons, 16 | 128);
  EXPECT_EQ(ask.defaultButton, 128);
  EXPECT_EQ(ask.icon, 4);
  EXPECT_EQ(ask.labels[0].ToUtf8(), "Ok");  // from the catalogue
  // Nothing reached the home, because the answer came before the profile or the log was touched.
  EXPECT_TRUE(HomeFiles(home).empty());
  EXPECT_EQ(run.app->Control(), nullptr);
}

TEST(TZApplication, SecondCopyRunsWhenTheOperatorPressesOk) {
  TestHome home;
  TCopyCounter first;
  ASSERT_EQ(first.Acquire(TCopyCounter::RuntimeFolder()), 1);
  AppRun run({"--home", home.Home()});
  // 16 is the Ok button, so the program goes on running and writes its profile.
  run.answer = 16;
  bool windowShown = false;
  run.At(20, [&](TZApplication& a) { windowShown = a.Control() != nullptr; });
  run.RunAndExitAfter(40);
  EXPECT_TRUE(windowShown);
  EXPECT_TRUE(fs::exists(home.InHome("telvane.cfg")));
}

TEST(TZApplication, UnansweredSecondCopyPromptTakesCancelAndSaysSo) {
  TestHome home;
  TCopyCounter first;
  ASSERT_EQ(first.Acquire(TCopyCounter::RuntimeFolder()), 1);
  AppRun run({"--home", home.Home()});
  // An empty responder leaves the prompt unanswered, so its default button, Cancel, is taken and
  // the prompt is printed on stderr.
  KZMessageWindow::SetResponder({});  // nobody answers on the offscreen platform
  testing::internal::CaptureStderr();
  EXPECT_EQ(run.app->Run(), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Copy 2: A copy of Telvane is already running. [answered Cancel]"),
            std::string::npos)
      << said;
  EXPECT_TRUE(HomeFiles(home).empty());
}

TEST(TZApplication, UnansweredAlertsGoToTheLogWithTheDefaultButton) {
  TestHome home;
  AppRun run({"--home", home.Home()});
  KZMessageWindow::SetResponder({});
  bool yes = true;
  bool ok = false;
  run.At(20, [&](TZApplication& a) {
    // With nobody to answer, each window returns as if its default button had been pressed: 128
    // gives false here, and 16 gives true below.
    yes = a.Alerts().ShowMessageWindow(KString("Save"), KString("Layout changed.\\nSave it?"),
                                       32 | 64 | 128, 128, 4);
    ok = a.Alerts().ShowMessageWindow(KString("Save"), KString("Done"), 16 | 128, 16, 1);
  });
  // Stderr is captured only to keep the printed alerts out of the test output; the log is what
  // gets checked.
  testing::internal::CaptureStderr();
  run.RunAndExitAfter(40);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(yes);
  EXPECT_TRUE(ok);
  const std::string log = TestHome::ReadFile(home.InHome("telvane.log"));
  EXPECT_NE(log.find("M: "), std::string::npos) << log;
  // The "\\n" in the message text comes out as a real line break in the log.
  EXPECT_NE(log.find(": Save: Layout changed.\nSave it? [answered Cancel]\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find(": Save: Done [answered Ok]\n"), std::string::npos);
}

TEST(TZApplication, SigtermEndsTheRunAsExitDoesAndSavesTheProfile) {
  TestHome home;
  AppRun run({"--home", home.Home()});
  // SIGTERM is raised from inside the loop, as a service manager's stop would arrive while it
  // runs.
  run.At(30, [](TZApplication&) { raise(SIGTERM); });
  EXPECT_EQ(run.app->Run(), 0);
  ExpectFullProfile(home.InHome("telvane.cfg"));
}

TEST(TZApplication, ExceptionInAHandlerIsReportedAndTheLoopGoesOn) {
  TestHome home;
  AppRun run({"--home", home.Home()});
  long long ticksAtThrow = -1;
  long long ticksAfter = -1;
  run.At(60, [&](TZApplication& a) {
    ticksAtThrow = a.Control()->TickCount();
    // A KX escaping a scheduled handler is caught by the loop and shown as 1001, not as 3002.
    throw KX(3002);
  });
  run.At(150, [&](TZApplication& a) { ticksAfter = a.Control()->TickCount(); });
  run.RunAndExitAfter(160);
  EXPECT_EQ(run.AlertTexts(), std::vector<std::string>{"Unhandled main loop exception (1001)."});
  EXPECT_GE(ticksAtThrow, 0);
  EXPECT_GT(ticksAfter, ticksAtThrow);  // idle passes go on after the alert
  // The profile is still saved at exit after the alert.
  EXPECT_TRUE(fs::exists(home.InHome("telvane.cfg")));
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Seconds and microseconds are each summed over user and system time; a microsecond sum past a
  // million is carried into seconds by the division.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(TZApplication, IdleLoopSleepsUntilAPortHasWork) {
  TestHome home;
  // RefusingPort holds a port on which connections are refused, so the source that points at it
  // keeps retrying.
  const RefusingPort absent;
  TestHome::WriteFile(home.InHome("Timer.rss"), ";;Results\r\nheader=\\02,length=1\r\n");
  std::string profile = "Registry Version: 1.00\n\\Sources\\:,1=\n";
  // The first source gets a socket whose LocalPort the test connects to later; the second points
  // at the refusing port.
  const std::string specs[] = {"-2,127.0.0.1,0", "-1,127.0.0.1," + std::to_string(absent.Port())};
  for (int i = 0; i < 2; ++i) {
    const std::string group = "\\Sources\\" + std::to_string(i + 1) + "\\";
    profile += group + ":,1=\n" + group + "Script:String,1=Timer.rss\n";
    // Both sources run the same script, and CharMode is set to 0 for each.
    profile += group + "SerialPort:String,1=" + specs[i] + "\n" + group + "CharMode:Int,1,,=0\n";
  }
  // The debug port is set up too, so its wait is part of what the loop collects.
  profile += "\\Sources\\DebugPort:String,1=-2,127.0.0.1,0\n";
  TestHome::WriteFile(home.InHome("telvane.cfg"), profile);

  using Clock = std::chrono::steady_clock;
  AppRun run({"--home", home.Home()});
  int64_t wakes[2] = {};
  long long ticks[2] = {};
  double cpu[2] = {};
  std::vector<std::string> commands;
  Clock::time_point sentAt{};
  Clock::time_point executedAt{};
  int console = -1;
  QTimer watch;
  // At 500 ms a hook starts recording each command the sources run, and the counters are sampled.
  // At 2500 ms they are sampled again, two idle seconds later.
  run.At(500, [&](TZApplication& a) {
    a.Control()->SetSourceCommandHook([&](const TSourceCommand& command) {
      if (commands.empty()) executedAt = Clock::now();
      KString name;
      command.Value(u"Name", name);
      commands.push_back(name.ToUtf8());
    });
    wakes[0] = a.WakeCount();
    ticks[0] = a.Control()->TickCount();
    cpu[0] = ProcessCpuSeconds();
  });
  run.At(2500, [&](TZApplication& a) {
    wakes[1] = a.WakeCount();
    ticks[1] = a.Control()->TickCount();
    cpu[1] = ProcessCpuSeconds();
    // A console connects and sends one command line: the loop must wake for it.
    const auto* listener = dynamic_cast<const KTCPSocket*>(a.Sources()->At(0)->Port());
    // The first source's port must be the listening KTCPSocket, since the console connects to its
    // LocalPort.
    ASSERT_NE(listener, nullptr);
    console = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener->LocalPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(console, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const std::string line = "Command=Trigger;Name=Go\n";
    ASSERT_EQ(send(console, line.data(), line.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(line.size()));
    sentAt = Clock::now();
    // Once it ran, a second line: whatever ran the first twice would have
    // done so before the second arrives.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      // One entry means Go has run: Stop is sent, and the pushed "sent" keeps it from being sent
      // again. More than two entries means Stop has run too.
      if (commands.size() == 1) {
        const std::string stop = "Command=Trigger;Name=Stop\n";
        ASSERT_EQ(send(console, stop.data(), stop.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(stop.size()));
        commands.push_back("sent");
      } else if (commands.size() > 2) {
        a.RequestExit();
      }
    });
    watch.start(20);
  });
  // 30 seconds is only a ceiling, because the watch timer asks for exit once Stop has run.
  run.RunAndExitAfter(30000);
  if (console >= 0) close(console);
  // Two idle seconds: the absent server's retries (five a second) and
  // little else, where a busy loop made a thousand passes a second.
  EXPECT_LE(wakes[1] - wakes[0], 30);
  EXPECT_LE(ticks[1] - ticks[0], 30);
  // The process may use less than a tenth of a CPU second over those two seconds.
  EXPECT_LT(cpu[1] - cpu[0], 0.1);
  // Go ran exactly once, and before Stop was sent.
  EXPECT_EQ(commands, (std::vector<std::string>{"Go", "sent", "Stop"}));
  // A loop that did not wake would run it at the next retry of the absent
  // server at the latest, so this bound only catches one that never ran it.
  EXPECT_LT(executedAt - sentAt, std::chrono::seconds(10));
}

// At 60 ms the control takes the pointer with kCaptureHidePointer, and a second window's try is
// refused while it holds it; by 120 ms no tick has come, so t2 equals t1. The pointer is then
// released and taken again with kCaptureKeepTicks, under which ticks go on, so t4 passes t3. The
// last release leaves no window holding it.
TEST(TZApplication, CaptureSuspendsTicksUnlessAskedToKeepThem) {
  TestHome home;
  AppRun run({"--home", home.Home()});
  QWidget* holder = nullptr;
  QWidget other;
  long long t1 = 0, t2 = 0, t3 = 0, t4 = 0;
  bool otherRefused = false;
  run.At(60, [&](TZApplication& a) {
    holder = a.Control();
    a.CapturePointer(holder, TZApplication::kCaptureHidePointer);
    a.CapturePointer(&other, 0);
    otherRefused = a.CapturedWindow() == holder;
    t1 = a.Control()->TickCount();
  });
  run.At(120, [&](TZApplication& a) {
    t2 = a.Control()->TickCount();
    a.CapturePointer(nullptr, 0);
    a.CapturePointer(holder, TZApplication::kCaptureKeepTicks);
    t3 = a.Control()->TickCount();
  });
  run.At(180, [&](TZApplication& a) {
    t4 = a.Control()->TickCount();
    a.CapturePointer(nullptr, 0);
  });
  run.RunAndExitAfter(190);
  EXPECT_TRUE(otherRefused);
  EXPECT_GT(t1, 0);
  EXPECT_EQ(t2, t1);
  EXPECT_GT(t4, t3);
  EXPECT_EQ(run.app->CapturedWindow(), nullptr);
}

TEST(TZApplication, ServicesOutsideTheLoop) {
  TestHome home;
  // The application is used here without Run, so no file is written.
  AppRun run({"--home", home.Home(), "-NoSerialPort"});
  TZApplication& a = *run.app;
  // HasSwitch ignores case, and "--snapshot" is absent from the line.
  EXPECT_NE(a.HasSwitch(KString("-noserialport")), nullptr);
  EXPECT_EQ(a.HasSwitch(KString("--snapshot")), nullptr);

  a.SetWaitPointer(true);
  // Asking twice does not stack: a single false removes the wait cursor.
  a.SetWaitPointer(true);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  a.SetWaitPointer(false);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Before the settings tree exists the built-in texts are used.
  a.Alerts().ReportError(3099);
  a.Alerts().ShowMessage(KString("Hello"));
  ASSERT_EQ(run.alerts.size(), 2u);
  EXPECT_EQ(run.alerts[0].text.ToUtf8(), "Operation failed (3099).");
  EXPECT_EQ(run.alerts[0].title.ToUtf8(), "Error");
  EXPECT_EQ(run.alerts[1].title.ToUtf8(), "Message");
  EXPECT_EQ(run.alerts[1].icon, 1);

  unsigned stamp = 0;
  // ElapsedTime is given the stamp in the same variable it writes to; only a non-negative result
  // is asserted.
  a.StartTimer(&stamp);
  int elapsed = static_cast<int>(stamp);
  a.ElapsedTime(&elapsed);
  EXPECT_GE(elapsed, 0);
  EXPECT_TRUE(HomeFiles(home).empty());
}

TEST(TZApplication, FirstRunSeedsTheLanguageChoiceFromTheLocale) {
  TestHome home;
  // Under the C locale the first run writes en_US as the language choice and writes no list of
  // choices.
  home.Set("LC_ALL", "C");
  {
    AppRun run({"--home", home.Home()});
    run.RunAndExitAfter(30);
  }
  const std::string text = TestHome::ReadProfileText(home.InHome("telvane.cfg"));
  EXPECT_NE(text.find("\\Language\\Choice:String,1=en_US"), std::string::npos) << text;
  EXPECT_EQ(text.find("\\Language\\Choices\\"), std::string::npos);
}

TEST(TZApplication, ChosenLanguageFileReplacesTheAlertTexts) {
  TestHome home;
  TestHome::WriteFile(home.InHome("telvane.cfg"),
                      "Registry Version: 1.00\n\\Language\\Choice:String,1=de_CH\n");
  // The choice is de_CH while the file declares de_DE, and the test expects this file's texts all
  // the same.
  TestHome::WriteFile(home.InHome("deutsch.lng"),
                      "Deutsch,de_DE\nRegistry Version: 1.00\n"
                      "\\Strings\\Alerts\\Error:String,1=Fehler\n"
                      "\\Strings\\Errors\\3000:String,1=Dateifehler\n");
  AppRun run({"--home", home.Home()});
  run.At(20, [](TZApplication& a) { a.Alerts().ReportError(3099); });
  run.RunAndExitAfter(40);
  ASSERT_EQ(run.alerts.size(), 1u);
  EXPECT_EQ(run.alerts[0].title.ToUtf8(), "Fehler");
  // The file has no text for 3099, so the text of 3000 is shown together with the full number.
  EXPECT_EQ(run.alerts[0].text.ToUtf8(), "Dateifehler (3099).");
  // The texts stay out of the profile; the language file is left alone.
  EXPECT_EQ(TestHome::ReadProfileText(home.InHome("telvane.cfg")).find("Fehler"),
            std::string::npos);
  EXPECT_NE(TestHome::ReadFile(home.InHome("deutsch.lng")).find("Dateifehler"), std::string::npos);
}

TEST(TZApplication, RestoredMainWindowKeepsItsRectangleAcrossRuns) {
  TestHome home;
  TestHome::WriteFile(home.InHome("telvane.cfg"),
                      "Registry Version: 1.00\n"
                      "\\General\\MainWindow\\Left:Int,1,,=50\n"
                      "\\General\\MainWindow\\Top:Int,1,,=40\n"
                      "\\General\\MainWindow\\Width:Int,1,,=700\n"
                      "\\General\\MainWindow\\Height:Int,1,,=500\n"
                      "\\General\\MainWindow\\Maximized:Int,1,,=0\n");
  AppRun run({"--home", home.Home()});
  bool maximized = true;
  QRect shown;
  run.At(20, [&](TZApplication& a) {
    maximized = a.Control()->isMaximized();
    shown = a.Control()->geometry();
    // The operator's move after start-up is what must be saved, not the rectangle that was read at
    // start.
    a.Control()->setGeometry(60, 70, 640, 480);  // the operator moves it
  });
  run.RunAndExitAfter(40);
  EXPECT_FALSE(maximized);
  EXPECT_EQ(shown, QRect(50, 40, 700, 500));
  const std::string text = TestHome::ReadProfileText(home.InHome("telvane.cfg"));
  EXPECT_NE(text.find("\\General\\MainWindow\\Left:Int,1,,=60\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\\General\\MainWindow\\Top:Int,1,,=70\n"), std::string::npos);
  EXPECT_NE(text.find("\\General\\MainWindow\\Width:Int,1,,=640\n"), std::string::npos);
  EXPECT_NE(text.find("\\General\\MainWindow\\Height:Int,1,,=480\n"), std::string::npos);
  EXPECT_NE(text.find("\\General\\MainWindow\\Maximized:Int,1,,=0\n"), std::string::npos);
}
