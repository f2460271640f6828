/*
 * A colour picker widget: a combo box of the palette's named entries, optionally preceded by the
 * transparent entry and followed by a custom entry, with three R, G and B number fields beside it.
 * When the transparent entry is left out, each list position is one below its palette index.
 * Selected enables the channel fields only for the custom entry, and fills them with the channels
 * of a chosen palette entry. Value reads the list and, for the custom entry, parses the three
 * fields. Operator input in either control sets the changed flag.
 */
#include "editor/k_z_3d_font_color.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "editor/t_object_edits.h"
#include "editor/t_properties_context.h"
#include "editor/t_z_dialog_controls.h"
#include "render/k_color_table.h"

namespace {

// The palette's names by entry, then the custom entry and its channels.
constexpr const char* kNames[][2] = {
    {"Background", "Transparent"},
    {"White", "White"},
    {"LightGray", "Light Gray"},
    {"DarkGray", "Dark Gray"},
    {"Black", "Black"},
    {"Red", "Red"},
    {"Green", "Green"},
    {"Blue", "Blue"},
    {"Cyan", "Cyan"},
    {"Magenta", "Magenta"},
    {"Yellow", "Yellow"},
};
constexpr const char* kChannels[][2] = {{"CustomR", "R"}, {"CustomG", "G"}, {"CustomB", "B"}};

KString ColorText(const TPropertiesContext& context, const char* key, const char* builtIn) {
  KString path("\\Strings\\Colors\\");
  path.Append(KString(key));
  return context.Text(path, KString(builtIn));
}

}  // namespace

// colors_ keeps a reference to the context's colour table, so that table has to outlive the
// widget.
KZ3DFontColor::KZ3DFontColor(QWidget* parent, int flags, const TPropertiesContext& context)
    : QWidget(parent), flags_(flags), colors_(context.Colors()), list_(new QComboBox(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(list_);
  // With kNoTransparent the loop starts at palette entry 1, so palette index 5 sits at list
  // position 4; Value and SetValue apply and undo this shift.
  for (int i = (flags & kNoTransparent) ? 1 : 0; i < KColorTable::kEntries; ++i)
    list_->addItem(ToQt(ColorText(context, kNames[i][0], kNames[i][1])));
  // Without kNoCustom the custom entry goes last, which is where CustomPosition looks for it; with
  // kNoCustom the channel fields are never created and channels_ stays null.
  if (!(flags & kNoCustom)) {
    list_->addItem(ToQt(ColorText(context, "Custom", "Custom")));
    for (int c = 0; c < 3; ++c) {
      row->addWidget(new QLabel(ToQt(ColorText(context, kChannels[c][0], kChannels[c][1])), this));
      channels_[c] = NumberField(this, 3, 0, 255);
      channels_[c]->setMaxLength(3);
      row->addWidget(channels_[c]);
      // textEdited fires only when the operator types, not on setText, so ShowChannels filling the
      // fields does not count as a change.
      connect(channels_[c], &QLineEdit::textEdited, this, [this] { changed_ = true; });
    }
  }
  row->addStretch(1);
  // activated fires only on the operator's choice, not on setCurrentIndex, so SetValue leaves
  // changed_ alone.
  connect(list_, &QComboBox::activated, this, [this](int position) {
    changed_ = true;
    Selected(position);
  });
  // Brings the channel fields' enabled state and contents in line with the initial selection.
  Selected(list_->currentIndex());
}

int KZ3DFontColor::CustomPosition() const {
  return (flags_ & kNoCustom) ? -1 : list_->count() - 1;
}

void KZ3DFontColor::SetValue(KColor color) {
  int position = -1;
  if (color.IsDirect()) {
    // A direct colour needs the custom entry; with kNoCustom, CustomPosition is -1 and nothing is
    // selected.
    position = CustomPosition();
  } else if (color.PaletteIndex() < KColorTable::kEntries) {
    // With kNoTransparent, palette index 0 maps to -1 and leaves no entry selected; an index at or
    // past kEntries keeps -1 too.
    position = color.PaletteIndex() - ((flags_ & kNoTransparent) ? 1 : 0);
  }
  list_->setCurrentIndex(position);
  // ShowChannels fills the fields for a direct colour; Selected then enables them for custom, or
  // refills them from the chosen palette entry.
  ShowChannels(color);
  Selected(position);
}

std::optional<KColor> KZ3DFontColor::Value() const {
  const int position = list_->currentIndex();
  if (position < 0) return std::nullopt;
  if (position == CustomPosition()) {
    int rgb[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
      const std::optional<int> value = ParseNumber(FromQt(channels_[c]->text()));
      // Empty, non-numeric or out-of-range text in any channel gives no colour rather than a
      // clamped one.
      if (!value || *value < 0 || *value > 255) return std::nullopt;
      rgb[c] = *value;
    }
    return KColor::Rgb(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                       static_cast<uint8_t>(rgb[2]));
  }
  // Shifts the position back to the palette index, so position 4 with kNoTransparent gives palette
  // entry 5.
  return KColor::Palette(position + ((flags_ & kNoTransparent) ? 1 : 0));
}

void KZ3DFontColor::Selected(int position) {
  if (channels_[0] == nullptr) return;
  // A non-custom position of 0 or more makes Value return a palette colour, so dereferencing it
  // below holds.
  const bool custom = position >= 0 && position == CustomPosition();
  for (QLineEdit* channel : channels_) channel->setEnabled(custom);
  // A palette entry shows its channels, a starting point for a custom one.
  if (!custom && position >= 0) ShowChannels(*Value());
}

void KZ3DFontColor::ShowChannels(KColor color) {
  if (channels_[0] == nullptr) return;
  const KColorTable::Rgb rgb = colors_.Channels(color);
  channels_[0]->setText(QString::number(rgb.r));
  channels_[1]->setText(QString::number(rgb.g));
  channels_[2]->setText(QString::number(rgb.b));
}
