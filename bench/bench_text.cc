// 3D text: glyph blocks per second of a 60-pixel system font (character by
// character and as one string) and of a sport font, against the system font
// in character mode; and a running clock 1:23.45 whose hundredths change on
// every redraw, fitted and drawn with and without an optimize record; and
// one update of a results board's ten running times (DejaVu Sans 72 with
// border and shadow), fitted, measured and drawn as the display does,
// against handing over the same blocks from a table made beforehand: the
// difference is the cost of finding glyphs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "render/k_3d_font_optimize.h"
#include "render/k_3d_fonts.h"
#include "render/k_3d_sport_font.h"
#include "render/k_3d_sport_font_maker.h"
#include "render/k_3d_system_font.h"

namespace {

const char* const kOutlineFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kSize = 60;

// The list every benchmark draws with: the system font "Bench" and a sport
// font made from it at the same size.
struct Fonts {
  Fonts() {
    system = new K3DSystemFont(KString("Bench"), kOutlineFont);
    fonts.Append(system);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!K3DSportFontMaker::Make(*system, kSize, bytes, error)) {
      std::fprintf(stderr, "bench_text: %s (%s)\n", error.c_str(), kOutlineFont);
      return;
    }
    sport = new K3DSportFont;
    auto* size = new K3DSportSize;
    size->Parse(bytes.data(), bytes.size());
    sport->AddSize(size);
    fonts.Append(sport);
  }
  K3DFonts fonts;
  K3DSystemFont* system = nullptr;
  K3DSportFont* sport = nullptr;
};

Fonts& Shared() {
  static Fonts fonts;
  return fonts;
}

// What the display does with a block: copy its visible pixels.
struct Canvas {
  explicit Canvas(int rows = kSize) : rows(rows) {}
  int rows;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t{1024} * rows);
  int64_t blocks = 0;
};

bool Copy(Canvas& canvas, const uint32_t* pixels, const KRect& rect) {
  ++canvas.blocks;
  for (int y = 0; y < rect.Height() && y < canvas.rows; ++y) {
    for (int x = 0; x < rect.Width() && rect.left + x < 1024; ++x) {
      const uint32_t p = pixels[y * rect.Width() + x];
      if (p != 0xFF000000u) canvas.pixels[static_cast<size_t>(y) * 1024 + rect.left + x] = p;
    }
  }
  return true;
}

K3DFontInfo Info(const K3DFont& font, int mode) {
  K3DFontInfo info;
  info.SetFont(font.Name(), font.Fonts());
  info.SetSize(kSize, font.Fonts());
  info.SetFaceColor(KColor::Palette(1));
  info.SetBorderColor(KColor::Palette(4));
  info.SetShadowColor(KColor::Palette(4));
  info.SetBackgroundColor(KColor::Palette(7));
  info.SetTextModeOverride(mode);
  return info;
}

const KString kText("Results 1:23.45 BIB 042");

void DrawBlocks(benchmark::State& state, K3DFont* font, int mode, const char* label) {
  if (font == nullptr) {
    state.SkipWithError("font missing");
    return;
  }
  const K3DFontInfo info = Info(*font, mode);
  Canvas canvas;
  for (auto _ : state) {
    // Full-string mode makes one block of the whole text; count its characters.
    font->Draw(kText, info,
               [&canvas](const uint32_t* p, const KRect& r) { return Copy(canvas, p, r); });
  }
  state.SetItemsProcessed(state.iterations() * kText.Length());
  state.SetLabel(label);
}

void BM_SystemCharacters(benchmark::State& state) {
  DrawBlocks(state, Shared().system, 0, "baseline:glyphs");
}
BENCHMARK(BM_SystemCharacters);

void BM_SystemFullString(benchmark::State& state) {
  DrawBlocks(state, Shared().system, 2, "family:glyphs");
}
BENCHMARK(BM_SystemFullString);

void BM_SportCharacters(benchmark::State& state) {
  DrawBlocks(state, Shared().sport, 0, "family:glyphs");
}
BENCHMARK(BM_SportCharacters);

// m:ss.hh for a count of hundredths, always seven characters.
void ClockText(int hundredths, KString& text) {
  const int h = hundredths % 100;
  const int s = (hundredths / 100) % 60;
  const int m = (hundredths / 6000) % 10;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d:%02d.%02d", m, s, h);
  text = buffer;
}

void RunningClock(benchmark::State& state, bool optimized, const char* label) {
  K3DSystemFont* font = Shared().system;
  const K3DFontInfo info = Info(*font, 0);
  K3DFontOptimize record;
  Canvas canvas;
  int hundredths = 8345;  // 1:23.45
  KString text;
  for (auto _ : state) {
    ClockText(hundredths++, text);
    // A fresh copy per redraw, as the display takes one.
    const K3DFontInfo fresh = info;
    int width = 1000;
    if (optimized) record.ClearFlags();
    font->Fit(text, fresh, width, optimized ? &record : nullptr);
    font->Draw(
        text, fresh, [&canvas](const uint32_t* p, const KRect& r) { return Copy(canvas, p, r); },
        optimized ? &record : nullptr);
  }
  state.counters["blocks/redraw"] =
      static_cast<double>(canvas.blocks) / static_cast<double>(state.iterations());
  state.SetLabel(label);
}

void BM_ClockFromScratch(benchmark::State& state) {
  RunningClock(state, false, "baseline:clock");
}
BENCHMARK(BM_ClockFromScratch);

void BM_ClockOptimized(benchmark::State& state) {
  RunningClock(state, true, "family:clock");
}
BENCHMARK(BM_ClockOptimized);

// A results board's times: ten lanes whose running times all change at
// every update.
struct Board {
  static constexpr int kLanes = 10;
  static constexpr int kTimeSize = 72;
  static constexpr int kBox = 480;

  Board() {
    font = new K3DSystemFont(KString("DejaVu Sans"),
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    fonts.Append(font);
    info.SetFont(font->Name(), &fonts);
    info.SetSize(kTimeSize, &fonts);
    info.SetFaceColor(KColor::Palette(14));
    info.SetBorderColor(KColor::Palette(4));
    info.SetShadowColor(KColor::Palette(8));
    info.SetTextModeOverride(0);
  }
  // Update `n`: every lane's time moved on.
  void Update(int n) {
    for (int lane = 0; lane < kLanes; ++lane) ClockText(6000 + n + lane * 7, times[lane]);
  }
  // Takes a block as the display would, without the copy, which both
  // cases share and which would hide what finding it costs.
  bool Take(const uint32_t* pixels, const KRect& rect) {
    taken += pixels[0] + static_cast<uint32_t>(rect.left + rect.Width());
    return true;
  }

  K3DFonts fonts;
  K3DSystemFont* font = nullptr;
  K3DFontInfo info;
  KString times[kLanes];
  uint32_t taken = 0;
};

// The baseline: the blocks of the ten times made once, then handed over
// from a table by character.
void BM_TenTimesFromTable(benchmark::State& state) {
  Board board;
  struct Block {
    std::vector<uint32_t> pixels;
    K3DSize size;
  };
  std::vector<Block> blocks(128);
  for (const char16_t ch : std::u16string_view(u"0123456789:.")) {
    Block& block = blocks[ch];
    const KString one(std::u16string_view(&ch, 1));
    board.font->Draw(one, board.info, [&block](const uint32_t* p, const KRect& r) {
      block.pixels.assign(p, p + static_cast<size_t>(r.Width()) * r.Height());
      block.size = K3DSize{r.Width(), r.Height()};
      return true;
    });
  }
  int n = 0;
  for (auto _ : state) {
    board.Update(++n);
    for (const KString& time : board.times) {
      int x = 0;
      for (const char16_t ch : time) {
        const Block& block = blocks[ch & 127];
        board.Take(block.pixels.data(), KRect::FromSize(x, 0, block.size.width, block.size.height));
        x += block.size.width;
      }
    }
  }
  benchmark::DoNotOptimize(board.taken);
  state.SetLabel("baseline:ten_times");
}
BENCHMARK(BM_TenTimesFromTable);

// What an update does with each time: fit it to see that it fits whole,
// measure the unchanged and the changed part, then fit and draw it in its
// band; each step finds its glyphs in the cache.
void BM_TenTimesFitMeasureDraw(benchmark::State& state) {
  Board board;
  int n = 0;
  int measured = 0;
  auto take = [&board](const uint32_t* p, const KRect& r) { return board.Take(p, r); };
  for (auto _ : state) {
    board.Update(++n);
    for (const KString& time : board.times) {
      KString63 cut = time;
      int width = Board::kBox;
      board.fonts.Fit(cut, board.info, width);
      const std::u16string_view text = time.View();
      measured += board.fonts.MeasureWidth(KString::MakeView(text.substr(0, 5)), board.info);
      measured += board.fonts.MeasureWidth(KString::MakeView(text.substr(5)), board.info);
      const K3DFontInfo fitted = board.info;
      cut = time;
      width = Board::kBox;
      board.fonts.Fit(cut, fitted, width);
      board.fonts.Draw(cut, fitted, take);
    }
  }
  benchmark::DoNotOptimize(measured);
  benchmark::DoNotOptimize(board.taken);
  state.counters["glyph_misses"] = static_cast<double>(board.fonts.GlyphCache().Misses());
  state.SetLabel("family:ten_times");
}
BENCHMARK(BM_TenTimesFitMeasureDraw);

}  // namespace
