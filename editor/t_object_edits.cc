/*
 * Applies the dialog pages' optional edits to layout objects, setting only the fields that hold a
 * value. Two helpers serve the dialogs: one collects field names from the chosen definitions, and
 * one parses number text.
 */
#include "editor/t_object_edits.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "layout/t_bitmap_object.h"
#include "layout/t_layout_object.h"
#include "layout/t_text_object.h"
#include "layout/t_video_display_object.h"
#include "render/k_3d_font_info.h"

void TObjectEdits::ApplyTo(TLayoutObject& object) const {
  // With only x or only y given, the other coordinate keeps the object's current value; size below
  // works the same way.
  if (x || y) object.SetPosition(x.value_or(object.Position().x), y.value_or(object.Position().y));
  if (stretchMode) object.SetStretch(*stretchMode);
  if (width || height)
    object.SetSize(width.value_or(object.Size().x), height.value_or(object.Size().y));
  if (dynamic) object.SetDynamic(*dynamic);
  if (localOverride) object.SetLocalOverride(*localOverride);
  if (sourceMode) object.SetSourceMode(*sourceMode);
  if (selectedSources) {
    // Entries past kMaxSources are ignored; a shorter list leaves the remaining sources as they
    // were.
    const int count =
        std::min(static_cast<int>(selectedSources->size()), TLayoutObject::kMaxSources);
    for (int i = 0; i < count; ++i) object.SetSourceSelected(i, (*selectedSources)[i]);
  }
  if (field) object.SetField(*field);
  if (trigger) object.SetTrigger(*trigger);
  if (triggerTimeMs) object.SetTriggerTime(*triggerTimeMs);
}

// True when any entry that lives in the font description is set.
bool TTextEdits::ChangesFont() const {
  return font || size || width || shrinkToFit || shrinkLimit || face || border || shadow ||
         background;
}

void TTextEdits::ApplyTo(TTextObject& object) const {
  if (ChangesFont()) {
    // Works on a copy so that SetFont is called once with all the changes; without font edits the
    // font is not touched.
    K3DFontInfo info = object.Font();
    // Font and size are applied against the object's own fonts.
    if (font) info.SetFont(*font, object.Fonts());
    if (size) info.SetSize(*size, object.Fonts());
    if (width) info.SetWidth(*width);
    if (shrinkToFit) info.SetShrinkToFit(*shrinkToFit);
    if (shrinkLimit) info.SetShrinkLimit(*shrinkLimit);
    if (face) info.SetFaceColor(*face);
    if (border) info.SetBorderColor(*border);
    if (shadow) info.SetShadowColor(*shadow);
    if (background) info.SetBackgroundColor(*background);
    object.SetFont(info);
  }
  if (justification) object.SetJustification(*justification);
  if (text) object.SetText(*text);
  if (lines) object.SetLines(*lines);
  if (lineSpacing) object.SetLineSpacing(*lineSpacing);
}

void TBitmapEdits::ApplyTo(TBitmapObject& object, bool turnedStatic,
                           const KString& shownFile) const {
  // An edited file takes precedence over the shown static file.
  if (file) {
    object.SetFile(*file);
  } else if (turnedStatic) {
    object.SetFile(shownFile);
  }
  if (pattern) object.SetPattern(*pattern);
  if (directory) object.SetDirectory(*directory);
  if (speed) object.SetSpeed(*speed);
  if (blackTransparent) object.SetBlackTransparent(*blackTransparent);
}

void TVideoDisplayEdits::ApplyTo(TVideoDisplayObject& object) const {
  if (rotation) object.SetRotation(*rotation);
  if (blackTransparent) object.SetBlackTransparent(*blackTransparent);
}

std::vector<KString> FieldNamesOf(const std::vector<TDefinitionChoice>& definitions,
                                  const std::vector<bool>* selected) {
  std::vector<KString> names;
  for (size_t i = 0; i < definitions.size(); ++i) {
    // With `selected`, a definition counts only if its index is below kMaxSources, lies within the
    // list and is checked; a short list excludes the definitions past its end.
    if (selected != nullptr && (i >= static_cast<size_t>(TLayoutObject::kMaxSources) ||
                                i >= selected->size() || !(*selected)[i]))
      continue;
    for (const KString& name : definitions[i].fields) {
      // Empty names are skipped, and each duplicate stays at its first place.
      if (name.IsEmpty()) continue;
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

std::optional<int> ParseNumber(const KString& text) {
  std::string digits;
  for (char16_t ch : text) {
    // Any character above ASCII rejects the text, since from_chars works on plain chars.
    if (ch > 127) return std::nullopt;
    digits.push_back(static_cast<char>(ch));
  }
  const char* begin = digits.data();
  const char* end = begin + digits.size();
  // from_chars takes a minus but no plus.
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  int value = 0;
  const auto [at, error] = std::from_chars(begin, end, value);
  // Rejects empty text, trailing characters such as "12a" or a leading space, and values out of
  // the int range.
  if (error != std::errc() || at != end || begin == end) return std::nullopt;
  return value;
}
