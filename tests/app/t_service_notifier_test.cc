/*
 * Tests TServiceNotifier against a FakeNotifySocket standing in for the service manager. Each
 * Service points NOTIFY_SOCKET and WATCHDOG_USEC at a fresh socket before any notifier or program
 * is made. The first test drives a notifier by hand with pass times in milliseconds. The second
 * runs the application in-process and blocks its loop. The third starts the real program as a
 * child process and stops and resumes it with signals.
 */
#include "app/t_service_notifier.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "app_run.h"
#include "base/k_wait_set.h"
#include "fake_notify_socket.h"
#include "test_home.h"

namespace {

// Sends a last datagram of the test's own: once it has arrived, everything
// the program sent before it has arrived too.
bool Mark(FakeNotifySocket& manager, const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool sent = sendto(fd, "END", 3, 0, reinterpret_cast<sockaddr*>(&address), sizeof address) == 3;
  close(fd);
  // False when the datagram could not be sent, or when it has not arrived within ten seconds.
  return sent && manager.WaitFor("END", 1, 10000);
}

struct Service {
  explicit Service(TestHome& home, int watchdogMs)
      : path(home.Root() + "/notify"), manager(path, watchdogMs) {
    // WATCHDOG_PID is cleared so that a value left in the environment cannot turn the watchdog off
    // for this process.
    home.Set("NOTIFY_SOCKET", path);
    home.Set("WATCHDOG_USEC", manager.WatchdogUsec());
    home.Unset("WATCHDOG_PID");
  }
  std::string path;
  FakeNotifySocket manager;
};

}  // namespace

TEST(TServiceNotifier, PingsAtHalfTheIntervalWhenPassesComeAndOnlyUnderAWatchdog) {
  TestHome home;
  Service service(home, 200);
  ASSERT_TRUE(service.manager.Bound());
  {
    TServiceNotifier notifier;
    // A 200 ms watchdog gives a ping every 100 ms. OnPass(1000) pings and 1050 is too soon, so the
    // deadline is 1000 + 100 = 1100, and OnPass(1100) pings again.
    EXPECT_EQ(notifier.PingIntervalMs(), 100);
    notifier.Ready();
    notifier.OnPass(1000);  // the first pass after start-up pings
    notifier.OnPass(1050);
    KWaitSet set;
    notifier.CollectWaits(set);
    ASSERT_TRUE(set.HasDeadline());
    EXPECT_EQ(set.DeadlineMs(), 1100);
    notifier.OnPass(1100);
    notifier.Stopping();
    // After Stopping no pass pings and no deadline is asked for, so the loop is free to sleep.
    notifier.OnPass(5000);
    KWaitSet after;
    notifier.CollectWaits(after);
    EXPECT_FALSE(after.HasDeadline());
  }
  // A watchdog meant for another process is not ours to ping.
  home.Set("WATCHDOG_PID", std::to_string(getpid() + 1));
  {
    TServiceNotifier notifier;
    // With WATCHDOG_PID naming another process the interval is 0, nothing is pinged and no
    // deadline is set.
    EXPECT_EQ(notifier.PingIntervalMs(), 0);
    notifier.OnPass(1000);
    KWaitSet set;
    notifier.CollectWaits(set);
    EXPECT_FALSE(set.HasDeadline());
  }
  // Without a service manager nothing is sent at all.
  home.Unset("NOTIFY_SOCKET");
  home.Unset("WATCHDOG_USEC");
  home.Unset("WATCHDOG_PID");
  {
    TServiceNotifier notifier;
    EXPECT_EQ(notifier.PingIntervalMs(), 0);
    notifier.Ready();
    notifier.OnPass(1000);
  }
  // The list holds only the first notifier's messages, none from the other two, closed by the
  // test's own mark.
  ASSERT_TRUE(Mark(service.manager, service.path));
  EXPECT_EQ(service.manager.Messages(),
            (std::vector<std::string>{"READY=1", "WATCHDOG=1", "WATCHDOG=1", "STOPPING=1", "END"}));
}

TEST(TServiceNotifier, AStuckLoopStopsThePingsUntilItMovesAgain) {
  TestHome home;
  Service service(home, 300);
  ASSERT_TRUE(service.manager.Bound());
  FakeNotifySocket& manager = service.manager;
  AppRun run({"--home", home.Home()});
  bool hung = false;
  int pingsBefore = -1;
  int pingsWhileStuck = -1;
  // Watches the pings from inside the loop; once two came, the loop sticks
  // in this handler until the service manager would call it hung.
  QTimer watch(run.app.get());
  QObject::connect(&watch, &QTimer::timeout, run.app.get(), [&] {
    const int pings = manager.Count("WATCHDOG=1");
    if (pingsBefore < 0 && pings >= 2) {
      pingsBefore = pings;
      // The handler runs on the loop's thread, so while it blocks here no pass can ping; the count
      // taken afterwards shows whether any ping came meanwhile.
      hung = manager.WaitUntilHung(20000);
      pingsWhileStuck = manager.Count("WATCHDOG=1") - pingsBefore;
    } else if (pingsBefore >= 0 && pings >= pingsBefore + 2) {
      // Two pings after the stall show that the loop is pinging again, and the run ends.
      run.app->RequestExit();
    }
  });
  watch.start(10);
  // Ends the run if the pings never return, so a failure cannot hang the test.
  QTimer::singleShot(60000, run.app.get(), [&] { run.app->RequestExit(); });
  EXPECT_EQ(run.app->Run(), 0);
  EXPECT_TRUE(hung);
  EXPECT_EQ(pingsWhileStuck, 0);
  EXPECT_GE(manager.Count("WATCHDOG=1"), pingsBefore + 2) << "the pings came back";
  const std::vector<std::string> messages = manager.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "READY=1");
  EXPECT_EQ(messages.back(), "STOPPING=1");
}

TEST(TServiceNotifier, TheIdleProgramIsReadyPingsInTimeAndIsSeenHungWhenStopped) {
  TestHome home;
  Service service(home, 1000);
  ASSERT_TRUE(service.manager.Bound());
  FakeNotifySocket& manager = service.manager;
  const pid_t child = fork();
  if (child == 0) {
    // The real program runs as a child with serial ports off; _exit(127) keeps a failed exec from
    // running the rest of the test in the child.
    execl(TELVANE_PROGRAM, TELVANE_PROGRAM, "--home", home.Home().c_str(), "-noserialport",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_TRUE(manager.WaitFor("READY=1", 1, 60000));
  // Nothing else to do: only the watchdog's deadline wakes the loop.
  ASSERT_TRUE(manager.WaitFor("WATCHDOG=1", 4, 20000));
  // Every gap between pings stayed below the 1000 ms interval, even though the idle loop wakes
  // only for the watchdog.
  EXPECT_LT(manager.LongestGap(), std::chrono::milliseconds(1000));
  // SIGSTOP freezes the child, so a whole interval passes without a ping; SIGCONT lets it go on,
  // and two more pings must follow.
  kill(child, SIGSTOP);
  const int before = manager.Count("WATCHDOG=1");
  EXPECT_TRUE(manager.WaitUntilHung(20000));
  kill(child, SIGCONT);
  EXPECT_TRUE(manager.WaitFor("WATCHDOG=1", before + 2, 20000));
  // SIGTERM must end it with status 0, with STOPPING=1 as the last message and a profile written
  // out.
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(manager.Messages().back(), "STOPPING=1");
  EXPECT_EQ(TestHome::ReadProfileText(home.InHome("telvane.cfg")).rfind("Registry Version", 0), 0u);
}
