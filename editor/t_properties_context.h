#pragma once

#include <vector>

#include "base/k_string.h"
#include "render/k_color_table.h"
#include "sources/k_time_separators.h"

class K3DFonts;
class TDefinitionIndex;

// One packet definition as the dialogs offer it: where it comes from, its
// name and the names of its fields. Listed in definition-index order, so an
// entry's position is the number objects and layouts select it by.
struct TDefinitionChoice {
  KString source;
  KString name;
  std::vector<KString> fields;

  // "source:<tab>definition", the entry of the sources pop-up list.
  KString Label() const;
  // Every packet definition of the run, in index order.
  static std::vector<TDefinitionChoice> Of(const TDefinitionIndex& index);
};

// The fonts a text can choose: the installed families by name (the sport
// font, which has no name, is left out) and the sport font's sizes.
struct TFontChoices {
  std::vector<KString> families;
  std::vector<int> sportSizes;

  static TFontChoices Of(const K3DFonts& fonts);
};

// What the properties dialogs need of the program around them. The
// application builds one and hands it to every dialog it makes.
class TPropertiesContext {
 public:
  virtual ~TPropertiesContext() = default;
  // A settings text, or `builtIn` while the tree lacks it.
  virtual KString Text(const KString& path, const KString& builtIn) const = 0;
  virtual std::vector<TDefinitionChoice> Definitions() const = 0;
  virtual TFontChoices Fonts() const = 0;
  // The folder whose pictures a static bitmap may name.
  virtual KString Home() const = 0;
  virtual void ShowWaitPointer(bool on) = 0;
  // Asks for a folder, starting at `folder`; false when cancelled.
  virtual bool ChooseFolder(KString& folder) = 0;
  // How time fields are read and written.
  virtual KTimeSeparators TimeSeparators() const { return KTimeSeparators(); }
  // The palette the run draws with, whose channels a palette entry shows.
  virtual const KColorTable& Colors() const { return KColorTable::BuiltIn(); }
};

// Shows the context's wait pointer for the life of the scope.
class TWaitPointerScope {
 public:
  explicit TWaitPointerScope(TPropertiesContext& context) : context_(context) {
    context_.ShowWaitPointer(true);
  }
  ~TWaitPointerScope() { context_.ShowWaitPointer(false); }
  TWaitPointerScope(const TWaitPointerScope&) = delete;
  TWaitPointerScope& operator=(const TWaitPointerScope&) = delete;

 private:
  TPropertiesContext& context_;
};
