// telvane-cli serve: the board over HTTP without a display. A layout is
// drawn onto an in-memory window and served the way the program serves its
// display window, optionally while a captured feed plays into it with its
// timing, until SIGINT or SIGTERM.
#include <poll.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/k_buffered_file.h"
#include "base/k_file.h"
#include "base/k_wait_set.h"
#include "base/k_x.h"
#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "layout/t_layout.h"
#include "layout/t_layout_feed.h"
#include "layout/t_layout_services.h"
#include "layout/t_trigger.h"
#include "outputs/t_board_host.h"
#include "outputs/t_http_output.h"
#include "ports/k_capture_file.h"
#include "render/k_3d_fonts.h"
#include "render/k_memory_surface.h"
#include "render/t_display.h"
#include "render/t_display_logo.h"
#include "sources/t_fields.h"
#include "sources/t_packet_definitions.h"
#include "sources/t_script_settings.h"
#include "sources/t_source_command.h"
#include "tools/telvane-cli/cli_settings.h"
#include "tools/telvane-cli/command_registry.h"

namespace {

// Filled by CLI11 in Add and read by Run. port 0 asks for a free port; maxFps and quality are
// range-checked to 1..100.
struct Options {
  std::string layout;
  int port = 0;
  std::string address;
  std::string token;
  int maxFps = 25;
  int quality = 85;
  std::string size = "1280x720";
  std::string script;
  std::string feed;
  std::string home;
  std::string profile;
} options;

// Written by the signal handler and read by the main loop. volatile sig_atomic_t is the type a
// handler may set.
volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
  stopRequested = 1;
}

int Fail(const std::string& message) {
  std::cerr << "telvane-cli serve: " << message << "\n";
  return 1;
}

// Indexed directly by TSourceCommand::TriggerAction(): 0 on, 1 off, 2 toggle.
constexpr int32_t kTriggerActions[] = {TTrigger::kOn, TTrigger::kOff, TTrigger::kToggle};

// The one layout, the one feed and their state, as the server sees them.
class ServeHost : public TBoardHost {
 public:
  // The feed's packet callback always records the arrival time, but it forwards the packet only
  // once Run has set state. Run does that right after THttpOutput is built, so earlier packets are
  // only timestamped.
  ServeHost(TLayout& layout, std::string layoutName)
      : feed(layout, KString("Feed")), layout_(layout), name_(std::move(layoutName)) {
    feed.OnPacket([this](TFields& definition) {
      lastPacketMs_ = KWaitSet::NowMs();
      if (state) state->Packet(SourceName(), definition);
    });
    feed.OnCommand([this](const KString& line) { RunCommand(line); });
  }

  KString SourceName() const { return feed.SourceName(); }

  // Empty until a feed is playing or a packet has arrived; otherwise it holds exactly one entry.
  // ageMs is -1 when no packet has been seen yet.
  std::vector<TSources::SourceState> SourceStates() const override {
    if (!playing && lastPacketMs_ < 0) return {};
    TSources::SourceState source;
    source.name = SourceName();
    source.status = KString(playing ? "Running" : "Not Running");
    source.running = playing;
    source.ageMs = lastPacketMs_ < 0 ? -1 : KWaitSet::NowMs() - lastPacketMs_;
    return {source};
  }
  void VisitDefinitions(const DefinitionVisitor& visit) const override {
    const TPacketDefinitions& definitions = feed.Definitions();
    for (int i = 0; i < definitions.Count(); ++i) visit(SourceName(), *definitions.At(i));
  }
  KString LayoutName() const override { return KString(std::string_view(name_)); }
  // A trigger is run at once. LayoutDraw succeeds without changing anything when it names no
  // layout, or names this one in any letter case (the stem of the layout file). Every other
  // command, and any other layout name, is an error.
  TExecuteResult Execute(const KString& text) override {
    const TSourceCommand command(text.View());
    if (command.GetKind() == TSourceCommand::kTrigger) {
      RunCommand(text);
      return {TExecuteResult::Outcome::kDone, "trigger " + command.Name().ToUtf8()};
    }
    if (command.GetKind() == TSourceCommand::kLayoutDraw) {
      if (command.HasName() &&
          !command.Name().EqualsNoCase(KString(std::string_view(name_)).View()))
        return {TExecuteResult::Outcome::kError, "no layout named " + command.Name().ToUtf8()};
      return {TExecuteResult::Outcome::kDone, "layout " + name_};
    }
    return {TExecuteResult::Outcome::kError,
            "telvane-cli serve takes Command=Trigger and Command=LayoutDraw only"};
  }

  // A command line of the feed, or of a remote caller.
  void RunCommand(const KString& line) {
    const TSourceCommand command(line.View());
    if (command.GetKind() != TSourceCommand::kTrigger) return;
    // TriggerAction() indexes kTriggerActions directly.
    layout_.OnTrigger(TTrigger(command.Name(), kTriggerActions[command.TriggerAction()]));
    // Feed triggers and remote triggers both reach the board state here, once state is set.
    if (state) state->SourceCommand(line);
  }

  TLayoutFeed feed;
  TBoardState* state = nullptr;
  // True from a successful capture open until the reader runs out or fails.
  bool playing = false;

 private:
  TLayout& layout_;
  std::string name_;
  // -1 until the first packet arrives.
  int64_t lastPacketMs_ = -1;
};

// Takes the text after the last '/' and cuts at the last '.', so "/a/b/game.tln" gives "game" and
// "a.b/c" gives "c". Only '/' counts as a separator.
std::string StemOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

int Run() {
  const CliServicesReset reset;
  int width = 0;
  int height = 0;
  if (std::string error; !CliParseSize(options.size, width, height, error)) return Fail(error);
  if (options.script.empty() != options.feed.empty())
    return Fail("--script and --feed go together");
  KRegistry registry(KDefaultSettings::Table());
  if (!CliLoadProfile(registry, options.profile, "serve")) return 1;
  registry.LookupInt(u"\\Display\\Monitor")->Assign(-1);
  registry.LookupInt(u"\\Display\\Width")->Assign(width);
  registry.LookupInt(u"\\Display\\Height")->Assign(height);

  const std::string home = CliHome(options.home);
  K3DFonts fonts(&registry, KString(std::string_view(home)));
  TLayoutServices& services = TLayoutServices::Get();
  services.ReadSettings(registry, KString(std::string_view(home + "/telvane")));
  // Unlike render, the layout runs on the real monotonic clock here.
  services.SetClock([] { return static_cast<uint32_t>(KWaitSet::NowMs()); });

  TLayout layout;
  KFile file(KString(std::string_view(options.layout)));
  if (const int code = layout.Load(file, TLayout::kLoadContent); code != 0)
    return Fail("cannot load " + options.layout + " (" + std::to_string(code) + ")");

  KMemorySurface surface(width, height);
  TDisplay display(registry, surface);
  display.SetFonts(&fonts);
  display.SetLogo(TDisplayLogo());
  display.SetLayout(&layout, -1);
  // Layout changes redraw only the changed area of that object, instead of the whole window.
  services.SetRedrawObserver([&display](TLayout& changed, TLayoutObject&, const KRect& area) {
    display.RedrawObject(&changed, area);
  });
  display.Redraw();

  ServeHost host(layout, StemOf(options.layout));
  THttpOutput output(surface, host);
  // Set after output exists because State() belongs to the output; from here on, packets and
  // triggers reach the board state.
  host.state = &output.State();

  // Kept in unique_ptrs so they last across the main loop. reader refers to *capture, and being
  // declared later it is destroyed first.
  std::unique_ptr<KBufferedFile> capture;
  std::unique_ptr<KCapture::Reader> reader;
  if (!options.script.empty()) {
    std::string scriptError;
    const TScriptSettings scriptSettings = TScriptSettings::FromRegistry(registry);
    if (!host.feed.LoadScript(options.script, scriptSettings.packetBufferSize, scriptError))
      return Fail(scriptError);
    try {
      capture = std::make_unique<KBufferedFile>(KString(options.feed), 65536);
      capture->Open(KFile::kRead, KFile::kOpenExisting);
      reader = std::make_unique<KCapture::Reader>(*capture);
    } catch (const KX& failure) {
      return Fail("cannot read " + options.feed + " (" + std::to_string(failure.Code()) + ")");
    }
    // playing is set only after both the script and the capture opened; a failure in either ends
    // Run first.
    host.playing = true;
  }

  THttpSettings settings;
  settings.port = options.port;
  settings.address = options.address;
  settings.token = options.token;
  settings.maxFps = options.maxFps;
  settings.quality = options.quality;
  std::string error;
  if (!output.Start(settings, error)) return Fail(error);
  const std::string address = options.address.empty() ? "127.0.0.1" : options.address;
  // std::endl flushes, so the port line reaches stdout before the loop starts blocking in poll.
  std::cout << nlohmann::json{{"port", output.Server().Port()},
                              {"url", "http://" + address + ":" +
                                          std::to_string(output.Server().Port()) + "/"}}
                   .dump()
            << std::endl;

  // Handlers are installed only after the server started; a signal before this has its default
  // effect.
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  // Chunk times are offsets from this moment.
  const int64_t startMs = KWaitSet::NowMs();
  KCapture::Chunk chunk;
  // True while a chunk has been read but is not due yet; it is kept across passes rather than read
  // again.
  bool chunkWaiting = false;
  while (!stopRequested) {
    // The feed, with its timing.
    while (reader && host.playing) {
      if (!chunkWaiting) {
        try {
          // A read error ends playback just like the end of the file does.
          chunkWaiting = reader->Next(chunk);
        } catch (const KX&) {
          chunkWaiting = false;
        }
        if (!chunkWaiting) {
          host.playing = false;
          break;
        }
      }
      // With startMs 10000 and atUs 2,500,000, the chunk is due at 12500 ms; before then the inner
      // loop stops and the chunk stays waiting.
      if (startMs + chunk.atUs / 1000 > KWaitSet::NowMs()) break;
      chunkWaiting = false;
      host.feed.Feed(chunk.bytes);
    }
    // Both run on every pass, whatever woke poll.
    display.Tick();
    output.Poll();

    KWaitSet set;
    output.CollectWaits(set);
    // The wait ends no later than the waiting chunk's due time, which keeps the playback timing.
    if (chunkWaiting) set.DueAt(startMs + chunk.atUs / 1000);
    const int displayMs = display.MillisecondsToNextWork();
    if (displayMs >= 0) set.DueIn(displayMs);
    const int tickMs = layout.MillisecondsToNextTick();
    if (tickMs >= 0) set.DueIn(tickMs);
    std::vector<pollfd> fds = set.Descriptors();
    // A signal ends the wait (EINTR) and the loop.
    poll(fds.data(), fds.size(), set.TimeoutMs(KWaitSet::NowMs()));
  }
  // The server stops before the layout is detached from the display.
  output.Stop();
  display.SetLayout(nullptr, -1);
  return 0;
}

CLI::App* Add(CLI::App& app) {
  options = Options{};
  auto* sub =
      app.add_subcommand("serve", "Serve a layout's board over HTTP until SIGINT or SIGTERM");
  sub->add_option("LAYOUT", options.layout, "layout file (*.tln)")->required();
  // Required, range 0..65535; 0 asks for a free port, which Run prints.
  sub->add_option("--port", options.port, "TCP port; 0 takes a free one (printed)")
      ->required()
      ->check(CLI::Range(0, 65535));
  sub->add_option("--address", options.address, "address to listen on (default 127.0.0.1)");
  sub->add_option("--token", options.token, "token that POST /execute needs");
  sub->add_option("--max-fps", options.maxFps, "JPEG frames a second at most (default 25)")
      ->check(CLI::Range(1, 100));
  sub->add_option("--quality", options.quality, "JPEG quality (default 85)")
      ->check(CLI::Range(1, 100));
  sub->add_option("--size", options.size, "window size WxH (default 1280x720)");
  sub->add_option("--script", options.script, "source script (*.rss) for --feed");
  sub->add_option("--feed", options.feed, "captured feed (*.tvcap) played into the layout");
  sub->add_option("--home", options.home,
                  "folder with the sport fonts (default: the home, as `telvane-cli home` shows)");
  sub->add_option("--profile", options.profile, "settings file applied over the defaults");
  return sub;
}

// Binds the name "serve" to Add and Run.
static CliRegistration registration{{"serve", Add, Run}};

}  // namespace
