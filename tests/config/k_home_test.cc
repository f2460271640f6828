#include "config/k_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/base/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned Mode(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// An installed tree: <root>/usr/bin/telvane and what the package ships in
// <root>/usr/share/telvane.
struct Installed {
  Installed() {
    Write(Bin() + "/telvane", "program");
    Write(Shared() + "/fonts/telvane-16.fnt", "font 16");
    Write(Shared() + "/fonts/telvane-40.fnt", "font 40");
    Write(Shared() + "/fonts/README", "not a font");
    Write(Shared() + "/scripts/Console.rss", "script");
    Write(Shared() + "/scripts/more/Other.rss", "nested script");
    Write(Shared() + "/demo/telvane.cfg", "demo profile");
    Write(Shared() + "/demo/Start.tln", "layout");
  }
  std::string Bin() const { return root.Path() + "/usr/bin"; }
  std::string Program() const { return Bin() + "/telvane"; }
  std::string Shared() const { return root.Path() + "/usr/share/telvane"; }
  std::string Home() const { return root.Path() + "/data/telvane"; }
  TempDir root;
};

}  // namespace

TEST(KHome, RulesInOrder) {
  Installed tree;
  const std::string data = tree.root.Path() + "/data";
  KHome::Environment environment{"/env/home//", data.c_str(), "/home/someone"};

  KHome::Place place = KHome::Resolve("/srv/show/", environment, tree.Program());
  EXPECT_EQ(place.path, "/srv/show");
  EXPECT_EQ(place.rule, KHome::Rule::kOption);

  place = KHome::Resolve("", environment, tree.Program());
  EXPECT_EQ(place.path, "/env/home");
  EXPECT_EQ(place.rule, KHome::Rule::kEnvironment);

  // An installed program's folder is nobody's home...
  environment.telvaneHome = "";
  place = KHome::Resolve("", environment, tree.Program());
  EXPECT_EQ(place.path, data + "/telvane");
  EXPECT_EQ(place.rule, KHome::Rule::kUserData);

  // ...unless it holds a portable marker or a profile (a copied folder).
  Write(tree.Bin() + "/portable", "");
  place = KHome::Resolve("", environment, tree.Program());
  EXPECT_EQ(place.path, tree.Bin());
  EXPECT_EQ(place.rule, KHome::Rule::kBesideProgram);
  fs::remove(tree.Bin() + "/portable");
  Write(tree.Bin() + "/telvane.cfg", "");
  EXPECT_EQ(KHome::Resolve("", environment, tree.Program()).rule, KHome::Rule::kBesideProgram);
  // The switch and the variable still win over a profile beside the program.
  EXPECT_EQ(KHome::Resolve("/srv/x", environment, tree.Program()).path, "/srv/x");
  environment.telvaneHome = "/env/home";
  EXPECT_EQ(KHome::Resolve("", environment, tree.Program()).path, "/env/home");
}

TEST(KHome, UserDataFolderFollowsTheBaseDirectoryRules) {
  Installed tree;
  KHome::Environment environment{nullptr, nullptr, "/home/someone/"};
  EXPECT_EQ(KHome::Resolve("", environment, tree.Program()).path,
            "/home/someone/.local/share/telvane");
  // A relative XDG_DATA_HOME is invalid and ignored; an empty one is unset.
  environment.xdgDataHome = "relative/data";
  EXPECT_EQ(KHome::Resolve("", environment, tree.Program()).path,
            "/home/someone/.local/share/telvane");
  environment.xdgDataHome = "";
  EXPECT_EQ(KHome::Resolve("", environment, tree.Program()).path,
            "/home/someone/.local/share/telvane");
  environment.xdgDataHome = "/var/lib/board/";
  EXPECT_EQ(KHome::Resolve("", environment, tree.Program()).path, "/var/lib/board/telvane");
}

TEST(KHome, RelativeNamesAreMadeAbsolute) {
  TempDir scratch;
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(scratch.Path().c_str()), 0);
  const KHome::Environment environment{"env-home", nullptr, "/home/someone"};
  const std::string fromOption = KHome::Resolve("show", environment, "/x/telvane").path;
  const std::string fromEnvironment = KHome::Resolve("", environment, "/x/telvane").path;
  // A program named without a folder lives in the working folder.
  Write(scratch.Path() + "/portable", "");
  const std::string besideProgram =
      KHome::Resolve("", KHome::Environment{nullptr, nullptr, "/h"}, "telvane").path;
  EXPECT_EQ(chdir(saved), 0);
  EXPECT_EQ(fromOption, scratch.Path() + "/show");
  EXPECT_EQ(fromEnvironment, scratch.Path() + "/env-home");
  EXPECT_EQ(besideProgram, scratch.Path());
}

TEST(KHome, SharedFilesAreFoundBesideTheProgramsBinFolder) {
  Installed tree;
  EXPECT_EQ(KHome::SharedFolder(tree.Program()), tree.Shared());
  EXPECT_EQ(KHome::ShippedFonts(tree.Program()), tree.Shared() + "/fonts");
  // A moved tree finds its own files, not those of where it came from.
  TempDir moved;
  fs::copy(tree.root.Path() + "/usr", moved.Path() + "/opt", fs::copy_options::recursive);
  EXPECT_EQ(KHome::SharedFolder(moved.Path() + "/opt/bin/telvane"), moved.Path() + "/opt/share/telvane");
  // A copied folder has no share/; its fonts sit beside the program.
  TempDir copied;
  Write(copied.Path() + "/telvane/telvane", "program");
  EXPECT_EQ(KHome::SharedFolder(copied.Path() + "/telvane/telvane"), "");
  EXPECT_EQ(KHome::ShippedFonts(copied.Path() + "/telvane/telvane"), "");
  Write(copied.Path() + "/telvane/fonts/telvane-16.fnt", "font");
  EXPECT_EQ(KHome::ShippedFonts(copied.Path() + "/telvane/telvane"),
            copied.Path() + "/telvane/fonts");
}

TEST(KHome, SeedingMakesAPrivateHomeAndNeverReplacesAUsersFile) {
  Installed tree;
  const KHome::Seeded first = KHome::Seed(tree.Home(), tree.Shared(), "6.32");
  EXPECT_TRUE(first.error.empty()) << first.error;
  EXPECT_TRUE(first.created);
  EXPECT_EQ(first.copied, 6);
  // Made private, its missing parent too.
  EXPECT_EQ(Mode(tree.Home()), 0700u);
  EXPECT_EQ(Mode(tree.root.Path() + "/data"), 0700u);
  // Fonts and scripts where the program looks for them, the demo apart.
  EXPECT_EQ(Read(tree.Home() + "/telvane-16.fnt"), "font 16");
  EXPECT_EQ(Read(tree.Home() + "/telvane-40.fnt"), "font 40");
  EXPECT_FALSE(fs::exists(tree.Home() + "/README"));
  EXPECT_EQ(Read(tree.Home() + "/Console.rss"), "script");
  EXPECT_EQ(Read(tree.Home() + "/more/Other.rss"), "nested script");
  EXPECT_EQ(Read(tree.Home() + "/demo/telvane.cfg"), "demo profile");
  EXPECT_EQ(Read(tree.Home() + "/demo/Start.tln"), "layout");
  EXPECT_FALSE(fs::exists(tree.Home() + "/telvane.cfg")) << "the home's own profile is the program's";

  // The user changes one file and removes another; the same version does
  // not seed again.
  Write(tree.Home() + "/Console.rss", "mine");
  fs::remove(tree.Home() + "/demo/Start.tln");
  const KHome::Seeded again = KHome::Seed(tree.Home(), tree.Shared(), "6.32");
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.copied, 0);
  EXPECT_FALSE(fs::exists(tree.Home() + "/demo/Start.tln"));

  // A new version brings what is missing and still leaves the user's file,
  // and a folder of the user's where a file would go, alone.
  Write(tree.Shared() + "/scripts/New.rss", "new script");
  fs::remove(tree.Home() + "/telvane-40.fnt");
  fs::create_directories(tree.Home() + "/telvane-40.fnt");
  const KHome::Seeded upgrade = KHome::Seed(tree.Home(), tree.Shared(), "6.33");
  EXPECT_EQ(upgrade.copied, 2);
  EXPECT_EQ(Read(tree.Home() + "/Console.rss"), "mine");
  EXPECT_EQ(Read(tree.Home() + "/New.rss"), "new script");
  EXPECT_EQ(Read(tree.Home() + "/demo/Start.tln"), "layout");
  EXPECT_TRUE(fs::is_directory(tree.Home() + "/telvane-40.fnt"));
}

TEST(KHome, SeedingLeavesAnExistingHomesModeAndCopesWithNothingShipped) {
  Installed tree;
  fs::create_directories(tree.Home());
  chmod(tree.Home().c_str(), 0750);
  const KHome::Seeded seeded = KHome::Seed(tree.Home(), "", "6.32");
  EXPECT_FALSE(seeded.created);
  EXPECT_EQ(seeded.copied, 0);
  EXPECT_EQ(Mode(tree.Home()), 0750u);

  // A home that cannot be made says why.
  Write(tree.root.Path() + "/file", "");
  const KHome::Seeded failed = KHome::Seed(tree.root.Path() + "/file/home", tree.Shared(), "6.32");
  EXPECT_FALSE(failed.created);
  EXPECT_NE(failed.error.find("/file"), std::string::npos) << failed.error;
}
