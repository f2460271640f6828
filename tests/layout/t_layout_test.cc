/*
 * Tests the TLayout model: object creation, ids and stacking order, the modified and snapshot
 * marks, message delivery inside update brackets, snapshots, bounds and scaling, and then saving
 * and loading files. Each test sets the fixture's context, tick counter now and host callbacks for
 * display size and save dialog as it needs them. LayoutFileTest points the context's last used
 * path into a temporary folder, so untitled names and dialog proposals land there. Probe objects
 * log every message code the layout passes them and clone themselves as Probes, so the log
 * survives snapshots and state swaps.
 */
#include "layout/t_layout.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/k_memory_stream.h"
#include "layout/t_bitmap_object.h"
#include "layout/t_layout_state.h"
#include "layout/t_text_object.h"
#include "layout/t_video_display_object.h"
#include "tests/base/captured_log.h"
#include "tests/base/temp_dir.h"
#include "tests/layout/layout_fixture.h"

namespace {

// A text object that records every message its layout passes on.
class Probe : public TTextObject {
 public:
  // The log is shared, not owned, so it must outlive every Probe and every clone of one.
  explicit Probe(std::vector<uint32_t>* log) : log_(log) {}
  // Overridden so that AddObject and snapshots make Probes sharing the same log. Parent and id
  // come from the caller, and everything else from CopyFrom.
  std::unique_ptr<TLayoutObject> Clone(TLayout* parent, int32_t id) const override {
    auto copy = std::make_unique<Probe>(log_);
    copy->SetParent(parent);
    copy->SetId(id);
    copy->CopyFrom(*this);
    return copy;
  }
  // Logs the code first, then lets the text object handle the message as usual.
  void OnMessage(LayoutMessage& message) override {
    log_->push_back(message.code);
    TTextObject::OnMessage(message);
  }

 private:
  std::vector<uint32_t>* log_;
};

// Walks the layout with NextObject from nullptr to the end. The walk runs from back to front, as
// the stacking test shows.
std::vector<int32_t> Ids(const TLayout& layout) {
  std::vector<int32_t> ids;
  for (const TLayoutObject* object = layout.NextObject(nullptr); object;
       object = layout.NextObject(object)) {
    ids.push_back(object->Id());
  }
  return ids;
}

using LayoutModelTest = LayoutTest;

TEST_F(LayoutModelTest, NewObjectsTakeIdsFromTheCounterAndGoInFront) {
  TLayout layout(context);
  EXPECT_EQ(layout.IdCounter(), 0);
  TLayoutObject* text = layout.NewObject(TLayoutContext::kText);
  TLayoutObject* bitmap = layout.NewObject(TLayoutContext::kBitmap);
  TLayoutObject* video = layout.NewObject(TLayoutContext::kVideoDisplay);
  // Kind 3 is not one the layout makes, so no object is returned.
  EXPECT_EQ(layout.NewObject(3), nullptr);
  ASSERT_TRUE(text && bitmap && video);
  EXPECT_EQ(text->ClassName(), KString(u"TTextObject"));
  EXPECT_EQ(bitmap->ClassName(), KString(u"TBitmapObject"));
  EXPECT_EQ(video->ClassName(), KString(u"TVideoDisplayObject"));
  EXPECT_EQ(Ids(layout), (std::vector<int32_t>{1, 2, 3}));
  // The counter holds the last id handed out.
  EXPECT_EQ(layout.IdCounter(), 3);
  EXPECT_EQ(layout.FindById(2), bitmap);
  // Ids start at 1, so 0 finds nothing.
  EXPECT_EQ(layout.FindById(0), nullptr);
  EXPECT_EQ(text->Layout(), &layout);
  // Only the video display prototype comes bound to its field.
  EXPECT_TRUE(text->IsDynamic());
  EXPECT_FALSE(bitmap->IsDynamic());
  EXPECT_EQ(video->FieldName(), KString(u"Video Display Data"));

  // A deleted id is never handed out again.
  EXPECT_TRUE(layout.DeleteObject(video));
  EXPECT_FALSE(layout.DeleteObject(nullptr));
  // Id 3 belonged to the deleted video display, yet the next object takes 4.
  EXPECT_EQ(layout.NewObject(TLayoutContext::kText)->Id(), 4);
}

TEST_F(LayoutModelTest, ObjectsOfAnotherLayoutAreLeftAlone) {
  TLayout layout(context);
  TLayout other(context);
  TLayoutObject* foreign = other.NewObject(TLayoutContext::kText);
  layout.NewObject(TLayoutContext::kText);
  layout.ClearModified();
  // A foreign object is neither deleted nor moved, and the walk does not continue from it.
  EXPECT_FALSE(layout.DeleteObject(foreign));
  layout.MoveToBack(foreign);
  EXPECT_EQ(layout.NextObject(foreign), nullptr);
  EXPECT_FALSE(layout.IsModified());
  EXPECT_EQ(other.ObjectCount(), 1);
}

TEST_F(LayoutModelTest, StackingMovesOnlyWhenSomethingMoves) {
  TLayout layout(context);
  TLayoutObject* a = layout.NewObject(TLayoutContext::kText);
  TLayoutObject* b = layout.NewObject(TLayoutContext::kText);
  TLayoutObject* c = layout.NewObject(TLayoutContext::kText);
  layout.ClearModified();
  // a is already at the back and c at the front, so neither move marks the layout.
  layout.MoveToBack(a);
  layout.MoveToFront(c);
  EXPECT_FALSE(layout.IsModified());
  layout.MoveToFront(a);
  EXPECT_TRUE(layout.IsModified());
  // MoveToFront puts a at the end of the walk, which is the front.
  EXPECT_EQ(Ids(layout), (std::vector<int32_t>{2, 3, 1}));
  layout.MoveToBack(c);
  // c goes to the start of the walk, behind everything.
  EXPECT_EQ(Ids(layout), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(layout.NextObject(b), a);
}

TEST_F(LayoutModelTest, ContentSettersReportChangesOnce) {
  TLayout layout(context);
  // Palette entry 7 is the starting background, so setting it again is no change.
  EXPECT_EQ(layout.Background(), KColor::Palette(7));
  EXPECT_FALSE(layout.SetBackground(KColor::Palette(7)));
  EXPECT_FALSE(layout.IsModified());
  now = 5000;
  EXPECT_TRUE(layout.SetBackground(KColor::Rgb(1, 2, 3)));
  EXPECT_TRUE(layout.IsModified());
  EXPECT_TRUE(layout.IsSnapshotPending());
  // The change records the current tick.
  EXPECT_EQ(layout.LastChangeTick(), 5000u);

  layout.ClearModified();
  layout.ClearSnapshotPending();
  // Indices outside 0..31 are refused without touching either mark.
  EXPECT_FALSE(layout.SetSourceSelected(32, true));
  EXPECT_FALSE(layout.SetSourceSelected(-1, true));
  EXPECT_FALSE(layout.IsSourceSelected(32));
  EXPECT_FALSE(layout.IsModified());
  EXPECT_FALSE(layout.IsSnapshotPending());
  EXPECT_TRUE(layout.SetSourceSelected(31, true));
  // Bit 31 is the top bit of the 32-bit mask.
  EXPECT_EQ(layout.SourceMask(), 0x80000000u);
  EXPECT_TRUE(layout.IsSourceSelected(31));
  // Setting a bit or a mode that is already held reports no change.
  EXPECT_FALSE(layout.SetSourceSelected(31, true));
  EXPECT_TRUE(layout.SetSourceMode(1));
  EXPECT_FALSE(layout.SetSourceMode(1));
}

TEST_F(LayoutModelTest, MessagesHonourTheirBitsAndTheUpdateBracket) {
  std::vector<uint32_t> seen;
  const Probe prototype(&seen);
  TLayout layout(context);
  TLayoutObject* probe = layout.AddObject(prototype);
  ASSERT_EQ(seen.size(), 1u);  // its own arrival, message 1
  seen.clear();
  layout.ClearModified();
  layout.ClearSnapshotPending();

  // kNotModified and kNoSnapshot suppress both marks, while the message itself is still delivered.
  layout.Notify(LayoutMessage::kContentChanged | LayoutMessage::kNotModified |
                LayoutMessage::kNoSnapshot);
  EXPECT_FALSE(layout.IsModified());
  EXPECT_FALSE(layout.IsSnapshotPending());
  ASSERT_EQ(seen.size(), 1u);

  // Inside a bracket nothing happens; the close passes its own code on.
  layout.Notify(LayoutMessage::kBeginUpdate);
  probe->SetPosition(50, 60);
  // Brackets nest: two opens and one close leave a depth of 1.
  layout.Notify(LayoutMessage::kBeginUpdate);
  layout.Notify(LayoutMessage::kEndUpdate);
  EXPECT_EQ(layout.UpdateDepth(), 1);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_FALSE(layout.IsModified());
  // The move made inside the bracket is not delivered on its own; only this closing message adds
  // to the log.
  layout.Notify(LayoutMessage::kEndUpdate | LayoutMessage::kContentChanged);
  EXPECT_EQ(layout.UpdateDepth(), 0);
  EXPECT_TRUE(layout.IsModified());
  EXPECT_EQ(seen.size(), 2u);

  // A stray close does not leave the layout deaf.
  layout.Notify(LayoutMessage::kEndUpdate);
  // The depth does not go below 0.
  EXPECT_EQ(layout.UpdateDepth(), 0);
  probe->SetPosition(1, 1);
  // Messages flow again: the move arrives as kObjectChanged.
  EXPECT_EQ(seen.back(), uint32_t{LayoutMessage::kObjectChanged});
}

TEST_F(LayoutModelTest, SnapshotAndReplaceStateSwapWholeContents) {
  std::vector<uint32_t> seen;
  const Probe prototype(&seen);
  TLayout layout(context);
  layout.AddObject(prototype)->SetPosition(30, 40);
  layout.SetBackground(KColor::Palette(3));
  layout.SetSourceSelected(2, true);
  // The snapshot holds clones of the objects with the same ids and parent, along with the
  // background and source mask.
  std::unique_ptr<TLayoutState> saved = layout.Snapshot();
  ASSERT_EQ(saved->objects.Count(), 1);
  auto* copy = static_cast<TLayoutObject*>(saved->objects.First());
  EXPECT_EQ(copy->Id(), 1);
  EXPECT_EQ(copy->Parent(), &layout);
  EXPECT_EQ(copy->Position(), (KPoint{30, 40}));

  // Changes made after the snapshot: a second object and another background.
  layout.NewObject(TLayoutContext::kBitmap);
  layout.SetBackground(KColor::Palette(5));
  seen.clear();
  // ReplaceState hands back the state it took out, which here holds both objects.
  std::unique_ptr<TLayoutState> previous = layout.ReplaceState(std::move(saved));
  EXPECT_EQ(previous->objects.Count(), 2);
  EXPECT_EQ(layout.ObjectCount(), 1);
  EXPECT_EQ(layout.Background(), KColor::Palette(3));
  EXPECT_TRUE(layout.IsSourceSelected(2));
  // The old objects hear that they go, the new ones that they came.
  EXPECT_EQ(seen,
            (std::vector<uint32_t>{LayoutMessage::kStateReplacing, LayoutMessage::kStateReplaced}));
  // Id lookup works on the restored objects.
  EXPECT_EQ(layout.FindById(1), layout.NextObject(nullptr));
  EXPECT_EQ(layout.ReplaceState(nullptr), nullptr);
}

TEST_F(LayoutModelTest, BoundsAndDesignSize) {
  TLayout layout(context);
  KRect bounds;
  KPoint design;
  // An empty layout has neither bounds nor a design size.
  EXPECT_FALSE(layout.ContentBounds(bounds));
  EXPECT_FALSE(layout.DesignSize(design));

  TLayoutObject* object = layout.NewObject(TLayoutContext::kBitmap);
  object->SetPosition(20, 0);
  object->SetSize(100, 50);
  ASSERT_TRUE(layout.ContentBounds(bounds));
  // Right and bottom are inclusive: 20 + 100 - 1 = 119 and 0 + 50 - 1 = 49.
  EXPECT_EQ(bounds, (KRect{20, 0, 119, 49}));
  ASSERT_TRUE(layout.DesignSize(design));
  // Here the design size is the right edge of 120 plus the left margin of 20, and the bottom edge
  // of 50 plus the top margin of 0.
  EXPECT_EQ(design, (KPoint{140, 50}));

  // Wholly left of or above the origin: not counted; partly: clamped to 0.
  TLayoutObject* left = layout.NewObject(TLayoutContext::kBitmap);
  left->SetPosition(-200, 10);
  left->SetSize(100, 1000);
  TLayoutObject* above = layout.NewObject(TLayoutContext::kBitmap);
  above->SetPosition(0, -500);
  above->SetSize(2000, 100);
  ASSERT_TRUE(layout.ContentBounds(bounds));
  EXPECT_EQ(bounds, (KRect{20, 0, 119, 49}));
  TLayoutObject* straddling = layout.NewObject(TLayoutContext::kBitmap);
  straddling->SetPosition(-5, 30);
  straddling->SetSize(10, 30);
  ASSERT_TRUE(layout.ContentBounds(bounds));
  // The straddling object is cut to x 0 and extends the bottom to 30 + 30 - 1 = 59.
  EXPECT_EQ(bounds, (KRect{0, 0, 119, 59}));
  ASSERT_TRUE(layout.DesignSize(design));
  // With no left or top margin, the design is the bounds plus one: 120 by 60.
  EXPECT_EQ(design, (KPoint{120, 60}));
}

TEST_F(LayoutModelTest, RescaleScalesObjectsAndRefusesOutOfRangeSizes) {
  TLayout layout(context);
  TLayoutObject* object = layout.NewObject(TLayoutContext::kBitmap);
  object->SetPosition(100, 60);
  object->SetSize(200, 120);
  for (const auto& [from, to] : std::vector<std::pair<KPoint, KPoint>>{{{0, 480}, {320, 240}},
                                                                       {{640, 480}, {320, 0}},
                                                                       {{16385, 480}, {320, 240}},
                                                                       {{640, 480}, {320, 16385}},
                                                                       {{-640, 480}, {320, 240}}}) {
    // A size that is zero, negative or above 16384 in either dimension refuses the rescale and
    // leaves the objects as they were.
    EXPECT_FALSE(layout.Rescale(from, to));
  }
  EXPECT_EQ(object->Position(), (KPoint{100, 60}));
  EXPECT_TRUE(layout.Rescale({640, 480}, {320, 16384}));
  // x halves (640 to 320), and y scales by 16384 / 480, so 60 becomes 2048 and a height of 120
  // becomes 4096.
  EXPECT_EQ(object->Position(), (KPoint{50, 2048}));
  EXPECT_EQ(object->Size(), (KPoint{100, 4096}));
}

TEST_F(LayoutModelTest, AutoResizeFitsTheDesignToTheDisplay) {
  TLayout layout(context);
  // There is nothing to fit in an empty layout.
  EXPECT_FALSE(layout.AutoResize());
  TLayoutObject* object = layout.NewObject(TLayoutContext::kBitmap);
  object->SetPosition(0, 0);
  object->SetSize(320, 240);
  EXPECT_FALSE(layout.AutoResize());  // no display to fit
  host.displaySize = [](KPoint& size) {
    size = KPoint{640, 480};
    return true;
  };
  EXPECT_TRUE(layout.AutoResize());
  // The 320 by 240 design is doubled to fill 640 by 480.
  EXPECT_EQ(object->Size(), (KPoint{640, 480}));
}

class LayoutFileTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    ASSERT_FALSE(dir.Path().empty());
    // Untitled names and dialog proposals are then taken in this folder, next to the last used
    // path.
    context.SetLastUsedPath(dir.File("telvane"));
  }
  // Reads a file from the folder whole, as bytes.
  std::string Read(const std::string& name) {
    std::ifstream in(dir.Path() + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Returns the names sorted, so comparisons do not depend on directory order.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir dir;
};

TEST_F(LayoutFileTest, UntitledNamesCountUpAndSkipExistingFiles) {
  // Untitled 1 is taken, so numbering starts at 2 and each layout takes the next number.
  std::ofstream(dir.Path() + "/Untitled 1.tln") << "taken";
  TLayout first(context);
  TLayout second(context);
  ASSERT_EQ(first.MakeUntitled(), 0);
  ASSERT_EQ(second.MakeUntitled(), 0);
  EXPECT_TRUE(first.IsUntitled());
  EXPECT_EQ(first.File().Path().ToUtf8(), dir.Path() + "/Untitled 2.tln");
  EXPECT_EQ(second.File().Path().ToUtf8(), dir.Path() + "/Untitled 3.tln");
}

TEST_F(LayoutFileTest, SaveNeedsItsFlagAndAPathFromTheDialog) {
  // Neither untitled nor loaded: there is nowhere to write.
  TLayout nameless(context);
  EXPECT_EQ(nameless.Save(TLayout::kSave), 3002);

  TLayout layout(context);
  ASSERT_EQ(layout.MakeUntitled(), 0);
  // Without the kSave flag nothing is written and nothing is asked, even with kSaveAs alone.
  EXPECT_EQ(layout.Save(0), 0);
  EXPECT_EQ(layout.Save(TLayout::kSaveAs), 0);
  // No dialog connected counts as cancelled.
  EXPECT_EQ(layout.Save(TLayout::kSave), 1004);
  int asked = 0;
  host.saveDialog = [&](KString& path) {
    ++asked;
    // The dialog is offered the untitled path.
    EXPECT_EQ(path.ToUtf8(), dir.Path() + "/Untitled 1.tln");
    return false;
  };
  EXPECT_EQ(layout.Save(TLayout::kSave), 1004);
  EXPECT_EQ(asked, 1);
  // A cancel writes nothing.
  EXPECT_EQ(Files(), std::vector<std::string>{});

  host.saveDialog = [&](KString& path) {
    path = KString((dir.Path() + "/Race.txt").c_str());
    return true;
  };
  ASSERT_EQ(layout.Save(TLayout::kSave), 0);
  EXPECT_FALSE(layout.IsUntitled());
  // The chosen extension is replaced, so Race.txt is saved as Race.tln, and the context remembers
  // that path.
  EXPECT_EQ(layout.File().Path().ToUtf8(), dir.Path() + "/Race.tln");
  EXPECT_EQ(context.LastUsedPath().ToUtf8(), dir.Path() + "/Race.tln");
  EXPECT_EQ(Files(), std::vector<std::string>{"Race.tln"});
  // An empty layout writes 36 bytes.
  EXPECT_EQ(Read("Race.tln").size(), 36u);
}

TEST_F(LayoutFileTest, SavingReplacesTheFileWholeAndKeepsItsMode) {
  host.saveDialog = [&](KString& path) {
    path = KString((dir.Path() + "/Race.tln").c_str());
    return true;
  };
  TLayout layout(context);
  ASSERT_EQ(layout.MakeUntitled(), 0);
  for (int i = 0; i < 5; ++i) layout.NewObject(TLayoutContext::kText);
  ASSERT_EQ(layout.Save(TLayout::kSave), 0);
  const size_t big = Read("Race.tln").size();
  // The mode is set by hand to check that saving keeps it.
  ASSERT_EQ(::chmod((dir.Path() + "/Race.tln").c_str(), 0640), 0);
  while (layout.ObjectCount() > 0) layout.DeleteObject(layout.NextObject(nullptr));
  ASSERT_EQ(layout.Save(TLayout::kSave), 0);
  // The smaller save leaves no tail of the bigger one: the file is back to 36 bytes.
  EXPECT_LT(Read("Race.tln").size(), big);
  EXPECT_EQ(Read("Race.tln").size(), 36u);
  struct stat info {};
  ASSERT_EQ(::stat((dir.Path() + "/Race.tln").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // No temporary file is left beside it.
  EXPECT_EQ(Files(), std::vector<std::string>{"Race.tln"});
}

TEST_F(LayoutFileTest, AFailedSaveKeepsThePreviousFile) {
  host.saveDialog = [&](KString& path) {
    path = KString((dir.Path() + "/Race.tln").c_str());
    return true;
  };
  TLayout layout(context);
  ASSERT_EQ(layout.MakeUntitled(), 0);
  ASSERT_EQ(layout.Save(TLayout::kSave), 0);
  const std::string before = Read("Race.tln");
  layout.NewObject(TLayoutContext::kText);
  // A folder that refuses new files refuses the save, and the old file stays.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
  const int code = layout.Save(TLayout::kSave);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0700), 0);
  // Root ignores the folder's permissions, so the failure is only checked for other users.
  if (::geteuid() != 0) {
    EXPECT_EQ(code, 3002);
    EXPECT_EQ(Read("Race.tln"), before);
  }
  // A target that is a folder cannot be written.
  std::filesystem::create_directory(dir.Path() + "/Folder.tln");
  host.saveDialog = [&](KString& path) {
    path = KString((dir.Path() + "/Folder.tln").c_str());
    return true;
  };
  // With both flags the dialog still supplies the path; a folder there gives the failure code and
  // no new file.
  EXPECT_EQ(layout.Save(TLayout::kSave | TLayout::kSaveAs), 3002);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Folder.tln", "Race.tln"}));
}

TEST_F(LayoutFileTest, AWriteThatFailsRemovesItsTemporary) {
  host.saveDialog = [&](KString& path) {
    path = KString((dir.Path() + "/Race.tln").c_str());
    return true;
  };
  TLayout layout(context);
  ASSERT_EQ(layout.MakeUntitled(), 0);
  ASSERT_EQ(layout.Save(TLayout::kSave), 0);
  const std::string before = Read("Race.tln");
  for (int i = 0; i < 20; ++i) layout.NewObject(TLayoutContext::kText);
  // A file size limit makes the write come up short, as a full disk would.
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // SIGXFSZ is ignored so that passing the 64-byte limit makes the write fail instead of ending
  // the process.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = limit;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int code = layout.Save(TLayout::kSave);
  // The limit and handler are put back right after the save, so the test's later writes are not
  // cut short.
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(code, 3005);
  EXPECT_EQ(Read("Race.tln"), before);
  EXPECT_EQ(Files(), std::vector<std::string>{"Race.tln"});
}

// A save killed half-way leaves its temporary beside the layout; the next
// save of that layout clears it, and nothing that only looks like one.
TEST_F(LayoutFileTest, TheNextSaveRemovesWhatAKilledSaveLeft) {
  host.saveDialog = [&](KString& path) {
    path = KString((dir.Path() + "/Race.tln").c_str());
    return true;
  };
  // Names that only resemble a leftover must all survive: another layout's name, no tvsave tag, or
  // five or one characters after the tag.
  const std::vector<std::string> kept = {"Other.tln.tvsave-k1l2m3", "Race.tln.Ab12Cd",
                                         "Race.tln.tvsave-Ab12C", "Race.tln.tvsave-x"};
  for (const std::string& name : kept) std::ofstream(dir.Path() + "/" + name) << "keep";
  // These two carry the layout's name, tvsave- and six characters, and the save removes them.
  std::ofstream(dir.Path() + "/Race.tln.tvsave-Ab12Cd") << std::string(4096, 'x');
  std::ofstream(dir.Path() + "/Race.tln.tvsave-000000") << "half";
  TLayout layout(context);
  ASSERT_EQ(layout.MakeUntitled(), 0);
  ASSERT_EQ(layout.Save(TLayout::kSave), 0);
  std::vector<std::string> expected = kept;
  expected.push_back("Race.tln");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Files(), expected);
  EXPECT_EQ(Read("Race.tln").size(), 36u);
}

TEST_F(LayoutFileTest, AFifoOrADeviceIsNoLayoutAndNothingWaitsForIt) {
  const CapturedLog log;
  // Opening a FIFO for reading blocks until a writer appears, so Load has to refuse it rather than
  // wait.
  ASSERT_EQ(mkfifo((dir.Path() + "/pipe.tln").c_str(), 0600), 0);
  TLayout layout(context);
  KFile fifo(dir.File("pipe.tln"));
  EXPECT_EQ(layout.Load(fifo, TLayout::kLoadContent), 3002);
  // The refused path is not taken.
  EXPECT_TRUE(layout.File().Path().IsEmpty());
  // A device is refused the same way.
  KFile terminal(KString("/dev/ptmx"));
  EXPECT_EQ(layout.Load(terminal, TLayout::kLoadContent), 3002);
  const std::string text = log.Text();
  EXPECT_NE(text.find("Layout \"" + dir.Path() + "/pipe.tln\" refused: not a regular file"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Layout \"/dev/ptmx\" refused"), std::string::npos) << text;
}

// A picture named in the layout file by whoever made it loads as before,
// from any folder, but only when it is a regular file.
TEST_F(LayoutFileTest, ABitmapNamingAFifoLoadsWithoutItsPicture) {
  const CapturedLog log;
  const std::string fifo = dir.Path() + "/pipe.tga";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TLayout source(context);
  auto* bitmap = static_cast<TBitmapObject*>(source.NewObject(TLayoutContext::kBitmap));
  bitmap->SetFile(KString(fifo));
  // The picture is refused at once, so there is no frame.
  EXPECT_EQ(bitmap->CurrentFrame(), nullptr);
  ASSERT_EQ(source.SaveTo(dir.File("pipe-picture.tln")), 0);

  TLayout layout(context);
  KFile file(dir.File("pipe-picture.tln"));
  // The layout itself loads; only the picture is left out, and its name is kept.
  ASSERT_EQ(layout.Load(file, TLayout::kLoadContent), 0);
  const auto* loaded = static_cast<const TBitmapObject*>(layout.NextObject(nullptr));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->File(), KString(fifo));
  EXPECT_EQ(loaded->CurrentFrame(), nullptr);
  EXPECT_NE(log.Text().find("Picture \"" + fifo + "\" refused: not a regular file"),
            std::string::npos)
      << log.Text();
}

TEST_F(LayoutFileTest, LoadTakesThePathOnlyOnSuccess) {
  TLayout layout(context);
  KFile missing(dir.File("missing.tln"));
  EXPECT_EQ(layout.Load(missing, TLayout::kLoadContent), 3002);
  EXPECT_TRUE(layout.File().Path().IsEmpty());

  // Three bytes, too few to make a layout.
  std::ofstream(dir.Path() + "/short.tln", std::ios::binary) << std::string("\x05\x00\x03", 3);
  KFile cut(dir.File("short.tln"));
  EXPECT_EQ(layout.Load(cut, TLayout::kLoadContent), 3004);
  EXPECT_TRUE(layout.File().Path().IsEmpty());
  // Without the content flag the file is only opened.
  EXPECT_EQ(layout.Load(cut, 0), 0);
  EXPECT_EQ(layout.File().Path(), cut.Path());
}

TEST_F(LayoutFileTest, AutoResizeFollowsTheModeOfTheLoad) {
  host.displaySize = [](KPoint& size) {
    size = KPoint{200, 200};
    return true;
  };
  TLayout source(context);
  TLayoutObject* object = source.NewObject(TLayoutContext::kBitmap);
  object->SetPosition(0, 0);
  object->SetSize(100, 100);
  {
    KMemoryStream bytes;
    // Stores the content bytes straight into a file, bypassing Save and its dialog.
    source.StoreContent(bytes);
    std::ofstream(dir.Path() + "/a.tln", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.Bytes().data()),
               static_cast<std::streamsize>(bytes.Bytes().size()));
  }
  KFile file(dir.File("a.tln"));
  // Loads the file with the given auto-resize mode and restoring flag, and reports the width of
  // the first object: 100 as stored, or 200 when fitted to the display.
  const auto loadedWidth = [&](int mode, bool restoring) {
    context.SetAutoResizeMode(mode);
    context.SetRestoring(restoring);
    TLayout layout(context);
    EXPECT_EQ(layout.Load(file, TLayout::kLoadContent), 0);
    return layout.NextObject(nullptr)->Size().x;
  };
  // Mode 0 never fits, mode 1 fits only while restoring, and mode 2 fits only when not restoring.
  EXPECT_EQ(loadedWidth(0, false), 100);
  EXPECT_EQ(loadedWidth(1, false), 100);
  EXPECT_EQ(loadedWidth(1, true), 200);
  EXPECT_EQ(loadedWidth(2, true), 100);
  EXPECT_EQ(loadedWidth(2, false), 200);
}

}  // namespace
