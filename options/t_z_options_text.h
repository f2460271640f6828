#pragma once

#include <QString>

#include "base/k_string.h"

class KRGroup;

// Texts of the options dialogs: every label is a setting of the string
// catalogue, fetched when the dialog is built.
namespace TZOptionsText {

inline QString ToQt(const KString& text) {
  return QString::fromUtf16(text.Data(), static_cast<qsizetype>(text.Length()));
}

inline KString FromQt(const QString& text) {
  return KString(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                     static_cast<size_t>(text.size())));
}

// The setting at `path`, or `builtIn` while the tree lacks it.
QString Get(KRGroup& root, const char* path, const char* builtIn = "");

}  // namespace TZOptionsText
