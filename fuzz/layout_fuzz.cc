// The layout loader over arbitrary bytes; a layout that loads must store
// and load again to the same bytes, and draw through the display pipeline
// on a small in-memory window without fault.
#include <cstdint>
#include <vector>

#include "base/k_memory_stream.h"
#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "layout/t_layout.h"
#include "render/k_3d_fonts.h"
#include "render/k_memory_surface.h"
#include "render/t_display.h"

namespace {

// A custom window, small so that one drawing stays quick, with the logo.
KRegistry& Settings() {
  static KRegistry* settings = [] {
    auto* registry = new KRegistry(KDefaultSettings::Table());
    registry->LookupInt(u"\\Display\\Monitor")->Assign(-1);
    registry->LookupInt(u"\\Display\\Width")->Assign(64);
    registry->LookupInt(u"\\Display\\Height")->Assign(48);
    registry->LookupInt(u"\\Display\\CacheSize")->Assign(262144);
    return registry;
  }();
  return *settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The installed families, so that text objects draw real glyphs.
  static K3DFonts* fonts = new K3DFonts(&Settings(), KString("."));
  (void)fonts;
  TLayout layout;
  KMemoryStream input(data, size);
  if (layout.LoadContent(input) != 0) return 0;
  KMemoryStream first;
  layout.StoreContent(first);
  TLayout again;
  KMemoryStream reread(first.Bytes());
  if (again.LoadContent(reread) != 0) __builtin_trap();
  KMemoryStream second;
  again.StoreContent(second);
  if (second.Bytes() != first.Bytes()) __builtin_trap();

  KMemorySurface surface(64, 48);
  TDisplay display(Settings(), surface);
  display.SetFonts(fonts);
  display.SetLayout(&layout, -1);
  display.Redraw();
  display.SetLayout(nullptr, -1);
  return 0;
}
