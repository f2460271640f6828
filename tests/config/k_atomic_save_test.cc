// Saving the profile and a language file: through symlinks to their
// targets, with their permissions, never through a planted temporary.
#include "config/k_atomic_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/k_x.h"
#include "config/k_default_settings.h"
#include "config/k_language_files.h"
#include "config/k_profile.h"
#include "config/k_registry.h"
#include "settings_test_util.h"

namespace {

namespace fs = std::filesystem;

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file as raw bytes.
std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the permission, set-id and sticky bits, dropping the file type.
unsigned ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Names in `directory` that carry the temporary mark.
std::vector<std::string> Temporaries(const std::string& directory) {
  // Sorted so a test can compare against a fixed list.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.find(KAtomicSave::kTemporaryMark) != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A saved profile's text without its UTF-8 mark.
std::string Text(const std::string& bytes) {
  // Text without the mark becomes empty, so a profile saved without it fails the prefix checks.
  return bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : std::string();
}

TEST(KAtomicSave, ASymlinkedProfileIsWrittenThroughToItsTargetWithItsMode) {
  TempHome home;
  fs::create_directories(home.File("real"));
  const std::string target = home.File("real/mine.cfg");
  Put(target, "old");
  chmod(target.c_str(), 0600);
  const std::string link = home.File("telvane.cfg");
  // The link's target is relative, so it resolves against the link's own directory.
  fs::create_symlink("real/mine.cfg", link);

  KRegistry root(KDefaultSettings::Table());
  // Saving through the link must replace the target's contents, leave the link a link, keep mode
  // 0600 and leave no temporary in either directory.
  KProfile(KString(link)).Save(root);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Text(Get(target)).rfind("Registry Version: 1.00", 0), 0u);
  EXPECT_EQ(ModeOf(target), 0600u);
  EXPECT_TRUE(Temporaries(home.File("real")).empty());
  EXPECT_TRUE(Temporaries(home.Path()).empty());
}

TEST(KAtomicSave, AStaleOrPlantedTemporaryIsRemovedNotFollowed) {
  TempHome home;
  const std::string profile = home.File("telvane.cfg");
  const std::string victim = home.File("victim");
  Put(victim, "keep me");
  // A symlink planted at the temporary name points at a file that must not be written.
  fs::create_symlink(victim, profile + ".new");
  KRegistry root(KDefaultSettings::Table());
  KProfile(KString(profile)).Save(root);
  // The planted link was removed rather than written through, and the profile came out a regular
  // file.
  EXPECT_EQ(Get(victim), "keep me");
  EXPECT_EQ(Text(Get(profile)).rfind("Registry Version: 1.00", 0), 0u);
  EXPECT_FALSE(fs::exists(profile + ".new"));
  EXPECT_FALSE(fs::is_symlink(profile));
  // A leftover regular temporary from a crash goes the same way.
  Put(profile + ".new", "half a save");
  KProfile(KString(profile)).Save(root);
  EXPECT_FALSE(fs::exists(profile + ".new"));
}

TEST(KAtomicSave, AFailedWriteLeavesTheTargetAndNoTemporary) {
  TempHome home;
  const std::string path = home.File("x.cfg");
  Put(path, "old text");
  {
    KAtomicSave save{KString(path)};
    save.Begin().WriteText(KString(u"new text"));
    // Abandon drops the temporary and leaves the old text in place.
    save.Abandon();
  }
  EXPECT_EQ(Get(path), "old text");
  EXPECT_TRUE(Temporaries(home.Path()).empty());
  {
    // Destroyed without a commit: the same.
    KAtomicSave save{KString(path)};
    save.Begin().WriteText(KString(u"new text"));
  }
  EXPECT_EQ(Get(path), "old text");
  EXPECT_TRUE(Temporaries(home.Path()).empty());
  // A directory that does not exist cannot take the temporary: a KX.
  KAtomicSave nowhere{KString(home.File("no/such/dir/x.cfg"))};
  EXPECT_THROW(nowhere.Begin(), KX);
}

TEST(KAtomicSave, LanguageWriteBackKeepsLinkAndMode) {
  TempHome home;
  fs::create_directories(home.File("shared"));
  const std::string target = home.File("shared/de.lng");
  Put(target, "Deutsch,de\r\nRegistry Version: 1.00\r\nStrings\\:,1=\r\n");
  chmod(target.c_str(), 0640);
  // de.lng in home is an absolute link to the shared copy, which has mode 0640.
  fs::create_symlink(target, home.File("de.lng"));
  KRegistry root(KDefaultSettings::Table());
  // Chooses language de before the files are discovered and loaded.
  root.Apply(u"Language\\Choice:String=de");
  KLanguageFiles files{KString(home.Path())};
  ASSERT_TRUE(files.DiscoverAndLoad(root));
  ASSERT_TRUE(files.WriteBack(root));
  EXPECT_TRUE(fs::is_symlink(home.File("de.lng")));
  // The write went to the shared target, kept its header lines, its mode and the link.
  EXPECT_EQ(Get(target).rfind("Deutsch,de\r\nRegistry Version: 1.00", 0), 0u);
  EXPECT_EQ(ModeOf(target), 0640u);
  EXPECT_TRUE(Temporaries(home.File("shared")).empty());
}

// What a save killed half-way leaves is exactly our temporary name, a
// regular file nobody holds; everything merely like it stays.
TEST(KAtomicSave, LeftoversOfKilledSavesGoAndLookalikesStay) {
  TempHome home;
  const std::string profile = home.File("telvane.cfg");
  // Leftovers of this profile: its name, the mark, then six letters or digits.
  Put(profile + ".tvsave-a1B2c3", "half a save");
  Put(profile + ".tvsave-Zz9900", "another one");
  // A leftover of a different file in the same directory.
  Put(home.File("other.cfg.tvsave-q1w2e3"), "half a save of another file");
  const std::vector<std::string> lookalikes = {
      "telvane.cfg.tvsave-abc12",    // five letters
      "telvane.cfg.tvsave-abc1234",  // seven
      "telvane.cfg.tvsave-ab-123",   // not mkstemp's letters
      "telvane.cfg.tvsave_abc123",   // another mark
      "telvane.cfg.abc123",          // another program's mkstemp
  };
  for (const std::string& name : lookalikes) Put(home.File(name), "keep");
  Put(home.File("victim"), "keep me");
  // A symlink and a directory bearing a leftover's name are not regular files, so they stay.
  fs::create_symlink(home.File("victim"), profile + ".tvsave-link00");
  fs::create_directory(profile + ".tvsave-dir000");
  // A temporary a running save holds is no leftover.
  Put(profile + ".tvsave-busy00", "being written");
  const int busy = open((profile + ".tvsave-busy00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  // An exclusive flock stands for a save still writing this temporary.
  ASSERT_EQ(flock(busy, LOCK_EX), 0);

  KRegistry root(KDefaultSettings::Table());
  KProfile(KString(profile)).Save(root);
  // Saving the profile clears only its own two unlocked leftovers.
  EXPECT_EQ(Text(Get(profile)).rfind("Registry Version: 1.00", 0), 0u);
  EXPECT_FALSE(fs::exists(profile + ".tvsave-a1B2c3"));
  EXPECT_FALSE(fs::exists(profile + ".tvsave-Zz9900"));
  // Another file's leftover waits for that file's save, or the start-up cleaning.
  EXPECT_TRUE(fs::exists(home.File("other.cfg.tvsave-q1w2e3")));
  for (const std::string& name : lookalikes) EXPECT_TRUE(fs::exists(home.File(name))) << name;
  EXPECT_TRUE(fs::is_symlink(profile + ".tvsave-link00"));
  EXPECT_EQ(Get(home.File("victim")), "keep me");
  EXPECT_TRUE(fs::is_directory(profile + ".tvsave-dir000"));
  EXPECT_TRUE(fs::exists(profile + ".tvsave-busy00"));

  // Cleaning the whole directory removes one file, the other file's leftover, while the locked one
  // survives.
  EXPECT_EQ(KAtomicSave::RemoveLeftoversIn(home.Path()), 1);
  EXPECT_FALSE(fs::exists(home.File("other.cfg.tvsave-q1w2e3")));
  EXPECT_TRUE(fs::exists(profile + ".tvsave-busy00"));
  // Closing the descriptor releases the lock, so the next cleaning takes the busy file.
  close(busy);
  EXPECT_EQ(KAtomicSave::RemoveLeftoversIn(home.Path()), 1);
  for (const std::string& name : lookalikes) EXPECT_TRUE(fs::exists(home.File(name))) << name;
  // Temporaries lists only names holding the mark, so the underscore and unmarked lookalikes,
  // though kept, do not appear here.
  EXPECT_EQ(Temporaries(home.Path()),
            (std::vector<std::string>{"telvane.cfg.tvsave-ab-123", "telvane.cfg.tvsave-abc12",
                                      "telvane.cfg.tvsave-abc1234", "telvane.cfg.tvsave-dir000",
                                      "telvane.cfg.tvsave-link00"}));
  // A directory that does not exist gives 0 rather than an exception.
  EXPECT_EQ(KAtomicSave::RemoveLeftoversIn(home.File("missing")), 0);
}

}  // namespace
