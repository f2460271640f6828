/*
 * Holds the services shared by every layout, as one instance made on first use. ReadSettings fills
 * names, info labels, limits and the program's folder from a settings group, and Reset puts every
 * value back to its default. Layouts register here, and each registered layout is added as a
 * consumer of whatever sources are connected, before or after it registers. Picture paths from
 * feeds are checked and completed here, and the clock falls back to the system tick count.
 */
#include "layout/t_layout_services.h"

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

// A function-local static, so the instance is built on the first call and shared by every later
// one.
TLayoutServices& TLayoutServices::Get() {
  static TLayoutServices services;
  return services;
}

TLayoutServices::TLayoutServices() = default;

TLayoutServices::~TLayoutServices() = default;

void TLayoutServices::ReadSettings(KRGroup& root, const KString& programPath) {
  // A value is replaced only when the settings hold a string at that path, so a missing entry
  // keeps the default or the earlier value.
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
  feedPicPaths_ = root.LookupInt(u"\\Layout\\FeedPicPaths", 0) != 0;
  // Only the address of `root` is kept, so the group must stay alive while these services use it.
  settings_ = &root;
  lastUsedPath_ = programPath;
  // The program's own folder is where FeedPicturePath puts relative picture names that come with
  // no folder.
  KFile program(programPath);
  program.Directory(programDirectory_);
}

void TLayoutServices::Reset() {
  prototypes_.DeleteAll();
  lastUsedPath_.Clear();
  programDirectory_.Clear();
  settings_ = nullptr;
  minAnimDelayMs_ = kDefaultMinAnimDelayMs;
  untitledCounter_ = 0;
  defaultName_ = KString(u"Untitled");
  autoResize_ = 0;
  feedPicPaths_ = false;
  restoring_ = false;
  info_ = InfoTexts();
  // Detaches every registered layout from the current sources; the list of layouts itself is kept.
  ConnectSources(nullptr);
  saveDialog_ = nullptr;
  waitCursor_ = nullptr;
  displaySize_ = nullptr;
  redraw_ = nullptr;
  closing_ = nullptr;
  clock_ = nullptr;
}

// The refusal is logged only when `name` differs from `lastRefused`, so a feed that repeats one
// bad name fills the log once. For example, folder "pics" and name "a.png" give "pics/a.png".
bool TLayoutServices::FeedPicturePath(const KString& name, const KString& folder, KString& path,
                                      KString& lastRefused) const {
  KString normal = name;
  KFile::NormalizeSeparators(normal);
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
  path = folder.IsEmpty() ? programDirectory_ : folder;
  KFile::NormalizeSeparators(path);
  // A slash is added only when one is missing; an empty folder and an empty program directory
  // leave the name alone as the path.
  if (!path.IsEmpty() && path.Last() != u'/') path.Append(u'/');
  path.Append(normal);
  return true;
}

void TLayoutServices::LogUnreadablePicture(const KString& path, KString& lastRefused) {
  // Logs once per path in a row, keyed by the caller's `lastRefused`.
  if (lastRefused == path) return;
  lastRefused = path;
  KString line(u"Picture \"");
  line.Append(path);
  line.Append(u"\" refused: not a regular file");
  KLog::Log(line, KLog::kError);
}

TLayoutObject* TLayoutServices::Prototype(int kind) {
  // Built on first use, and rebuilt after Reset deletes them; the order of appending gives the
  // kinds: 0 text, 1 bitmap, 2 video display.
  if (prototypes_.IsEmpty()) {
    prototypes_.Append(new TTextObject);
    prototypes_.Append(new TBitmapObject);
    prototypes_.Append(new TVideoDisplayObject);
  }
  if (kind < 0 || kind >= prototypes_.Count()) return nullptr;
  return static_cast<TLayoutObject*>(prototypes_.At(kind));
}

TLayoutObject* TLayoutServices::FindPrototype(const KString& name) {
  // Matches by the class name each prototype reports, which is the name objects are stored under.
  for (int kind = 0; kind < kKindCount; ++kind) {
    TLayoutObject* prototype = Prototype(kind);
    if (prototype && prototype->ClassName() == name) return prototype;
  }
  return nullptr;
}

void TLayoutServices::ConnectSources(TSources* sources) {
  // For the same sources nothing changes; otherwise each registered layout leaves the old sources
  // and joins the new ones.
  if (sources == sources_) return;
  for (TLayout* layout : layouts_) {
    if (sources_) sources_->RemoveConsumer(layout);
    if (sources) sources->AddConsumer(layout);
  }
  sources_ = sources;
}

void TLayoutServices::Register(TLayout* layout) {
  layouts_.push_back(layout);
  if (sources_) sources_->AddConsumer(layout);
}

void TLayoutServices::Unregister(TLayout* layout) {
  if (sources_) sources_->RemoveConsumer(layout);
  // Removes every entry equal to `layout`, not just the first one.
  layouts_.erase(std::remove(layouts_.begin(), layouts_.end(), layout), layouts_.end());
}

uint32_t TLayoutServices::Now() const {
  // A clock set by the host takes the place of the system tick count.
  if (clock_) return clock_();
  return static_cast<uint32_t>(KPeriodicTask::TickCount());
}
