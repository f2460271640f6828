/*
 * Holds a layout's objects, background and source selection in one TLayoutState, owned through
 * state_, so that undo can swap whole states and Snapshot can clone them. Messages, packets,
 * triggers, ticks and drawing are passed to every object in list order, which is also the drawing
 * order from back to front. Update brackets hold back change messages, and each accepted change
 * records the time, counts itself, and flags modification and a pending snapshot. Files are read
 * into a fresh state that replaces the current one only after the whole record is read. They are
 * saved by writing a temporary file beside the target and renaming it over the target.
 */
#include "layout/t_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "base/k_buffered_file.h"
#include "base/k_log.h"
#include "base/k_memory_stream.h"
#include "base/k_record.h"
#include "base/k_x.h"
#include "config/k_atomic_save.h"
#include "layout/t_layout_context.h"
#include "layout/t_layout_object.h"
#include "layout/t_trigger.h"
#include "layout/t_wait_cursor_scope.h"
#include "sources/t_definition_index.h"

namespace {

// Returned when the state is missing or memory runs out; kErrorCancelled is returned when the
// host's save dialog is declined.
constexpr int kErrorMemory = 2001;
constexpr int kErrorCancelled = 1004;

TLayoutObject* AsObject(KListItem* item) {
  return static_cast<TLayoutObject*>(item);
}

// Saturates instead of wrapping: 3000000000 gives 2147483647.
int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Loops over short writes and retries when a signal interrupts the call. An error or a zero-byte
// write returns false.
bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

TLayout::TLayout(TLayoutContext& context)
    : context_(context), state_(std::make_unique<TLayoutState>()) {
  // Registers with the context here and unregisters in the destructor, after the host has been
  // told the layout is closing.
  context_.Register(this);
}

TLayout::~TLayout() {
  context_.Host().LayoutClosing(*this);
  context_.Unregister(this);
}

KMessageObject* TLayout::FindById(int32_t id) {
  for (KListItem* item : state_->objects.Items()) {
    // Returns the first match in list order, searching each object with its own FindById.
    if (KMessageObject* found = AsObject(item)->FindById(id)) return found;
  }
  return nullptr;
}

void TLayout::OnMessage(LayoutMessage& message) {
  // Begin and end flags may come with an ordinary message. While the depth is above zero, messages
  // are dropped entirely, including the pass to the objects.
  if (message.code & LayoutMessage::kBeginUpdate) ++updateDepth_;
  // A close without an open must not leave the layout deaf for good.
  if ((message.code & LayoutMessage::kEndUpdate) && updateDepth_ > 0) --updateDepth_;
  // Kind 0 carries only update flags and does nothing beyond changing the depth.
  if (updateDepth_ > 0 || message.Kind() == 0) return;
  lastChange_ = context_.Now();
  ++changeCount_;
  if (!(message.code & LayoutMessage::kNotModified)) modified_ = true;
  if (!(message.code & LayoutMessage::kNoSnapshot)) snapshotPending_ = true;
  for (KListItem* item : state_->objects.Items()) AsObject(item)->OnMessage(message);
}

void TLayout::PacketComplete(TSource& /*source*/, TFields& definition) {
  TSources* sources = context_.Sources();
  // Without a source list, the index passed on is -1.
  OnPacket(definition, sources ? sources->Definitions().IndexOf(definition) : -1);
}

bool TLayout::SetBackground(KColor color) {
  if (state_->background == color) return false;
  state_->background = color;
  ContentChanged();
  return true;
}

bool TLayout::SetSourceMode(int mode) {
  if (state_->sourceMode == mode) return false;
  state_->sourceMode = mode;
  ContentChanged();
  return true;
}

bool TLayout::SetSourceSelected(int index, bool on) {
  // Each source is one bit of the mask; e.g. index 3 switched on sets bit 0x8.
  if (index < 0 || index >= kMaxSources) return false;
  const uint32_t bit = 1u << index;
  const uint32_t mask = on ? (state_->sourceMask | bit) : (state_->sourceMask & ~bit);
  // The bit already has that value, so no change is reported.
  if (mask == state_->sourceMask) return false;
  state_->sourceMask = mask;
  ContentChanged();
  return true;
}

bool TLayout::IsSourceSelected(int index) const {
  return index >= 0 && index < kMaxSources && ((state_->sourceMask >> index) & 1u) != 0;
}

TLayoutObject* TLayout::NewObject(int kind) {
  const TLayoutObject* prototype = context_.Prototype(kind);
  return prototype ? AddObject(*prototype) : nullptr;
}

TLayoutObject* TLayout::AddObject(const TLayoutObject& prototype) {
  // The clone gets this layout as its parent and a fresh id, and the list takes the released
  // pointer.
  TLayoutObject* object = prototype.Clone(this, NextId()).release();
  state_->objects.Append(object);
  ContentChanged();
  return object;
}

bool TLayout::DeleteObject(TLayoutObject* object) {
  // Only objects in this layout's current list are deleted.
  if (!object || object->List() != &state_->objects) return false;
  delete object;
  ContentChanged();
  return true;
}

void TLayout::MoveToBack(TLayoutObject* object) {
  // An object that is already first (or last, below) causes no change and no report.
  if (!object || object->List() != &state_->objects || state_->objects.First() == object) return;
  state_->objects.Prepend(object);
  ContentChanged();
}

void TLayout::MoveToFront(TLayoutObject* object) {
  if (!object || object->List() != &state_->objects || state_->objects.Last() == object) return;
  state_->objects.Append(object);
  ContentChanged();
}

TLayoutObject* TLayout::NextObject(const TLayoutObject* previous) const {
  // A null previous starts at the first object; an object from another list ends the walk.
  if (!previous) return AsObject(state_->objects.First());
  if (previous->List() != &state_->objects) return nullptr;
  return AsObject(previous->Next());
}

void TLayout::OnPacket(const TFields& packet, int definitionIndex) {
  for (KListItem* item : state_->objects.Items()) AsObject(item)->OnPacket(packet, definitionIndex);
}

void TLayout::OnTrigger(const TTrigger& trigger) {
  for (KListItem* item : state_->objects.Items()) AsObject(item)->OnTrigger(trigger);
}

void TLayout::ExpireTriggers() {
  for (KListItem* item : state_->objects.Items()) AsObject(item)->UpdateTriggerState();
}

void TLayout::ClearValues() {
  for (KListItem* item : state_->objects.Items()) AsObject(item)->ClearValue();
}

void TLayout::TickObjects() {
  // Triggers expire before the objects tick, so each tick sees the current trigger states.
  ExpireTriggers();
  for (KListItem* item : state_->objects.Items()) AsObject(item)->Tick();
}

// Returns the soonest of every object's animation wait and timed-trigger deadline, or -1 when
// nothing is pending. E.g. an animation due in 40 ms and a trigger due in 15 ms give 15.
int TLayout::MillisecondsToNextTick() const {
  const uint32_t now = context_.Now();
  int next = -1;
  for (KListItem* item : state_->objects.Items()) {
    const TLayoutObject* object = AsObject(item);
    const int step = object->MillisecondsToNextStep(now);
    if (step >= 0) next = next < 0 ? step : std::min(next, step);
    // 0 is no trigger and 1 an untimed one; only timed ones expire.
    if (object->TriggerTime() <= 0 || object->TriggerDeadline() <= 1) continue;
    const int left =
        std::max(0, static_cast<int>(static_cast<int32_t>(object->TriggerDeadline() - now)));
    next = next < 0 ? left : std::min(next, left);
  }
  return next;
}

void TLayout::KeyTrigger(const KString& name) {
  // A key press toggles the trigger of that name on every object.
  OnTrigger(TTrigger(name, TTrigger::kToggle));
}

void TLayout::Draw(TCanvas& canvas, const KRect& area) {
  for (KListItem* item : state_->objects.Items()) {
    TLayoutObject* object = AsObject(item);
    // Only objects whose rectangle meets the area are drawn, in list order, so later objects paint
    // over earlier ones.
    if (!object->Rect().Intersect(area).IsEmpty()) object->Draw(canvas);
  }
}

bool TLayout::Rescale(const KPoint& from, const KPoint& to) {
  for (const int32_t side : {from.x, from.y, to.x, to.y}) {
    // Every side must be within 1 to kMaxScale; otherwise no object is rescaled.
    if (side < 1 || side > kMaxScale) return false;
  }
  for (KListItem* item : state_->objects.Items()) AsObject(item)->Rescale(from, to);
  return true;
}

void TLayout::RedrawObject(TLayoutObject& object) {
  RedrawObject(object, object.Rect());
}

void TLayout::RedrawObject(TLayoutObject& object, const KRect& area) {
  // Redraws during loading are dropped, and only redraws passed to the host are counted.
  if (loading_) return;
  ++redrawCount_;
  context_.Host().RedrawObject(*this, object, area);
}

std::unique_ptr<TLayoutState> TLayout::Snapshot() const {
  auto copy = std::make_unique<TLayoutState>();
  copy->background = state_->background;
  copy->sourceMode = state_->sourceMode;
  copy->sourceMask = state_->sourceMask;
  for (const KListItem* item : state_->objects.Items()) {
    const auto* object = static_cast<const TLayoutObject*>(item);
    // The clones keep their ids; the const_cast only lends this layout as the parent of the
    // copies.
    copy->objects.Append(object->Clone(const_cast<TLayout*>(this), object->Id()).release());
  }
  return copy;
}

std::unique_ptr<TLayoutState> TLayout::ReplaceState(std::unique_ptr<TLayoutState> state) {
  if (!state) return nullptr;
  // The wait cursor lasts through both notices. The objects are told before and after the swap,
  // and the old state is returned to the caller.
  TWaitCursorScope wait(context_.Host());
  Notify(LayoutMessage::kStateReplacing);
  state_.swap(state);
  Notify(LayoutMessage::kStateReplaced);
  return state;
}

bool TLayout::ContentBounds(KRect& out) const {
  // Starts inverted, so the first counted rectangle sets every side. Objects lying wholly left of
  // or above the origin are skipped, and the result is clipped to start at 0.
  KRect bounds{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
               std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
  bool counted = false;
  for (const KListItem* item : state_->objects.Items()) {
    const KRect rect = static_cast<const TLayoutObject*>(item)->Rect();
    if (rect.right < 0 || rect.bottom < 0) continue;
    bounds.left = std::min(bounds.left, rect.left);
    bounds.top = std::min(bounds.top, rect.top);
    bounds.right = std::max(bounds.right, rect.right);
    bounds.bottom = std::max(bounds.bottom, rect.bottom);
    counted = true;
  }
  if (!counted) return false;
  bounds.left = std::max(bounds.left, 0);
  bounds.top = std::max(bounds.top, 0);
  out = bounds;
  return bounds.right >= bounds.left && bounds.bottom >= bounds.top;
}

bool TLayout::DesignSize(KPoint& out) const {
  KRect bounds;
  if (!ContentBounds(bounds)) return false;
  // The margin before the content is assumed after it too.
  const int64_t right = int64_t{bounds.right} + bounds.left;
  const int64_t bottom = int64_t{bounds.bottom} + bounds.top;
  // E.g. content from (20,10) to (619,409) gives 619+20+1 = 640 by 409+10+1 = 420.
  out = KPoint{ClampToInt32(right + 1), ClampToInt32(bottom + 1)};
  return true;
}

bool TLayout::AutoResize() {
  KPoint design;
  KPoint display;
  // Scales from the design size to the host's screen size; fails when there is no content or no
  // display size.
  if (!DesignSize(design) || !context_.Host().DisplaySize(display)) return false;
  return Rescale(design, display);
}

int TLayout::MakeUntitled() {
  if (!state_) return kErrorMemory;
  KFile file(context_.LastUsedPath());
  file.SetExtension(KString(u"tln"));
  // Numbered names from the context are tried until no file of that name exists in the last used
  // folder.
  do {
    KString name = context_.DefaultName();
    name.Append(u' ');
    name.AppendInt(context_.NextUntitledNumber());
    file.SetName(name, true);
  } while (file.Exists());
  file_.SetPath(file.Path());
  untitled_ = true;
  return 0;
}

int TLayout::Load(KFile& file, int flags) {
  if (!state_) return kErrorMemory;
  {
    TWaitCursorScope wait(context_.Host());
    KBufferedFile in(file.Path(), 4096);
    try {
      in.Open(KFile::kRead, KFile::kOpenExisting);
      if (flags & kLoadContent) {
        const int code = LoadContent(in);
        // A failed read returns before the path is taken, leaving the layout's name and state
        // unchanged.
        if (code != 0) return code;
      }
      in.Close();
    } catch (const KX& error) {
      // Only a file that is not a regular file is logged; other failures are just returned as
      // codes.
      if (in.OpenFailure() == KFile::kNotRegularFile) {
        KString line(u"Layout \"");
        line.Append(file.Path());
        line.Append(u"\" refused: not a regular file");
        KLog::Log(line, KLog::kError);
      }
      return error.Code();
    }
    file_.SetPath(file.Path());
  }
  const int mode = context_.AutoResizeMode();
  // Mode value 1 resizes when the context is restoring, and value 2 when it is not.
  if (((mode & 1) && context_.Restoring()) || ((mode & 2) && !context_.Restoring())) AutoResize();
  return 0;
}

int TLayout::Save(int flags) {
  if (!(flags & kSave)) return 0;
  if (!state_) return kErrorMemory;
  KFile target;
  target.CopyPathFrom(file_);
  // An untitled layout, or a save-as, asks the host for a path, forces the extension tln and
  // remembers the path for next time. Declining returns kErrorCancelled.
  if (untitled_ || (flags & kSaveAs)) {
    KString chosen = target.Path();
    if (!context_.Host().ChooseSavePath(chosen)) return kErrorCancelled;
    target.SetPath(chosen);
    target.SetExtension(KString(u"tln"));
    context_.SetLastUsedPath(target.Path());
  }
  return SaveTo(target.Path());
}

int TLayout::SaveTo(const KString& path) {
  if (!state_) return kErrorMemory;
  TWaitCursorScope wait(context_.Host());
  try {
    WriteFile(path);
  } catch (const KX& error) {
    return error.Code();
  }
  // The layout takes the new path and loses its untitled mark only after a successful write.
  file_.SetPath(path);
  untitled_ = false;
  return 0;
}

// The new file is written beside the old one and renamed over it, so a
// failure or a crash half-way leaves the previous layout intact.
void TLayout::WriteFile(const KString& path) const {
  // The whole record is built in memory first, so a failure while storing touches no file.
  KMemoryStream record;
  StoreContent(record);

  const std::string target = path.ToUtf8();
  if (target.empty()) throw KXStream(KErrors::kFileOpen, 0);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  // A directory, or an existing file without write permission, is refused before anything is
  // written.
  if (exists && (S_ISDIR(existing.st_mode) || ::access(target.c_str(), W_OK) != 0))
    throw KXStream(KErrors::kFileOpen, 0);

  // An existing file's permission bits are carried over. A new file gets 0666 less the umask,
  // which is read by setting it and putting it back; e.g. umask 022 gives 0644.
  mode_t mode = 0;
  if (exists) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // What a save of this file killed half-way left beside it goes first.
  KAtomicSave::RemoveLeftovers(target);
  std::string temporary;
  const int fd = KAtomicSave::CreateTemporary(target, mode, temporary);
  if (fd < 0) throw KXStream(KErrors::kFileOpen, 0);
  const std::vector<uint8_t>& bytes = record.Bytes();
  // Renamed before the close, while the lock still tells a cleaner that
  // this temporary is in use.
  const bool saved = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0 &&
                     ::rename(temporary.c_str(), target.c_str()) == 0;
  // The descriptor is closed whatever happened; the temporary file is removed only when the write,
  // the sync or the rename failed.
  const bool closed = ::close(fd) == 0;
  if (!saved) {
    ::unlink(temporary.c_str());
    throw KXStream(KErrors::kFileWrite, 0);
  }
  if (!closed) throw KXStream(KErrors::kFileWrite, 0);
  // The rename itself reaches the disk with the directory.
  const size_t slash = target.find_last_of('/');
  // Keeps the trailing slash; a bare name syncs the current directory. A directory that cannot be
  // opened is skipped, since the file is already in place.
  const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

void TLayout::StoreContent(KStream& stream) const {
  // The order must match ReadRecord: version, id counter, reserved word, objects, background,
  // source mode and mask.
  stream.WriteInt32(kVersion);
  stream.WriteInt32(Id());
  stream.WriteInt32(reserved_);
  KRecord::StoreMixedList(stream, state_->objects);
  KRecord::StoreColor(stream, state_->background);
  stream.WriteInt32(state_->sourceMode);
  stream.WriteInt32(static_cast<int32_t>(state_->sourceMask));
}

void TLayout::ReadRecord(KStream& stream, TLayoutState& state, int32_t& counter, int32_t& reserved,
                         int32_t& version) {
  version = stream.ReadInt32();
  if (version < kOldestVersion || version > kVersion) throw KXPersistent(KErrors::kFileVersion);
  counter = stream.ReadInt32();
  reserved = stream.ReadInt32();
  KRecord::LoadList(state.objects, stream,
                    KRecord::NamedFactory([&](const KString& name) -> KListItem* {
                      const TLayoutObject* prototype = context_.FindPrototype(name);
                      return prototype ? prototype->Clone(this, -1).release() : nullptr;
                    }));
  // Records of version 0x30003 end after the objects, and those of 0x30004 after the background.
  // Missing fields keep the new state's defaults.
  if (version == 0x30003) return;
  state.background = KRecord::LoadColor(stream);
  if (version == 0x30004) return;
  state.sourceMode = stream.ReadInt32();
  state.sourceMask = static_cast<uint32_t>(stream.ReadInt32());
}

int TLayout::LoadContent(KStream& stream) {
  std::unique_ptr<TLayoutState> state;
  int32_t counter = 0;
  int32_t reserved = 0;
  int32_t version = 0;
  // loading_ blocks redraws from objects built during the read, and it is cleared on every path
  // out.
  loading_ = true;
  try {
    state = std::make_unique<TLayoutState>();
    ReadRecord(stream, *state, counter, reserved, version);
  } catch (const KX& error) {
    loading_ = false;
    return error.Code();
  } catch (const std::bad_alloc&) {
    loading_ = false;
    return kErrorMemory;
  }
  loading_ = false;
  // The new state replaces the old one only after the whole record was read, so a failure leaves
  // the layout as it was.
  state_.swap(state);
  // The stored counter becomes the layout's id, as StoreContent wrote it.
  SetId(counter);
  reserved_ = reserved;
  loadedVersion_ = version;
  return 0;
}
