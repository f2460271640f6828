#pragma once

#include <QWidget>
#include <optional>

#include "base/k_color.h"
#include "render/k_color_table.h"

class QComboBox;
class QLineEdit;
class TPropertiesContext;

// A colour field: the named palette entries, optionally "Transparent"
// first and "Custom" last, and R, G and B fields that build the custom
// colour and are enabled only while "Custom" is chosen.
class KZ3DFontColor : public QWidget {
 public:
  enum Flags : int { kNoTransparent = 1, kNoCustom = 2 };

  KZ3DFontColor(QWidget* parent, int flags, const TPropertiesContext& context);

  // Selects the palette entry, or "Custom" with the channels filled in. A
  // palette entry the list does not offer leaves no entry selected.
  void SetValue(KColor color);
  // Nothing while no entry is selected or a channel is no number 0 to 255.
  std::optional<KColor> Value() const;
  // The list or a channel was changed by the operator.
  bool IsChanged() const { return changed_; }

  QComboBox* List() const { return list_; }
  // 0 R, 1 G, 2 B; null without the custom colour.
  QLineEdit* Channel(int index) const { return channels_[index]; }

 private:
  // The list position of the custom entry, -1 without one.
  int CustomPosition() const;
  void Selected(int position);
  void ShowChannels(KColor color);

  int flags_;
  const KColorTable& colors_;
  QComboBox* list_;
  QLineEdit* channels_[3] = {nullptr, nullptr, nullptr};
  bool changed_ = false;
};
