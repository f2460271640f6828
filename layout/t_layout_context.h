#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/k_list.h"
#include "base/k_rect.h"
#include "base/k_string.h"

#include "layout/t_layout_host.h"

class K3DFonts;
class KRGroup;
class TLayout;
class TLayoutObject;
class TSources;

// What the layouts of one run share, handed to each layout when it is made:
// the prototype objects, the fonts, the clock, the last-used layout file,
// the untitled counter, the texts read at start-up, the sources that feed
// the layouts, and the host (display and GUI) that serves them. A run, a
// command of telvane-cli or a test builds its own; two contexts never share
// anything.
class TLayoutContext {
 public:
  // Kinds of the prototype list, in the order start-up makes them.
  enum Kind : int { kText = 0, kBitmap = 1, kVideoDisplay = 2, kKindCount = 3 };
  static constexpr int kDefaultMinAnimDelayMs = 30;

  // Milliseconds, wrapping at 32 bits like the system tick count.
  using Clock = std::function<uint32_t()>;

  TLayoutContext();
  ~TLayoutContext();
  TLayoutContext(const TLayoutContext&) = delete;
  TLayoutContext& operator=(const TLayoutContext&) = delete;

  // \Strings\Layout\DefaultName, \Layout\AutoResize, \Display\MinAnimDelay
  // and the info texts of \Strings\Layout\Object\Info\; `programPath` is
  // where the first layout dialog starts, and its folder is where pictures
  // named without a folder are found. `root` stays in use for the live
  // settings of the picture readers.
  void ReadSettings(KRGroup& root, const KString& programPath);

  // The fonts texts are measured and drawn with; null draws no text. They
  // must outlive the layouts, and are set before the first prototype is made
  // (a new text takes the default size of its font from them).
  void SetFonts(K3DFonts* fonts) { fonts_ = fonts; }
  K3DFonts* Fonts() const { return fonts_; }

  // Made on first use: a text, a bitmap and a video display object.
  TLayoutObject* Prototype(int kind);
  // The prototype whose ClassName() is exactly `name`, or null.
  TLayoutObject* FindPrototype(const KString& name);

  const KString& LastUsedPath() const { return lastUsedPath_; }
  void SetLastUsedPath(const KString& path) { lastUsedPath_ = path; }
  int NextUntitledNumber() { return ++untitledCounter_; }
  const KString& DefaultName() const { return defaultName_; }
  int AutoResizeMode() const { return autoResize_; }
  void SetAutoResizeMode(int mode) { autoResize_ = mode; }
  // The folder of the program file (the home): pictures of bitmap objects
  // and video displays named without a folder of their own live here.
  const KString& ProgramDirectory() const { return programDirectory_; }
  void SetProgramDirectory(const KString& directory) { programDirectory_ = directory; }
  // \Layout\FeedPicPaths: whether a picture name from a feed may be
  // absolute or climb out of its folder with "..".
  bool FeedPicPaths() const { return feedPicPaths_; }
  void SetFeedPicPaths(bool allowed) { feedPicPaths_ = allowed; }
  // Where a picture named by a feed (a dynamic value, a video display
  // command) is read: `name` inside `folder`, or inside the home when
  // `folder` is empty. False, with a log line unless `name` equals
  // `lastRefused` (which then takes it), when the name would leave that
  // folder and the setting does not allow it.
  bool FeedPicturePath(const KString& name, const KString& folder, KString& path,
                       KString& lastRefused) const;
  // Logs that the picture at `path` was not read because it is no regular
  // file, once for each new path in `lastRefused`.
  static void LogUnreadablePicture(const KString& path, KString& lastRefused);
  // The settings the GIF reader asks (\Display\GIFUseBg); null before start-up.
  KRGroup* Settings() const { return settings_; }
  // The shortest time a frame of an animation stays on the display.
  int MinAnimDelayMs() const { return minAnimDelayMs_; }
  void SetMinAnimDelayMs(int delayMs) { minAnimDelayMs_ = delayMs; }
  // Set while start-up restores the layouts of the last run.
  bool Restoring() const { return restoring_; }
  void SetRestoring(bool on) { restoring_ = on; }

  struct InfoTexts {
    KString staticText = KString(u"STA");
    KString dynamicText = KString(u"DYN");
    KString trigger = KString(u"TRG");
    KString override_ = KString(u"OVR");
    KString text = KString(u"TXT");
    KString bitmap = KString(u"BMP");
    KString videoDisplay = KString(u"VID");
  };
  const InfoTexts& Info() const { return info_; }

  // Every live layout receives the packets of these sources; null detaches.
  void ConnectSources(TSources* sources);
  TSources* Sources() const { return sources_; }
  void Register(TLayout* layout);
  void Unregister(TLayout* layout);

  // Null: nobody serves (no display, no dialogs). Must outlive the layouts
  // or be replaced before it goes.
  void SetHost(TLayoutHost* host) { host_ = host != nullptr ? host : &noHost_; }
  TLayoutHost& Host() const { return *host_; }

  void SetClock(Clock clock) { clock_ = std::move(clock); }
  uint32_t Now() const;

 private:
  KList prototypes_;
  K3DFonts* fonts_ = nullptr;
  KString lastUsedPath_;
  KString programDirectory_;
  KRGroup* settings_ = nullptr;
  int minAnimDelayMs_ = kDefaultMinAnimDelayMs;
  int untitledCounter_ = 0;
  KString defaultName_ = KString(u"Untitled");
  int autoResize_ = 0;
  bool feedPicPaths_ = false;
  bool restoring_ = false;
  InfoTexts info_;
  TSources* sources_ = nullptr;
  std::vector<TLayout*> layouts_;
  TLayoutHost noHost_;
  TLayoutHost* host_ = &noHost_;
  Clock clock_;
};
