// telvane-cli layout, run in-process: dump and build are each other's inverse.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "layout/t_layout.h"
#include "layout/t_text_object.h"
#include "tests/base/temp_dir.h"
#include "tests/layout/layout_fixture.h"
#include "tools/telvane-cli/command_registry.h"

namespace {

using nlohmann::json;

// Fixture that runs the command-line entry point in the test's own process and keeps every file it
// touches inside a temporary directory of its own.
class LayoutCliTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // Every path is built as dir.Path() + "/" + name, so an empty directory would turn Path("x")
    // into "/x" and send every file to the root instead.
    ASSERT_FALSE(dir.Path().empty());
  }
  // Puts "telvane-cli" in front as argv[0] and swaps the buffers of std::cout and std::cerr for
  // string streams while RunCli runs. It then restores both and returns the exit status. Standard
  // output goes to *out only when a pointer is given; standard error always lands in lastError so
  // failed assertions can print it.
  int Run(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), "telvane-cli");
    std::vector<const char*> argv;
    // The c_str() pointers stay valid because args is not changed after this loop and lives until
    // Run returns.
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::ostringstream captured;
    std::ostringstream errors;
    std::streambuf* savedOut = std::cout.rdbuf(captured.rdbuf());
    std::streambuf* savedErr = std::cerr.rdbuf(errors.rdbuf());
    const int status = RunCli(static_cast<int>(argv.size()), argv.data());
    // Both streams are restored before anything is read, so later test output reaches the real
    // console again.
    std::cout.rdbuf(savedOut);
    std::cerr.rdbuf(savedErr);
    if (out) *out = captured.str();
    lastError = errors.str();
    return status;
  }
  std::string Path(const std::string& name) const { return dir.Path() + "/" + name; }
  // Reads the whole file as raw bytes in binary mode, so two layouts can be compared byte for
  // byte.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Opening the stream without append mode replaces any earlier file of that name, so a loop can
  // reuse one name for each case.
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  TempDir dir;
  // Standard error of the most recent Run, kept for the failure messages and for the error-code
  // checks.
  std::string lastError;
};

// Every kind, every member away from its default, colours of each form.
const char kEveryKind[] = R"({
  "counter": 12, "reserved": -3, "background": 2147483648, "sourceMode": 1,
  "sourceMask": 4294967295,
  "objects": [
    {"class": "TTextObject", "id": 4, "flags": 11, "x": -5, "y": 7, "width": 300, "height": 61,
     "field": "Name", "sourceMode": 1, "sourceMask": 6, "trigger": "S+C+F3",
     "triggerTime": 4000,
     "font": {"name": "Liberation Serif", "size": 61, "width": 90, "shrinkToFit": true,
              "shrinkLimit": 20, "face": 10, "border": "#ff0000", "shadow": 0,
              "background": 4278190080},
     "justification": 2, "lines": 3, "lineSpacing": -2, "text": "Lane %s: ä€😀",
     "value": "Ada"},
    {"class": "TBitmapObject", "id": 9, "flags": 25, "x": 0, "y": 0, "width": 64, "height": 48,
     "field": "Flag", "file": "x.tga", "pattern": "flags/%s.gif", "value": "GER",
     "blackTransparent": false, "directory": "/srv/flags", "speed": -200},
    {"class": "TVideoDisplayObject", "id": 11, "rotation": 2, "blackTransparent": true}
  ]
})";

// Builds a layout from JSON, dumps it with --pretty and checks the values. It then builds the dump
// again, which must give the same bytes, and finally loads the built file through TLayout itself.
TEST_F(LayoutCliTest, DumpAndBuildRoundTripEveryKind) {
  Write("every.json", kEveryKind);
  ASSERT_EQ(Run({"layout", "build", Path("every.json"), "--out", Path("every.tln")}), 0)
      << lastError;
  std::string dumped;
  ASSERT_EQ(Run({"layout", "dump", "--pretty", Path("every.tln")}, &dumped), 0) << lastError;
  // More than 50 newlines shows that --pretty spreads the document over many lines; without it the
  // dump is a single line, as checked below.
  EXPECT_GT(std::count(dumped.begin(), dumped.end(), '\n'), 50);
  const json document = json::parse(dumped);
  // The input has no "version" member, so this value is supplied by the tool.
  EXPECT_EQ(document["version"], "3.5");
  EXPECT_EQ(document["counter"], 12);
  // Custom black is written as a colour; a word that is no colour stays a number.
  EXPECT_EQ(document["background"], "#000000");
  ASSERT_EQ(document["objects"].size(), 3u);
  EXPECT_EQ(document["objects"][0]["font"]["border"], "#ff0000");
  EXPECT_EQ(document["objects"][0]["font"]["background"], 4278190080u);
  EXPECT_EQ(document["objects"][0]["text"], "Lane %s: ä€😀");
  // The video display object was given no field in the input; the dump still names one, so the
  // name comes from the kind of object.
  EXPECT_EQ(document["objects"][2]["field"], "Video Display Data");

  Write("again.json", dumped);
  ASSERT_EQ(Run({"layout", "build", Path("again.json"), "--out", Path("again.tln")}), 0)
      << lastError;
  // Identical bytes show that nothing build writes is lost by dump.
  EXPECT_EQ(Read("again.tln"), Read("every.tln"));

  // The program reads what the tool wrote.
  TLayout layout(context);
  KFile file(KString(Path("every.tln").c_str()));
  ASSERT_EQ(layout.Load(file, TLayout::kLoadContent), 0);
  ASSERT_EQ(layout.ObjectCount(), 3);
  // NextObject(nullptr) yields the first object, which is the text object because the input order
  // is kept.
  auto* text = static_cast<TTextObject*>(layout.NextObject(nullptr));
  EXPECT_EQ(text->Lines(), 3);
  EXPECT_EQ(text->Font().Font(), KString(u"Liberation Serif"));
}

// The other direction: a file written by TLayout::SaveTo must come back byte for byte after a
// plain dump and a build.
TEST_F(LayoutCliTest, ALayoutSavedByTheProgramSurvivesDumpAndBuild) {
  TLayout layout(context);
  // Each object is moved off its defaults: a trigger, a stretch mode, and a selected source on the
  // layout.
  layout.NewObject(TLayoutContext::kText)->SetTrigger(KString(u"Go"));
  layout.NewObject(TLayoutContext::kBitmap)->SetStretch(1);
  layout.NewObject(TLayoutContext::kVideoDisplay);
  layout.SetSourceSelected(4, true);
  ASSERT_EQ(layout.SaveTo(KString(Path("saved.tln").c_str())), 0);
  std::string dumped;
  ASSERT_EQ(Run({"layout", "dump", Path("saved.tln")}, &dumped), 0);
  // Without --pretty the only newline is the final character, so the whole document is one line.
  EXPECT_EQ(dumped.find('\n'), dumped.size() - 1);  // one JSON line
  Write("saved.json", dumped);
  ASSERT_EQ(Run({"layout", "build", Path("saved.json"), "--out", Path("rebuilt.tln")}), 0)
      << lastError;
  EXPECT_EQ(Read("rebuilt.tln"), Read("saved.tln"));
}

// An object given only its class must come out exactly like a fresh copy of the prototype.
TEST_F(LayoutCliTest, MissingMembersTakeTheDefaultsOfNewObjects) {
  Write("short.json", R"({"objects": [{"class": "TTextObject"}]})");
  ASSERT_EQ(Run({"layout", "build", Path("short.json"), "--out", Path("short.tln")}), 0);
  TLayout expected(context);
  // SetId(0) resets the object's own id after AddObject, so only the layout's counter, which
  // AddObject advanced, still differs.
  expected.AddObject(*context.Prototype(TLayoutContext::kText))->SetId(0);
  ASSERT_EQ(expected.SaveTo(KString(Path("expected.tln").c_str())), 0);
  // Only the counter differs: the model handed out id 1.
  std::string built = Read("short.tln");
  std::string model = Read("expected.tln");
  // The sizes are compared first so the one-byte patch below cannot hide a length difference.
  ASSERT_EQ(built.size(), model.size());
  // Patching this single byte in the model removes the counter difference; everything else must
  // match as written.
  model[4] = 0;
  EXPECT_EQ(built, model);
}

// A layout read from a FIFO, or naming one as its picture, would hold the
// tool in a read for good.
TEST_F(LayoutCliTest, FifosAreRefusedAndNothingWaitsForThem) {
  ASSERT_EQ(mkfifo(Path("pipe.tln").c_str(), 0600), 0);
  // The tool returns 1 and reports code "3002" instead of blocking on the open pipe.
  EXPECT_EQ(Run({"layout", "dump", Path("pipe.tln")}), 1);
  EXPECT_NE(lastError.find("3002"), std::string::npos) << lastError;
  EXPECT_EQ(Run({"render", Path("pipe.tln"), "--out", Path("x.png"), "--home", dir.Path()}), 1);
  // Build also refuses to take its JSON input from a pipe.
  EXPECT_EQ(Run({"layout", "build", Path("pipe.tln"), "--out", Path("x.tln")}), 1);

  ASSERT_EQ(mkfifo(Path("pipe.tga").c_str(), 0600), 0);
  // A bitmap whose file is the pipe. Build only stores the name and dump only repeats it, so both
  // succeed.
  Write("picture.json", R"({"objects": [{"class": "TBitmapObject", "x": 0, "y": 0, "width": 20,
    "height": 20, "flags": 0, "file": ")" +
                            Path("pipe.tga") + R"("}]})");
  ASSERT_EQ(Run({"layout", "build", Path("picture.json"), "--out", Path("picture.tln")}), 0)
      << lastError;
  std::string out;
  ASSERT_EQ(Run({"layout", "dump", Path("picture.tln")}, &out), 0) << lastError;
  EXPECT_NE(out.find(Path("pipe.tga")), std::string::npos);
  // Rendering must still finish and write the PNG rather than wait on the pipe named as the
  // picture.
  EXPECT_EQ(Run({"render", Path("picture.tln"), "--out", Path("picture.png"), "--size", "40x30",
                 "--home", dir.Path()}),
            0)
      << lastError;
  EXPECT_TRUE(std::ifstream(Path("picture.png")).good());
}

TEST_F(LayoutCliTest, BadInputIsReportedNotWritten) {
  // Each case pairs an input with a fragment of the expected message. Unknown members such as the
  // misspelt "widht" are rejected rather than ignored, and the failing case must still be found in
  // the message.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "parse"},
      {R"([1, 2])", "expected an object"},
      {R"({"objects": [{"class": "TShape"}]})", "objects[0].class"},
      {R"({"objects": [{"class": "TTextObject", "widht": 3}]})", "objects[0].widht"},
      {R"({"objects": [{"class": "TTextObject", "x": 4294967296}]})", "objects[0].x"},
      {R"({"background": "#12345"})", "layout.background"},
      {R"({"sourceMask": -1})", "layout.sourceMask"},
      {R"({"objects": [{"class": "TTextObject", "font": {"size": "big"}}]})", "font.size"},
      {R"({"objects": {}})", "layout.objects"},
  };
  // Every case must exit with 1 and name the offending member or stage in its error.
  for (const auto& [text, message] : cases) {
    Write("bad.json", text);
    EXPECT_EQ(Run({"layout", "build", Path("bad.json"), "--out", Path("bad.tln")}), 1) << text;
    EXPECT_NE(lastError.find(message), std::string::npos) << text << " -> " << lastError;
  }
  // The output file must not exist after any case, so a failed build writes nothing at all.
  EXPECT_FALSE(std::ifstream(Path("bad.tln")).good());

  // A file too short to be a layout; dump fails with the different code "3004".
  Write("damaged.tln", std::string("\x05\x00\x03\x00\x01", 5));
  EXPECT_EQ(Run({"layout", "dump", Path("damaged.tln")}), 1);
  EXPECT_NE(lastError.find("3004"), std::string::npos);
  // A missing file reports the same code as the pipe above.
  EXPECT_EQ(Run({"layout", "dump", Path("missing.tln")}), 1);
  EXPECT_NE(lastError.find("3002"), std::string::npos);
}

}  // namespace
