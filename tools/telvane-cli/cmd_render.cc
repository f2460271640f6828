// telvane-cli render: draws a layout through the display pipeline onto an
// in-memory window and writes the picture, optionally after feeding a
// captured feed through a source script to the layout.
#include <cstdlib>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/k_buffered_file.h"
#include "base/k_file.h"
#include "base/k_memory_stream.h"
#include "base/k_x.h"
#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "layout/t_layout.h"
#include "layout/t_layout_feed.h"
#include "layout/t_layout_services.h"
#include "layout/t_trigger.h"
#include "ports/k_capture_file.h"
#include "render/k_3d_fonts.h"
#include "render/k_memory_surface.h"
#include "render/t_display.h"
#include "render/t_display_logo.h"
#include "sources/t_script_settings.h"
#include "sources/t_source_command.h"
#include "tools/telvane-cli/cli_png.h"
#include "tools/telvane-cli/cli_settings.h"
#include "tools/telvane-cli/command_registry.h"

namespace {

// Filled by CLI11 in Add and read in Run; atMs stays -1 unless --at is given, and -1 means the
// whole feed.
struct Options {
  std::string layout;
  std::string size = "640x480";
  int rotate = 0;
  int screens = 1;
  std::string script;
  std::string feed;
  int64_t atMs = -1;
  std::string home;
  std::string profile;
  std::string out;
} options;

// Every failure in this command reports through here and exits with 1.
int Fail(const std::string& message) {
  std::cerr << "telvane-cli render: " << message << "\n";
  return 1;
}

// Trigger commands act on the one layout; LayoutDraw has no other to show.
void RunCommand(TLayout& layout, const KString& line) {
  // Lines that are not triggers are ignored. TriggerAction() indexes kActions directly, so 0, 1
  // and 2 map to on, off and toggle.
  const TSourceCommand command(line.View());
  if (command.GetKind() != TSourceCommand::kTrigger) return;
  static constexpr int32_t kActions[] = {TTrigger::kOn, TTrigger::kOff, TTrigger::kToggle};
  layout.OnTrigger(TTrigger(command.Name(), kActions[command.TriggerAction()]));
}

// Replays the capture chunk by chunk, in file order, through the script. Before each chunk, nowMs
// is set to that chunk's time, and the layout's clock reads nowMs, so the layout sees capture time
// rather than wall time. With --at 1500, a chunk at 1,500,000 µs is still fed and one at 1,500,001
// µs ends the replay.
bool Feed(TLayout& layout, KRegistry& registry, uint32_t& nowMs, std::string& error) {
  TLayoutFeed source(layout, KString("Source"));
  const TScriptSettings settings = TScriptSettings::FromRegistry(registry);
  // Script errors come back in error; the packet buffer size is taken from the registry settings.
  if (!source.LoadScript(options.script, settings.packetBufferSize, error)) return false;
  source.OnCommand([&layout](const KString& line) { RunCommand(layout, line); });

  KBufferedFile capture(KString(options.feed), 65536);
  try {
    capture.Open(KFile::kRead, KFile::kOpenExisting);
    KCapture::Reader reader(capture);
    KCapture::Chunk chunk;
    while (reader.Next(chunk)) {
      // The comparison is in microseconds: atMs is scaled by 1000 to match chunk.atUs.
      if (options.atMs >= 0 && chunk.atUs > options.atMs * 1000) break;
      nowMs = static_cast<uint32_t>(chunk.atUs / 1000);
      source.Feed(chunk.bytes);
    }
  } catch (const KX& failure) {
    error = "cannot read feed " + options.feed + " (" + std::to_string(failure.Code()) + ")";
    return false;
  }
  return true;
}

int Run() {
  // Held for the whole of Run, so it covers the layout and the display created below.
  const CliServicesReset reset;
  int width = 0;
  int height = 0;
  if (std::string error; !CliParseSize(options.size, width, height, error)) return Fail(error);
  // Each of the two is either given together with the other or left out: the comparison is true
  // when only one is empty.
  if (options.script.empty() != options.feed.empty()) {
    return Fail("--script and --feed go together");
  }
  KRegistry registry(KDefaultSettings::Table());
  if (!CliLoadProfile(registry, options.profile, "render")) return 1;
  // The picture is a custom window of that size on the desktop.
  registry.LookupInt(u"\\Display\\Monitor")->Assign(-1);
  registry.LookupInt(u"\\Display\\Width")->Assign(width);
  registry.LookupInt(u"\\Display\\Height")->Assign(height);
  // Rotate and screens come from --rotate (0..2) and --screens (1..64), both range-checked in Add.
  registry.LookupInt(u"\\Display\\Rotate")->Assign(options.rotate);
  registry.LookupInt(u"\\Display\\Screens")->Assign(options.screens);

  const std::string home = CliHome(options.home);
  K3DFonts fonts(&registry, KString(std::string_view(home)));
  TLayoutServices& services = TLayoutServices::Get();
  services.ReadSettings(registry, KString(std::string_view(home + "/telvane")));
  uint32_t nowMs = 0;
  // The lambda captures nowMs by reference, so Feed and the --at step move the layout's time
  // without any real waiting.
  services.SetClock([&nowMs] { return nowMs; });

  TLayout layout;
  KFile file(KString(std::string_view(options.layout)));
  // Any non-zero load code is a failure and is reported with that code.
  if (const int code = layout.Load(file, TLayout::kLoadContent); code != 0) {
    return Fail("cannot load " + options.layout + " (" + std::to_string(code) + ")");
  }
  std::string error;
  if (!options.script.empty() && !Feed(layout, registry, nowMs, error)) return Fail(error);
  // --at sets the final clock even with no feed. With a feed whose last chunk is at 1200 ms, --at
  // 1500 leaves the clock at 1500.
  if (options.atMs >= 0) nowMs = static_cast<uint32_t>(options.atMs);
  // Runs only after the clock holds its final value, that is, after the feed and the --at step.
  layout.ExpireTriggers();

  KMemorySurface surface(width, height);
  TDisplay display(registry, surface);
  display.SetFonts(&fonts);
  display.SetLogo(TDisplayLogo());
  // One Redraw draws the layout into the memory surface; the layout is then detached, so the
  // display no longer refers to it.
  display.SetLayout(&layout, -1);
  display.Redraw();
  display.SetLayout(nullptr, -1);
  // Width and height are taken from the surface itself, which is the same buffer Redraw filled.
  if (!CliWritePng(options.out, surface.Width(), surface.Height(), surface.Pixels(), error)) {
    return Fail(error);
  }
  std::cout << nlohmann::json{{"out", options.out},
                              {"width", width},
                              {"height", height},
                              {"objects", layout.ObjectCount()}}
                   .dump()
            << "\n";
  return 0;
}

CLI::App* Add(CLI::App& app) {
  options = Options{};
  auto* sub = app.add_subcommand("render", "Draw a layout through the display pipeline to PNG");
  sub->add_option("LAYOUT", options.layout, "layout file (*.tln)")->required();
  sub->add_option("--size", options.size, "window size WxH (default 640x480)");
  sub->add_option("--rotate", options.rotate, "0 none, 1 left, 2 right")->check(CLI::Range(0, 2));
  sub->add_option("--screens", options.screens, "side-by-side screens")->check(CLI::Range(1, 64));
  sub->add_option("--script", options.script, "source script (*.rss) for --feed");
  sub->add_option("--feed", options.feed, "captured feed (*.tvcap) played into the layout");
  // Non-negative values only, so -1 can mean "not given".
  sub->add_option("--at", options.atMs, "stop the feed at this many milliseconds")
      ->check(CLI::NonNegativeNumber);
  sub->add_option("--home", options.home,
                  "folder with the sport fonts (default: the home, as `telvane-cli home` shows)");
  sub->add_option("--profile", options.profile, "settings file applied over the defaults");
  sub->add_option("--out", options.out, "PNG file to write")->required();
  return sub;
}

// Binds the name "render" to Add and Run.
static CliRegistration registration{{"render", Add, Run}};

}  // namespace
