/*
 * Runs a private Xvfb server for the test program and splits its one wide screen into two
 * side-by-side monitors with xrandr. Get hands out the single process-wide instance. Start looks
 * up both programs on PATH, spawns Xvfb with -displayfd, reads the display number from a pipe,
 * exports DISPLAY and runs two xrandr commands. Any failure goes through Fail, which stops the
 * server and records the state and reason that tests read back. Stop signals the server's process
 * group and escalates to SIGKILL if it does not exit.
 */
#include "xvfb_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

// Walks the colon-separated PATH entries, falling back to "/usr/bin:/bin" when PATH is unset, and
// returns the first executable candidate or an empty string. Empty entries are skipped through the
// end > start check. For "/a::/b" it tries /a/name and then /b/name. The loop runs while start <=
// size so the last entry is tried, and start = size + 1 ends it.
std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Starts `args` in a process group of its own that gets SIGTERM when this
// process ends, so no server outlives a crashed or killed test. `keepFd`
// stays open in the child; its other standard streams go to /dev/null.
pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The parent's pid is taken before fork so the child can tell whether the parent was already
  // gone before PR_SET_PDEATHSIG took effect.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) {
    // Both the parent and the child call setpgid, so the child has its own group whichever of them
    // runs first, and kill(-pid) in Stop can reach that group.
    if (pid > 0) setpgid(pid, pid);
    return pid;
  }
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent died before prctl, the death signal will never come, so the child gives up
  // instead of running unowned.
  if (getppid() != parent) _exit(127);
  const int null = open("/dev/null", O_RDWR);
  // Only descriptors 0 to 2 are redirected. A keepFd above 2, such as the pipe's write end, is
  // inherited as it is, so the check matters only when keepFd is itself a standard stream.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fd != keepFd) dup2(null, fd);
  }
  execv(argv[0], argv.data());
  // Reached only when execv fails. Exit code 127 is nonzero, so the exit-status checks treat it as
  // a failure.
  _exit(127);
}

// Polls waitpid without blocking until the child is reaped, and returns false on timeout. A
// waitpid error also counts as done, and in that case status is not written.
bool WaitExit(pid_t pid, Clock::duration limit, int* status) {
  return WaitUntil(
      [&] {
        const pid_t done = waitpid(pid, status, WNOHANG);
        return done == pid || done < 0;
      },
      std::chrono::duration_cast<std::chrono::milliseconds>(limit));
}

// Xvfb writes the display number it found free once it accepts clients.
std::string ReadDisplayNumber(int fd, Clock::duration limit) {
  // Reads the number one byte at a time up to the newline. poll gets the remaining milliseconds
  // but at least 1, because a negative timeout would block indefinitely. A poll result of 0, or an
  // interrupted poll, loops back until the deadline passes.
  const Clock::time_point deadline = Clock::now() + limit;
  std::string number;
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 1))) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) return {};  // the server died first
    if (c == '\n') return number;
    number.push_back(c);
  }
  return {};
}

}  // namespace

XvfbDesktop& XvfbDesktop::Get() {
  static XvfbDesktop desktop;
  return desktop;
}

bool XvfbDesktop::Fail(State state, std::string reason) {
  Stop();
  state_ = state;
  reason_ = std::move(reason);
  return false;
}

void XvfbDesktop::Start() {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) {
    Fail(State::kMissing, "Xvfb is not installed");
    return;
  }
  const std::string xrandr = FindProgram("xrandr");
  if (xrandr.empty()) {
    Fail(State::kMissing, "xrandr is not installed");
    return;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    Fail(State::kBroken, "no pipe");
    return;
  }
  // Marks the read end close-on-exec so it is not carried into Xvfb. Only the write end, passed
  // through -displayfd, is meant to be inherited.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  // -noreset: the server would otherwise forget the monitors when xrandr,
  // its last client, disconnects.
  server_ =
      Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0",
             std::to_string(kMainWidth + kSecondWidth) + "x" + std::to_string(kMainHeight) + "x24",
             "-nolisten", "tcp", "-noreset"},
            fds[1]);
  // The parent's copy of the write end is closed so that, if Xvfb dies, read sees end of file at
  // once instead of waiting out the 20 seconds.
  close(fds[1]);
  const std::string number = ReadDisplayNumber(fds[0], std::chrono::seconds(20));
  close(fds[0]);
  // server_ < 0 means fork failed. An empty number covers both a timeout and a server that died.
  // Fail calls Stop, so a server that did start is killed.
  if (server_ < 0 || number.empty()) {
    Fail(State::kBroken, "Xvfb did not start");
    return;
  }
  // DISPLAY is set in this process's environment, so the xrandr children and each test's xcb
  // application find the new server.
  setenv("DISPLAY", (":" + number).c_str(), 1);
  if (!SplitIntoMonitors(xrandr)) return;
  state_ = State::kReady;
  reason_.clear();
}

bool XvfbDesktop::SplitIntoMonitors(const std::string& xrandr) {
  // These are xrandr --setmonitor geometries in the form width/millimetres x height/millimetres +
  // x + y. A sits at 0,0 and B sits directly to its right at x = kMainWidth.
  const std::string a =
      std::to_string(kMainWidth) + "/211x" + std::to_string(kMainHeight) + "/158+0+0";
  const std::string b = std::to_string(kSecondWidth) + "/169x" + std::to_string(kSecondHeight) +
                        "/127+" + std::to_string(kMainWidth) + "+0";
  // A takes over the screen's only output, so the output's own monitor goes.
  for (const auto& args : {std::vector<std::string>{xrandr, "--setmonitor", "A", a, "screen"},
                           std::vector<std::string>{xrandr, "--setmonitor", "B", b, "none"}}) {
    const pid_t pid = Spawn(args);
    int status = 0;
    // A hung xrandr is killed and reaped. Its status then shows a signal rather than a normal
    // exit, so the check below fails the setup.
    if (pid > 0 && !WaitExit(pid, std::chrono::seconds(20), &status)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    // A fork failure or any nonzero exit ends the setup. Fail stops the server and returns false,
    // which Start passes on without marking the desktop ready.
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return Fail(State::kBroken, "xrandr could not set up the monitors");
    }
  }
  return true;
}

void XvfbDesktop::Stop() {
  // 0 or -1 must never reach kill(-server_): kill(0) would signal this process's own group, and
  // kill(1) would target process 1. The check also makes a repeated Stop a no-op.
  if (server_ <= 0) return;
  // Signalling the group also reaches anything Xvfb started. If no such group exists, the signal
  // falls back to the pid alone.
  if (kill(-server_, SIGTERM) != 0) kill(server_, SIGTERM);
  int status = 0;
  if (!WaitExit(server_, std::chrono::seconds(10), &status)) {
    kill(-server_, SIGKILL);
    waitpid(server_, &status, 0);
  }
  // Reset so that later Stop calls, including the one inside Fail, do nothing.
  server_ = -1;
}
