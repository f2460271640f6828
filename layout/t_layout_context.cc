/*
 * Holds what the layouts of one context share: settings read at start-up, the prototype objects
 * made on first use, the rules that turn a feed's picture name into a path, and the link between
 * live layouts and the sources. Register and Unregister keep the list of live layouts that
 * ConnectSources walks, so moving to other sources, or to none, moves every registered layout at
 * once. Log lines about refused pictures are kept to one for each new name by the caller's
 * `lastRefused` string.
 */
#include "layout/t_layout_context.h"

#include <algorithm>

#include "base/k_file.h"
#include "base/k_log.h"
#include "config/k_r_group.h"
#include "layout/t_bitmap_object.h"
#include "layout/t_layout.h"
#include "layout/t_text_object.h"
#include "layout/t_video_display_object.h"
#include "ports/k_periodic_task.h"
#include "sources/t_sources.h"

TLayoutContext::TLayoutContext() = default;

TLayoutContext::~TLayoutContext() {
  // Layouts still alive must not stay consumers of the sources.
  ConnectSources(nullptr);
}

void TLayoutContext::ReadSettings(KRGroup& root, const KString& programPath) {
  // Only a key that is present overwrites `out`, so a missing key keeps the built-in text
  // ("Untitled", "STA" and so on).
  const auto text = [&root](std::u16string_view path, KString& out) {
    if (root.LookupString(path) != nullptr) out = root.LookupText(path);
  };
  text(u"\\Strings\\Layout\\DefaultName", defaultName_);
  autoResize_ = root.LookupInt(u"\\Layout\\AutoResize", 0);
  text(u"\\Strings\\Layout\\Object\\Info\\Static", info_.staticText);
  text(u"\\Strings\\Layout\\Object\\Info\\Dynamic", info_.dynamicText);
  text(u"\\Strings\\Layout\\Object\\Info\\Trigger", info_.trigger);
  text(u"\\Strings\\Layout\\Object\\Info\\Override", info_.override_);
  text(u"\\Strings\\Layout\\Object\\Info\\Text", info_.text);
  text(u"\\Strings\\Layout\\Object\\Info\\Bitmap", info_.bitmap);
  text(u"\\Strings\\Layout\\Object\\Info\\VidDsp", info_.videoDisplay);
  minAnimDelayMs_ = root.LookupInt(u"\\Display\\MinAnimDelay", kDefaultMinAnimDelayMs);
  // Any nonzero value allows feed picture names to be absolute or climb out of their folder.
  feedPicPaths_ = root.LookupInt(u"\\Layout\\FeedPicPaths", 0) != 0;
  settings_ = &root;
  lastUsedPath_ = programPath;
  // The folder part of the program path becomes the home that FeedPicturePath falls back to when
  // no folder is given.
  KFile program(programPath);
  program.Directory(programDirectory_);
}

bool TLayoutContext::FeedPicturePath(const KString& name, const KString& folder, KString& path,
                                     KString& lastRefused) const {
  KString normal = name;
  KFile::NormalizeSeparators(normal);
  // The check runs on the name with its separators normalized, while the repeat test below
  // compares the name as the feed sent it.
  if (!feedPicPaths_ && !KFile::StaysInside(normal)) {
    if (!(lastRefused == name)) {
      lastRefused = name;
      KString line(u"Picture \"");
      line.Append(name);
      line.Append(u"\" from a feed refused: it leaves its folder (\\Layout\\FeedPicPaths is off)");
      KLog::Log(line, KLog::kError);
    }
    return false;
  }
  if (KFile::IsAbsolutePath(normal)) {
    path = normal;
    return true;
  }
  // A relative name is joined to `folder`, or to the home when `folder` is empty, with one '/'
  // between: folder "pics" and name "a.gif" give "pics/a.gif". When both folders are empty the
  // path is the bare name.
  path = folder.IsEmpty() ? programDirectory_ : folder;
  KFile::NormalizeSeparators(path);
  if (!path.IsEmpty() && path.Last() != u'/') path.Append(u'/');
  path.Append(normal);
  return true;
}

void TLayoutContext::LogUnreadablePicture(const KString& path, KString& lastRefused) {
  if (lastRefused == path) return;
  lastRefused = path;
  KString line(u"Picture \"");
  line.Append(path);
  line.Append(u"\" refused: not a regular file");
  KLog::Log(line, KLog::kError);
}

TLayoutObject* TLayoutContext::Prototype(int kind) {
  // The list is filled once, in the order of Kind, so `fonts_` must be set before the first call
  // for the text prototype to get its font.
  if (prototypes_.IsEmpty()) {
    auto* text = new TTextObject;
    // A new text starts at its font's own default size.
    if (fonts_ != nullptr) text->SetFont(K3DFontInfo(*fonts_));
    prototypes_.Append(text);
    prototypes_.Append(new TBitmapObject);
    prototypes_.Append(new TVideoDisplayObject);
  }
  if (kind < 0 || kind >= prototypes_.Count()) return nullptr;
  return static_cast<TLayoutObject*>(prototypes_.At(kind));
}

TLayoutObject* TLayoutContext::FindPrototype(const KString& name) {
  // Going through Prototype makes the prototypes if they do not exist yet.
  for (int kind = 0; kind < kKindCount; ++kind) {
    TLayoutObject* prototype = Prototype(kind);
    if (prototype && prototype->ClassName() == name) return prototype;
  }
  return nullptr;
}

void TLayoutContext::ConnectSources(TSources* sources) {
  // Without this return, the same sources would remove and re-add every layout.
  if (sources == sources_) return;
  for (TLayout* layout : layouts_) {
    if (sources_) sources_->RemoveConsumer(layout);
    if (sources) sources->AddConsumer(layout);
  }
  sources_ = sources;
}

void TLayoutContext::Register(TLayout* layout) {
  layouts_.push_back(layout);
  if (sources_) sources_->AddConsumer(layout);
}

void TLayoutContext::Unregister(TLayout* layout) {
  if (sources_) sources_->RemoveConsumer(layout);
  layouts_.erase(std::remove(layouts_.begin(), layouts_.end(), layout), layouts_.end());
}

// A clock set with SetClock takes the place of the system tick count, which is cut to 32 bits.
uint32_t TLayoutContext::Now() const {
  if (clock_) return clock_();
  return static_cast<uint32_t>(KPeriodicTask::TickCount());
}
