/*
 * Turns the run's definition index and font list into the plain choices the properties dialogs
 * offer. TDefinitionChoice::Of walks the index in order and keeps one entry for every position.
 * TFontChoices::Of splits the fonts into named families and the sizes of the nameless bitmap font.
 */
#include "editor/t_properties_context.h"

#include "render/k_3d_font.h"
#include "render/k_3d_fonts.h"
#include "sources/t_definition_index.h"
#include "sources/t_field.h"
#include "sources/t_fields.h"
#include "sources/t_fields_owner.h"

// Example: source "Feed" and name "Laps" give "Feed:" then a tab then "Laps".
KString TDefinitionChoice::Label() const {
  KString label = source;
  label.Append(u":\t");
  label.Append(name);
  return label;
}

std::vector<TDefinitionChoice> TDefinitionChoice::Of(const TDefinitionIndex& index) {
  std::vector<TDefinitionChoice> choices;
  for (int i = 0; i < index.Count(); ++i) {
    const TFields* definition = index.At(i);
    TDefinitionChoice choice;
    // A null definition still adds a default-constructed entry, and a definition without a source
    // keeps the default source text.
    if (definition != nullptr) {
      if (definition->Source() != nullptr) choice.source = definition->Source()->SourceName();
      choice.name = definition->Name();
      for (int f = 0; f < definition->Fields().Count(); ++f)
        choice.fields.push_back(static_cast<const TField*>(definition->Fields().At(f))->Name());
    }
    // An empty entry keeps the numbers of the ones after it.
    choices.push_back(std::move(choice));
  }
  return choices;
}

TFontChoices TFontChoices::Of(const K3DFonts& fonts) {
  TFontChoices choices;
  for (int i = 0; i < fonts.Fonts().Count(); ++i) {
    const auto* font = static_cast<const K3DFont*>(fonts.Fonts().At(i));
    // A nameless font never becomes a family; it adds its sizes only when it is a bitmap font, and
    // otherwise it adds nothing.
    if (font->Name().IsEmpty()) {
      if (font->IsBitmapFont())
        for (int s = 0; s < font->SizeCount(); ++s) choices.sportSizes.push_back(font->SizeAt(s));
      continue;
    }
    choices.families.push_back(font->Name());
  }
  return choices;
}
