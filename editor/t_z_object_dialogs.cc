/*
 * Builds the properties dialog for each kind of layout object as the Z dialog of that kind. Each
 * dialog gets the factory's one context and parent window, and the caller owns what is returned
 * through the unique pointer.
 */
#include "editor/t_z_object_dialogs.h"

#include "editor/t_z_bitmap_object_dialog.h"
#include "editor/t_z_layout_object_dialog.h"
#include "editor/t_z_text_object_dialog.h"
#include "editor/t_z_video_display_object_dialog.h"

std::unique_ptr<TObjectDialog> TZObjectDialogs::Basic(TLayoutObject& object) {
  return std::make_unique<TZLayoutObjectDialog>(context_, object, parent_);
}

std::unique_ptr<TObjectDialog> TZObjectDialogs::Text(TTextObject& object) {
  return std::make_unique<TZTextObjectDialog>(context_, object, parent_);
}

std::unique_ptr<TObjectDialog> TZObjectDialogs::Bitmap(TBitmapObject& object) {
  return std::make_unique<TZBitmapObjectDialog>(context_, object, parent_);
}

std::unique_ptr<TObjectDialog> TZObjectDialogs::VideoDisplay(TVideoDisplayObject& object) {
  return std::make_unique<TZVideoDisplayObjectDialog>(context_, object, parent_);
}
