/*
 * Returns the catalogue text at `path`, or `builtIn` when that text is empty or missing.
 */
#include "options/t_z_options_text.h"

#include "config/k_r_group.h"

namespace TZOptionsText {

QString Get(KRGroup& root, const char* path, const char* builtIn) {
  const KString& text = root.LookupText(KString(path));
  return text.IsEmpty() ? QString::fromUtf8(builtIn) : ToQt(text);
}

}  // namespace TZOptionsText
