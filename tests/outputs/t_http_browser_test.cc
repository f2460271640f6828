// The page in a real browser: headless Chromium loads "/", and what it shows
// is read back from its screenshot and its DOM.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "tests/outputs/http_test_support.h"
#include "tests/support/temp_home.h"

// Declared here so that posix_spawn hands Chromium the test's own environment.
extern char** environ;

namespace {

// Returns the first of the fixed paths this process may execute, or an empty string when there is
// none, which SetUp turns into a skipped test.
std::string FindChromium() {
  for (const char* path :
       {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// Chromium as a child whose output goes to a file; killed if still running
// at the end.
class Browser {
 public:
  // Builds argv from fixed headless flags followed by the caller's arguments. The browser profile
  // lives under the temporary home. Standard output goes to outputFile and standard error to
  // stderr.txt in the home, and both files are truncated. If the spawn fails, pid_ is -1 and
  // Started reports false.
  Browser(const std::string& program, const TempHome& home, std::vector<std::string> arguments,
          const std::string& outputFile) {
    std::vector<std::string> all = {program,
                                    "--headless",
                                    "--no-sandbox",
                                    "--disable-gpu",
                                    "--no-first-run",
                                    "--disable-dev-shm-usage",
                                    "--user-data-dir=" + home.File("profile"),
                                    "--window-size=640,360"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, so `all` must stay alive until posix_spawn has
    // returned.
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, home.File("stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Its own process group, so the helpers it starts end with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid its group id, which is why the destructor can signal -pid_ to
    // reach every process in the group.
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  // Only a child that has not been reaped yet is killed, and it is then waited for so that no
  // zombie remains.
  ~Browser() {
    if (pid_ > 0 && !Ended()) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  // A non-blocking check. Once waitpid has reaped the child, ended_ latches true, because waiting
  // on the same pid again would not report it a second time. A browser that never started counts
  // as ended.
  bool Ended() {
    if (pid_ <= 0 || ended_) return true;
    ended_ = waitpid(pid_, &status_, WNOHANG) == pid_;
    return ended_;
  }
  // Holds the wait status, which is filled in only after Ended returned true or the destructor
  // reaped the child.
  int Status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, and the DOM
// test relies on that.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// rgb holds rows packed at three bytes per pixel with no padding, as ReadPng writes them.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    // For width 640, x=160 and y=180 give (180*640+160)*3 = 346080. The three bytes there are
    // returned as 0xRRGGBB.
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return (uint32_t{rgb[at]} << 16) | (uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
  }
};

// The libpng simplified API converts whatever the file holds into 8-bit RGB, because the format is
// set between begin and finish. PNG_IMAGE_SIZE is taken after that, so the buffer fits three bytes
// per pixel, and a row stride of 0 means packed rows. Returns false when the file cannot be read
// or decoded.
bool ReadPng(const std::string& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

// Each channel may differ by up to 40. For example, 0xD02818 against 0xE02020 differs by 16, 8 and
// 8, so it is near. Red against green differs by 192 in the top byte, so it is not.
bool Near(uint32_t colour, uint32_t want) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((colour >> shift) & 0xFF);
    const int b = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(a - b) > 40) return false;
  }
  return true;
}

class HttpBrowser : public testing::Test {
 protected:
  // The surface is painted before the output serves anything, so the first picture the page
  // receives is already the split board.
  HttpBrowser() : surface(64, 32), output(surface, host) {
    // Left half red, right half green: the board, as the page must show it.
    std::vector<uint32_t> pixels(64 * 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x)
        pixels[static_cast<size_t>(y * 64 + x)] = x < 32 ? 0xE02020u : 0x20C040u;
    surface.CopyBlock(KRect::FromSize(0, 0, 64, 32), pixels.data());
  }
  void SetUp() override {
    chromium = FindChromium();
    if (chromium.empty())
      GTEST_SKIP() << "no Chromium installed (tools/install-deps.sh installs it)";
    THttpSettings settings;
    std::string error;
    ASSERT_TRUE(output.Start(settings, error)) << error;
    // The URL uses the port the started server reports, so the browser reaches this test's own
    // server.
    url = "http://127.0.0.1:" + std::to_string(output.Server().Port()) + "/";
  }
  // Runs Chromium to its end while the server answers it; `during` runs at
  // every pass.
  bool Run(std::vector<std::string> arguments, const std::string& outputFile,
           const std::function<void()>& during = {}) {
    // The browser is destroyed on return, which kills it if it is still running when the 60000 ms
    // wait is over.
    Browser browser(chromium, home, std::move(arguments), outputFile);
    if (!browser.Started()) return false;
    const bool ended = PumpUntil(
        output, {},
        [&] {
          if (during) during();
          return browser.Ended();
        },
        60000);
    // Success needs a normal exit with code 0. A browser that was killed, or still running when
    // the wait ended, counts as a failure.
    return ended && WIFEXITED(browser.Status()) && WEXITSTATUS(browser.Status()) == 0;
  }

  KMemorySurface surface;
  FakeHost host;
  THttpOutput output;
  TempHome home;
  std::string chromium;
  std::string url;
};

TEST_F(HttpBrowser, ThePageShowsTheBoardScaledToFit) {
  const std::string shot = home.File("board.png");
  // A failed run is not fatal by itself. The checks go on whenever a screenshot was written, and
  // the test skips, quoting the first 400 characters of stderr, only when there is no screenshot.
  if (!Run({"--timeout=3000", "--screenshot=" + shot, url + "?nostatus"}, home.File("out.txt"))) {
    const std::string errors = ReadAll(home.File("stderr.txt"));
    if (!std::ifstream(shot))
      GTEST_SKIP() << "Chromium cannot start here: " << errors.substr(0, 400);
  }
  Picture picture;
  ASSERT_TRUE(ReadPng(shot, picture));
  // When the environment names a file, the screenshot is copied there so that a person can look at
  // it.
  if (const char* keep = std::getenv("TELVANE_BROWSER_SHOT")) {
    std::ifstream in(shot, std::ios::binary);
    std::ofstream(keep, std::ios::binary) << in.rdbuf();
  }
  // These values match --window-size, which the Browser constructor passes to Chromium.
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 360);
  // 64 × 32 fits 640 × 360 as 640 × 320 between two black bars of 20 rows.
  EXPECT_TRUE(Near(picture.At(160, 180), 0xE02020u)) << std::hex << picture.At(160, 180);
  EXPECT_TRUE(Near(picture.At(480, 180), 0x20C040u)) << std::hex << picture.At(480, 180);
  EXPECT_TRUE(Near(picture.At(320, 5), 0x000000u)) << std::hex << picture.At(320, 5);
  EXPECT_TRUE(Near(picture.At(320, 354), 0x000000u)) << std::hex << picture.At(320, 354);
}

TEST_F(HttpBrowser, TheStatusPanelFollowsThePackets) {
  // Without a picture the page never finishes loading, so Chromium writes
  // its DOM at --timeout, after the events came in.
  surface.Resize(0, 0);
  // These are the starting values. The test expects the layout to show as Start in the DOM.
  host.layout = "Start";
  host.SetValues("4", "11.20");
  bool sent = false;
  const std::string dom = home.File("dom.html");
  // --dump-dom prints the DOM to standard output, which Browser redirects into the dom file.
  const bool ran = Run({"--timeout=4000", "--dump-dom", url}, dom, [&] {
    // Once the page listens, a packet arrives.
    if (sent || output.Server().EventStreams() == 0) return;
    // ageMs 0 matches the "last packet 0 s ago" the test expects. The `sent` flag makes sure only
    // one packet is sent.
    host.ageMs = 0;
    host.SetValues("4", "11.35");
    output.State().Packet(KString("Timer"), host.definition);
    sent = true;
  });
  const std::string text = ReadAll(dom);
  // The test skips only when Chromium both failed and wrote no DOM at all. A DOM written before a
  // non-zero exit is still checked.
  if (!ran && text.empty())
    GTEST_SKIP() << "Chromium cannot start here: "
                 << ReadAll(home.File("stderr.txt")).substr(0, 400);
  EXPECT_TRUE(sent);
  EXPECT_NE(text.find("Layout: Start"), std::string::npos) << text;
  EXPECT_NE(text.find("Timer: Running, last packet 0 s ago"), std::string::npos) << text;
}

}  // namespace
