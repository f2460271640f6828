// telvane-cli text: draw one text through the display's font code onto a
// plain canvas and write it as PNG, to look at glyphs and compare them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/k_string.h"
#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "render/k_3d_font_info.h"
#include "render/k_3d_fonts.h"
#include "render/k_color_table.h"
#include "tools/telvane-cli/cli_png.h"
#include "tools/telvane-cli/cli_settings.h"
#include "tools/telvane-cli/command_registry.h"

namespace {

using json = nlohmann::ordered_json;

// Parsed command-line values for the text command. Add resets them to these defaults before it
// binds the options, and Run only reads them. The colour strings are checked later by ReadColor,
// so the defaults "1", "4", "4" and "0" are palette indexes.
struct Options {
  std::string text;
  std::string font;
  std::string out;
  std::string home;
  std::string profile;
  std::vector<std::string> fontFiles;
  int size = 34;
  int width = 100;
  // Shrink to fit is switched on only when this is given, and the value becomes the shrink limit.
  std::optional<int> shrink;
  std::string face = "1";
  std::string border = "4";
  std::string shadow = "4";
  std::string background = "0";
  // Left empty, the canvas is filled with the glyph background colour.
  std::string canvas;
  // The three optionals below change settings only when given; otherwise the value from the
  // profile or the defaults stays.
  std::optional<int> mode;
  std::optional<int> enable;
  std::optional<int> bgLight;
  // A value of 0 or less means no limit, and Run then passes 1 << 20 to Fit.
  int available = 0;
  // Run clamps a negative margin to 0.
  int margin = 8;
} options;

// A palette index 0 to 10, or #RRGGBB for a direct colour.
bool ReadColor(const std::string& text, KColor& color) {
  // The direct form must be exactly '#' plus six characters, read as base 16. The end pointer must
  // reach the terminator, so "#12G456" is rejected.
  if (text.size() == 7 && text[0] == '#') {
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(text.c_str() + 1, &end, 16);
    if (*end != '\0') return false;
    // The kDirect flag is ORed with the parsed number, so "#FF8000" becomes kDirect | 0xFF8000.
    color = KColor{KColor::kDirect | static_cast<uint32_t>(rgb)};
    return true;
  }
  // The palette form accepts only one or two decimal digits. This rejects "", "-1" and "007", and
  // it also means std::stoi below cannot throw.
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int index = std::stoi(text);
  // Two-digit values from 11 to 99 pass the digit check but are refused here.
  if (index > 10) return false;
  color = KColor::Palette(index);
  return true;
}

// Receives the glyph blocks. Left and top are the margin offset added to every block rectangle,
// pixels holds width * height values row by row, and blocks counts CopyBlock calls.
struct Canvas {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  std::vector<uint32_t> pixels;
  int blocks = 0;
};

// The per-block callback that fonts.Draw gets through the lambda in Run. It copies a block given
// in text coordinates, clips rows and columns that fall outside the canvas, and leaves transparent
// pixels untouched so the fill shows through. It always returns true.
bool CopyBlock(Canvas& canvas, const uint32_t* pixels, const KRect& rect) {
  // The count includes blocks that end up fully clipped.
  ++canvas.blocks;
  for (int y = 0; y < rect.Height(); ++y) {
    const int cy = canvas.top + rect.top + y;
    if (cy < 0 || cy >= canvas.height) continue;
    for (int x = 0; x < rect.Width(); ++x) {
      const int cx = canvas.left + rect.left + x;
      // The source index always uses the full rect width, so skipping clipped columns does not
      // shift the pixels that remain.
      const uint32_t pixel = pixels[y * rect.Width() + x];
      if (cx < 0 || cx >= canvas.width || pixel == KColorTable::kTransparentPixel) continue;
      canvas.pixels[static_cast<size_t>(cy) * canvas.width + cx] = pixel;
    }
  }
  return true;
}

// Prints the message with the command prefix and returns 1 for Run to use as its exit status.
int Fail(const std::string& message) {
  std::cerr << "telvane-cli text: " << message << "\n";
  return 1;
}

// The steps run in order: settings, font files and fonts, text format, colours, fitting and
// measuring, canvas, drawing, PNG, and finally a one-line JSON summary on stdout. Each failure
// stops the run with status 1.
int Run() {
  KRegistry registry(KDefaultSettings::Table());
  if (!CliLoadProfile(registry, options.profile, "text")) return 1;
  // These overrides come after the profile, so the command line wins. If a key is not in the
  // registry, the value is quietly ignored.
  if (options.enable) {
    if (KRInt* node = registry.LookupInt(u"\\Display\\AntiAlias\\Enable"))
      node->SetValue(*options.enable);
  }
  if (options.bgLight) {
    if (KRInt* node = registry.LookupInt(u"\\Display\\AntiAlias\\BGLight"))
      node->SetValue(*options.bgLight);
  }
  // Any font file that cannot be added stops the run before the fonts object is built.
  for (const std::string& file : options.fontFiles) {
    if (!K3DFonts::AddFontFile(file)) return Fail("cannot use font file " + file);
  }
  const std::string home = CliHome(options.home);
  K3DFonts fonts(&registry, KString(std::string_view(home)));
  const KString fontName{std::string_view(options.font)};
  if (fonts.Find(fontName) == nullptr) return Fail("no font named \"" + options.font + "\"");

  K3DFontInfo info;
  info.SetFont(fontName, &fonts);
  info.SetSize(options.size, &fonts);
  // The size is accepted when SetSize lands on the requested value clamped to kMinSize..kMaxSize.
  // A request above kMaxSize therefore passes if the info reports kMaxSize, but a size the font
  // cannot take fails.
  if (info.Size() != std::clamp(options.size, K3DFontInfo::kMinSize, K3DFontInfo::kMaxSize))
    return Fail("the font has no size " + std::to_string(options.size));
  info.SetWidth(options.width);
  if (options.shrink) {
    info.SetShrinkToFit(true);
    info.SetShrinkLimit(*options.shrink);
  }
  KColor face;
  KColor border;
  KColor shadow;
  KColor background;
  if (!ReadColor(options.face, face) || !ReadColor(options.border, border) ||
      !ReadColor(options.shadow, shadow) || !ReadColor(options.background, background)) {
    return Fail("a colour is a palette index 0 to 10 or #RRGGBB");
  }
  info.SetFaceColor(face);
  info.SetBorderColor(border);
  info.SetShadowColor(shadow);
  info.SetBackgroundColor(background);
  if (options.mode) info.SetTextModeOverride(*options.mode);

  KString text{std::string_view(options.text)};
  // 1 << 20 is 1048576 pixels, which in practice is unlimited.
  int width = options.available > 0 ? options.available : 1 << 20;
  // The variable width is passed to Fit, and its value after the call is the one used for the
  // canvas and the JSON output.
  if (!fonts.Fit(text, info, width)) return Fail("the text does not fit or has no glyphs");
  K3DSize size;
  fonts.Measure(text, info, size);

  Canvas canvas;
  canvas.left = canvas.top = std::max(0, options.margin);
  // The canvas is the wider of width and the measured text, plus a margin on both sides. For
  // example, width 300, text 250 wide and margin 8 give 316.
  canvas.width = std::max(width, size.width) + 2 * canvas.left;
  // The height is at least the font size, so a text that measures shorter still gets the full line
  // height.
  canvas.height = std::max(size.height, info.Size()) + 2 * canvas.top;
  KColor fill = background;
  if (!options.canvas.empty() && !ReadColor(options.canvas, fill))
    return Fail("a colour is a palette index 0 to 10 or #RRGGBB");
  // A transparent fill has no palette pixel, so the canvas uses the dark grey 0x202020 instead.
  const uint32_t fillPixel = fill.IsTransparent() ? 0x202020u : fonts.Colors().Pixel(fill);
  canvas.pixels.assign(static_cast<size_t>(canvas.width) * canvas.height, fillPixel);
  const auto copy = [&canvas](const uint32_t* pixels, const KRect& rect) {
    return CopyBlock(canvas, pixels, rect);
  };
  if (!fonts.Draw(text, info, copy)) return Fail("nothing was drawn");

  std::string error;
  if (!CliWritePng(options.out, canvas.width, canvas.height, canvas.pixels.data(), error))
    return Fail(error);
  // dump(-1) writes a single line, and error_handler_t::replace substitutes invalid UTF-8 in the
  // text instead of throwing.
  std::cout << json{{"out", options.out},      {"text", text.ToUtf8()},
                    {"width", width},          {"height", size.height},
                    {"blocks", canvas.blocks}, {"charWidth", info.CharWidthCache()}}
                   .dump(-1, ' ', false, json::error_handler_t::replace)
            << '\n';
  return 0;
}

// Binds the options of the text subcommand. Options are reset first so that every registration
// starts from the defaults.
CLI::App* Add(CLI::App& app) {
  options = Options{};
  CLI::App* sub = app.add_subcommand("text", "Draw a text as 3D text into a PNG file");
  sub->add_option("text", options.text, "the text (UTF-8)")->required();
  sub->add_option("--out", options.out, "the PNG file to write")->required();
  sub->add_option("--font", options.font, "font family; empty for the sport font");
  sub->add_option("--size", options.size, "text height in pixels");
  sub->add_option("--width", options.width, "character width in percent (1 to 200)");
  sub->add_option("--shrink", options.shrink,
                  "shrink to fit the --available width, down to this percent of the width");
  sub->add_option("--available", options.available, "pixels available (fits the text into them)");
  sub->add_option("--face", options.face, "face colour: palette index 0 to 10 or #RRGGBB");
  sub->add_option("--border", options.border, "border colour");
  sub->add_option("--shadow", options.shadow, "shadow colour");
  sub->add_option("--background", options.background, "glyph background colour");
  sub->add_option("--canvas", options.canvas, "colour around and behind the text");
  sub->add_option("--mode", options.mode,
                  "0 character by character, 1 automatic, 2 the whole string as one block");
  sub->add_option("--enable", options.enable, "\\Display\\AntiAlias\\Enable");
  sub->add_option("--bglight", options.bgLight, "\\Display\\AntiAlias\\BGLight");
  sub->add_option("--font-file", options.fontFiles, "make one more font file known (repeatable)");
  sub->add_option(
      "--home", options.home,
      "folder with the sport fonts (*.fnt); default: the home, as `telvane-cli home` shows");
  sub->add_option("--profile", options.profile, "settings file applied over the defaults");
  sub->add_option("--margin", options.margin, "canvas pixels around the text");
  return sub;
}

// This static object, built when the program loads, registers the command name with its Add and
// Run.
static CliRegistration registration{{"text", Add, Run}};

}  // namespace
