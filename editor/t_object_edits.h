#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/k_color.h"
#include "base/k_string.h"
#include "editor/t_properties_context.h"

class TBitmapObject;
class TLayoutObject;
class TTextObject;
class TVideoDisplayObject;

// What the operator changed on the Basic page; an empty entry was left
// alone and is not applied, so one dialog can edit several objects and
// change on each only what was edited.
struct TObjectEdits {
  std::optional<int> x;
  std::optional<int> y;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<int> stretchMode;
  std::optional<bool> dynamic;
  std::optional<bool> localOverride;
  std::optional<int> sourceMode;
  // Every entry of the sources list, checked or not, in index order.
  std::optional<std::vector<bool>> selectedSources;
  std::optional<KString> field;
  std::optional<KString> trigger;
  std::optional<int> triggerTimeMs;

  // In the order position, stretch, size, type, source, source mode,
  // selected sources, field, trigger, trigger time: the stretch decides how
  // a bitmap takes the size that follows it.
  void ApplyTo(TLayoutObject& object) const;
};

// What the operator changed on the Text page.
struct TTextEdits {
  // Empty for the sport font.
  std::optional<KString> font;
  std::optional<int> size;
  std::optional<int> width;
  std::optional<bool> shrinkToFit;
  std::optional<int> shrinkLimit;
  std::optional<KColor> face;
  std::optional<KColor> border;
  std::optional<KColor> shadow;
  std::optional<KColor> background;
  std::optional<int> justification;
  std::optional<int> lines;
  std::optional<int> lineSpacing;
  std::optional<KString> text;

  bool ChangesFont() const;
  // The font description is changed as one copy, so a text is fitted once.
  void ApplyTo(TTextObject& object) const;
};

// What the operator changed on the Bitmap page.
struct TBitmapEdits {
  std::optional<KString> file;
  std::optional<KString> pattern;
  std::optional<KString> directory;
  std::optional<int> speed;
  std::optional<bool> blackTransparent;

  // `turnedStatic`: the Basic page has just made a dynamic object static,
  // whose file then still names the last dynamic picture; the static file
  // shown in the dialog replaces it even when it was not edited.
  void ApplyTo(TBitmapObject& object, bool turnedStatic, const KString& shownFile) const;
};

// What the operator changed on the video display page.
struct TVideoDisplayEdits {
  std::optional<int> rotation;
  std::optional<bool> blackTransparent;

  void ApplyTo(TVideoDisplayObject& object) const;
};

// The field names of the definitions a choice allows, each once, in the
// order met: all of them without `selected`, else those whose index is
// below 32 and checked.
std::vector<KString> FieldNamesOf(const std::vector<TDefinitionChoice>& definitions,
                                  const std::vector<bool>* selected);

// A whole number as the dialogs' number fields take it: optional sign and
// digits, nothing else; nullopt for anything else or beyond 32 bits.
std::optional<int> ParseNumber(const KString& text);
