// The whole program against its own pipeline. A generated 1920 × 1080 board
// of ten lanes (name and outlined, shadowed running time) is fed 100
// updates a second over loopback UDP, each changing all ten times:
//  - baseline: the same datagrams through the script, the layout and the
//    display pipeline onto an in-memory picture, in this process;
//  - the program started headless (offscreen) and, where Xvfb is installed,
//    on an X server: the CPU it spends per update, read from /proc, as its
//    benchmark time; its idle CPU over the same span; its memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/k_file.h"
#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "layout/t_display_host.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_layout_feed.h"
#include "ports/k_command_server.h"
#include "render/k_3d_fonts.h"
#include "render/k_memory_surface.h"
#include "render/t_display.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ten lanes of seven-character times give a 73-byte datagram: two header bytes, 70 field bytes and
// one trailer byte, matching the script's header, ten fields and trailer.
constexpr int kLanes = 10;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// At one update per kPeriod, 1000 updates make a 10-second measured span, and the idle span is
// measured for the same length.
constexpr int kUpdates = 1000;
constexpr auto kPeriod = std::chrono::milliseconds(10);

// m:ss.hh of a count of hundredths, seven characters.
std::string ClockText(int hundredths) {
  // Minutes wrap at 10 and seconds at 60, so the text stays one digit, colon, two digits, point,
  // two digits; 6064 hundredths gives "1:00.64".
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d.%02d", (hundredths / 6000) % 10,
                (hundredths / 100) % 60, hundredths % 100);
  return text;
}

// Update `n`: every lane's running time moved on.
std::string Datagram(int n) {
  std::string packet = "\x02T";
  // Each lane starts from 1:00.00 (6000 hundredths) and is offset by 7 hundredths per lane, so for
  // update 1 lane 0 reads "1:00.01" and lane 9 reads "1:00.64"; a step of n changes every lane's
  // last digits.
  for (int lane = 0; lane < kLanes; ++lane) packet += ClockText(100 * 60 + n + lane * 7);
  packet += '\x03';
  return packet;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A UDP port nobody holds now. Sources take a fixed port, so the program
// cannot be asked for port 0; the run checks that it did get this one.
int FreeUdpPort() {
  const int probe = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding to port 0 lets the kernel pick a free port, which getsockname then reports; the result
  // stays 0 if either call fails, and the probe is closed so the program can bind the same port.
  int port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(probe);
  return port;
}

// A home with the lanes script, the board and a profile that shows the
// board in a 1920 × 1080 window fed by a UDP source on `port`.
class BoardHome {
 public:
  // The default port 0 is for the in-process pipeline, which feeds bytes directly and never opens
  // the UDP source.
  explicit BoardHome(int port = 0) {
    char pattern[] = "/tmp/telvane-bench-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, giving each run its own root that the
    // destructor removes along with everything under it.
    root_ = mkdtemp(pattern);
    fs::create_directories(Home());
    fs::create_directories(root_ / "runtime");
    // The runtime directory is made owner-only, as a directory used for XDG_RUNTIME_DIR is
    // expected to be.
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    std::string script = ";;Lanes\r\nheader=\\02T,length=2\r\ntrailer=\\03,length=1\r\n";
    for (int lane = 1; lane <= kLanes; ++lane)
      script += "textfield=T" + std::to_string(lane) + ",length=7\r\n";
    WriteText(Home() / "Lanes.rss", script);
    WriteLayout();
    WriteText(Home() / "telvane.cfg",
              "Registry Version: 1.00\n"
              "\\Sources\\:=\n\\Sources\\1\\:=\n\\Sources\\1\\Name:String=Lanes\n"
              "\\Sources\\1\\Script:String=Lanes.rss\n"
              "\\Sources\\1\\SerialPort:String=-3,127.0.0.1," +
                  std::to_string(port) +
                  "\n"
                  "\\Sources\\1\\CharMode:Int=0\n"
                  "\\Display\\Monitor:Int=-1\n\\Display\\Left:Int=0\n\\Display\\Top:Int=0\n"
                  "\\Display\\Width:Int=1920\n\\Display\\Height:Int=1080\n"
                  "\\Layout\\RestoreOpen:Int=1\n\\Layout\\Open\\:=\n"
                  "\\Layout\\Open\\1:String=Lanes.tln\n");
  }
  BoardHome(const BoardHome&) = delete;
  BoardHome& operator=(const BoardHome&) = delete;
  ~BoardHome() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path Home() const { return root_ / "home"; }
  fs::path Runtime() const { return root_ / "runtime"; }
  std::string Layout() const { return (Home() / "Lanes.tln").string(); }
  std::string Script() const { return (Home() / "Lanes.rss").string(); }
  bool Ok() const { return ok_; }

 private:
  // Through telvane-cli's layout builder, the same path an operator's
  // generated boards take.
  void WriteLayout() {
    std::ostringstream json;
    // The counter is twice the lane count because each lane adds two objects with consecutive ids,
    // 1 to 20.
    json << R"({"counter": )" << 2 * kLanes << R"(, "background": 0, "objects": [)";
    int id = 0;
    for (int lane = 0; lane < kLanes; ++lane) {
      // Rows are 104 pixels apart and 80 high, so lane 10 starts at y 956 and ends at 1036, inside
      // the 1080-pixel board; the time box runs from x 1400 to 1880.
      const int y = 20 + lane * 104;
      if (lane > 0) json << ",";
      json << R"({"class": "TTextObject", "id": )" << ++id << R"(, "flags": 0, "x": 40, "y": )" << y
           << R"(, "width": 1200, "height": 80, "font": {"name": "DejaVu Sans", "size": 64,)"
           << R"( "face": 15, "border": 0}, "justification": 0, "text": "Lane )" << lane + 1
           << R"( swimmer name"},)";
      json << R"({"class": "TTextObject", "id": )" << ++id << R"(, "flags": 1, "x": 1400, "y": )"
           << y << R"(, "width": 480, "height": 80, "field": "T)" << lane + 1
           << R"(", "font": {"name": "DejaVu Sans", "size": 72, "face": 14, "border": 4,)"
           << R"( "shadow": 8}, "justification": 2, "text": "%s"})";
    }
    json << "]}";
    const fs::path source = root_ / "Lanes.json";
    WriteText(source, json.str());
    // The JSON is built into a binary layout by an external command; Ok() is true only when that
    // command exits with status 0, and callers skip when it is false.
    const std::string command = std::string(TELVANE_CLI) + " layout build " + source.string() +
                                " --out " + Layout() + " >/dev/null";
    ok_ = std::system(command.c_str()) == 0;
  }

  fs::path root_;
  bool ok_ = false;
};

// Counts the pixels the pipeline draws, to show how much of the board an
// update touches.
class CountingSurface : public KMemorySurface {
 public:
  using KMemorySurface::KMemorySurface;
  // Both drawing paths go through Count, so copied sums the areas of every rectangle handed over,
  // in pixels, and blocks counts the calls.
  void CopyBlock(const KRect& to, const uint32_t* pixels) override {
    KMemorySurface::CopyBlock(to, pixels);
    Count(to);
  }
  void BlockDrawn(const KRect& rect) override {
    KMemorySurface::BlockDrawn(rect);
    Count(rect);
  }
  void Count(const KRect& rect) {
    copied += int64_t{rect.Width()} * rect.Height();
    ++blocks;
  }
  int64_t copied = 0;
  int64_t blocks = 0;
};

// Times one Feed of a fresh datagram, which parses it with the script and redraws through the
// layout and display onto the counting surface.
void BM_PipelineUpdate(benchmark::State& state) {
  BoardHome home;
  if (!home.Ok()) return state.SkipWithError("telvane-cli could not build the board");
  KRegistry registry(KDefaultSettings::Table());
  K3DFonts fonts(&registry, KString(home.Home().string()));
  TDisplayHost host;
  TLayoutContext context;
  context.SetFonts(&fonts);
  context.SetHost(&host);
  context.ReadSettings(registry, KString(home.Home().string()));
  TLayout layout(context);
  KFile file{KString(home.Layout())};
  if (layout.Load(file, TLayout::kLoadContent) != 0) return state.SkipWithError("board unreadable");
  CountingSurface surface(kWidth, kHeight);
  TDisplay display(registry, surface);
  display.SetFonts(&fonts);
  host.SetDisplay(&display);
  TLayoutFeed source(layout, KString("Lanes"));
  std::string error;
  if (!source.LoadScript(home.Script(), 4096, error)) return state.SkipWithError(error.c_str());
  display.SetLayout(&layout, -1);
  display.Redraw();
  // The counters are zeroed after the first full redraw so that the per-update figures cover only
  // the changes the fed datagrams cause.
  surface.copied = 0;
  surface.blocks = 0;
  int n = 0;
  for (auto _ : state) {
    // CPU time, as the program's figures are.
    timespec start{};
    // Thread CPU time leaves out time the thread spends descheduled, so the result compares with
    // the CPU figures read from /proc for the child program.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    const std::string bytes = Datagram(++n);
    source.Feed(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    // Seconds and nanoseconds are subtracted separately; a negative nanosecond part still adds up
    // right, as from 1.9 s to 2.1 s gives 1 + (-0.8) = 0.2 s.
    state.SetIterationTime(static_cast<double>(end.tv_sec - start.tv_sec) +
                           static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9);
  }
  display.SetLayout(nullptr, -1);
  const double updates = static_cast<double>(state.iterations());
  state.counters["pixels_per_update"] = static_cast<double>(surface.copied) / updates;
  state.counters["blocks_per_update"] = static_cast<double>(surface.blocks) / updates;
  state.SetLabel("baseline:update");
}
BENCHMARK(BM_PipelineUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

// CPU nanoseconds of every thread of `pid` so far.
int64_t CpuNs(pid_t pid) {
  int64_t total = 0;
  std::error_code error;
  // Each thread has its own schedstat file whose first number is the CPU time it has run, in
  // nanoseconds; a missing directory leaves the loop empty and the total 0.
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream stat(task.path() / "schedstat");
    int64_t ns = 0;
    if (stat >> ns) total += ns;
  }
  return total;
}

// A field of /proc/PID/smaps_rollup in kB, or -1.
int64_t RollupKb(pid_t pid, const std::string& name) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    // The colon is part of the match, so asking for "Pss" does not stop on the "Pss_Anon:" line;
    // strtoll skips the spaces and stops before " kB".
    if (line.rfind(name + ":", 0) == 0)
      return std::strtoll(line.c_str() + name.size() + 1, nullptr, 10);
  }
  return -1;
}

// The local port of the UDP socket `pid` holds, or 0 while it has none.
int UdpPortOf(pid_t pid) {
  std::vector<std::string> inodes;
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    // A socket descriptor links to a target such as "socket:[12345]"; the substring drops the
    // eight-character prefix and the closing bracket, leaving "12345".
    if (target.rfind("socket:[", 0) == 0) inodes.push_back(target.substr(8, target.size() - 9));
  }
  std::ifstream table("/proc/" + std::to_string(pid) + "/net/udp");
  std::string line;
  // The first line of the table is a header.
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, st, queues, timer, retransmit, uid, timeout, inode;
    fields >> slot >> local >> remote >> st >> queues >> timer >> retransmit >> uid >> timeout >>
        inode;
    for (const std::string& mine : inodes) {
      if (mine == inode)
        return static_cast<int>(std::strtol(local.c_str() + local.find(':') + 1, nullptr, 16));
    }
  }
  return 0;
}

// An X server of its own for the run, on a display number it chose.
class XServer {
 public:
  XServer() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipeFds[0]);
      const std::string fd = std::to_string(pipeFds[1]);
      // With -displayfd, Xvfb writes the display number it chose, ending in a newline, to that
      // descriptor once it is ready.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      // If exec fails, the child leaves at once without running the parent's code; its end of the
      // pipe closes and the parent's read loop sees end of file with no digits.
      _exit(127);
    }
    // The parent closes its own copy of the write end, as otherwise the read below would never see
    // end of file when the child dies.
    close(pipeFds[1]);
    std::string number;
    char ch = 0;
    while (read(pipeFds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(pipeFds[0]);
    // An empty display tells callers that the server did not start; a failed pipe or fork leaves
    // pid_ at -1, and the destructor then does nothing.
    if (!number.empty()) display_ = ":" + number;
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct ProgramFigures {
  double cpuPerUpdateS = 0;
  double idleCorePercent = 0;
  double serverPerUpdateS = 0;
  int64_t pssAnonKb = -1;
  int64_t pssKb = -1;
};

// Starts the program on the board, waits until its main loop answers,
// measures an idle span, then kUpdates updates at 100 a second.
bool RunProgram(const std::string& platform, const std::string& display, pid_t server,
                ProgramFigures& figures, std::string& error) {
  // Between this port being probed and the program binding it, another process could take it,
  // which is why the run later compares the port the program holds with this one.
  const int wanted = FreeUdpPort();
  BoardHome home(wanted);
  if (!home.Ok()) {
    error = "telvane-cli could not build the board";
    return false;
  }
  const pid_t child = fork();
  if (child == 0) {
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.Runtime().c_str(), 1);
    // Only standard error is sent to /dev/null; standard output stays shared with the benchmark.
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 2);
    execl(TELVANE_PROGRAM, TELVANE_PROGRAM, "--home", home.Home().c_str(), "-noserialport",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The destructor stops and reaps the program on every return, after the memory figures at the
  // end have been read from the still-running process.
  struct Stop {
    pid_t pid;
    ~Stop() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } stop{child};

  const auto giveUp = Clock::now() + std::chrono::seconds(30);
  int port = 0;
  bool answered = false;
  // Start-up is waited for in two steps, up to 30 seconds: first the program's UDP socket appears
  // in /proc, then its command server under the runtime directory answers, with 20 ms between
  // tries.
  while (Clock::now() < giveUp && !answered) {
    if (port == 0) port = UdpPortOf(child);
    std::string answer;
    std::string ignored;
    answered = port != 0 && KCommandServer::Send((home.Runtime() / "Telvane" / "System").string(),
                                                 "", 500, answer, ignored);
    if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Both failures end the run; a different port means the datagrams would not reach the program.
  if (!answered || port != wanted) {
    error = answered ? "the program did not get its UDP port" : "the program did not start";
    return false;
  }
  const int sender = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto send = [&](const std::string& bytes) {
    sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
  };
  // Asks the program, over the same UDP socket, to draw the board before the updates arrive.
  send("Command=LayoutDraw;Name=Lanes;Delay=0\n");
  // The first updates draw every glyph once; they are start-up, not cost.
  for (int n = 1; n <= 50; ++n) {
    // The first 50 updates and the 500 ms pause after them are neither timed nor counted.
    send(Datagram(n));
    std::this_thread::sleep_for(kPeriod);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const auto span = kPeriod * kUpdates;
  const int64_t idleStart = CpuNs(child);
  std::this_thread::sleep_for(span);
  const int64_t idleNs = CpuNs(child) - idleStart;

  const int64_t busyStart = CpuNs(child);
  const int64_t serverStart = server > 0 ? CpuNs(server) : 0;
  // Deadlines step from a fixed start, so time spent in sendto does not accumulate and the rate
  // stays 100 a second.
  auto due = Clock::now();
  for (int n = 51; n < 51 + kUpdates; ++n) {
    send(Datagram(n));
    due += kPeriod;
    std::this_thread::sleep_until(due);
  }
  // The last update drawn.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The reading is taken 100 ms after the last send, giving the program time to draw it.
  const int64_t busyNs = CpuNs(child) - busyStart;
  const int64_t serverNs = server > 0 ? CpuNs(server) - serverStart : 0;
  close(sender);

  const double spanS = std::chrono::duration<double>(span).count();
  // Idle CPU over an equal span is subtracted from the busy CPU; busy 3.0 s and idle 0.5 s over
  // 1000 updates give 2.5 ms per update.
  figures.cpuPerUpdateS = static_cast<double>(busyNs - idleNs) * 1e-9 / kUpdates;
  // A core's share over the 10-second span: 0.5 s idle CPU gives 5%.
  figures.idleCorePercent = static_cast<double>(idleNs) * 1e-9 / spanS * 100.0;
  figures.serverPerUpdateS = static_cast<double>(serverNs) * 1e-9 / kUpdates;
  figures.pssAnonKb = RollupKb(child, "Pss_Anon");
  figures.pssKb = RollupKb(child, "Pss");
  return true;
}

void ReportProgram(benchmark::State& state, const std::string& platform, const std::string& display,
                   pid_t server) {
  for (auto _ : state) {
    ProgramFigures figures;
    std::string error;
    if (!RunProgram(platform, display, server, figures, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(figures.cpuPerUpdateS);
    // Per-update seconds times 100 updates a second times 100 gives percent of one core: 2.5 ms
    // per update is 25%.
    state.counters["core_pct_at_100Hz"] = figures.cpuPerUpdateS * 100 * 100;
    state.counters["idle_core_pct"] = figures.idleCorePercent;
    state.counters["pss_anon_MB"] = static_cast<double>(figures.pssAnonKb) / 1024.0;
    state.counters["pss_MB"] = static_cast<double>(figures.pssKb) / 1024.0;
    if (server > 0) state.counters["xserver_us_per_update"] = figures.serverPerUpdateS * 1e6;
  }
  state.SetLabel("family:update");
}

void BM_ProgramOffscreen(benchmark::State& state) {
  ReportProgram(state, "offscreen", "", 0);
}
// One iteration runs the whole program once; the manual time reported is its CPU per update.
BENCHMARK(BM_ProgramOffscreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ProgramOnX(benchmark::State& state) {
  XServer server;
  // An empty display means Xvfb could not be run or reported no display number, so this case
  // skips.
  if (server.Display().empty()) {
    for (auto _ : state) state.SkipWithError("Xvfb is not installed or did not start");
    return;
  }
  ReportProgram(state, "xcb", server.Display(), server.Pid());
}
BENCHMARK(BM_ProgramOnX)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
