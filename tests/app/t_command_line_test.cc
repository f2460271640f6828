/*
 * Tests command-line handling and the choice of the program's home. TCommandLine answers switch
 * and option queries over a list of arguments, and its Check sorts a whole command line into run,
 * help, version or a refused argument with a message. THome turns a command line, an environment
 * and the executable's path into the home directory, and Settle makes and seeds only the default
 * home. Each test builds its command lines through small helpers rather than from a real process.
 */
#include "app/t_command_line.h"

#include <gtest/gtest.h>
#include <filesystem>

#include "app/t_home.h"
#include "test_home.h"

namespace {

// Builds a TCommandLine from literal arguments. The first of them sits at index 0, where the
// program path goes, so HasSwitch never looks at it.
TCommandLine Line(std::initializer_list<const char*> arguments) {
  std::vector<KString> list;
  for (const char* argument : arguments) list.emplace_back(argument);
  return TCommandLine(std::move(list));
}

}  // namespace

TEST(TCommandLine, HasSwitchMatchesPrefixIgnoringCaseFromIndexOne) {
  const TCommandLine line = Line({"-noserialport", "file.tln", "-NoSerialPortNow", "-x"});
  const KString* found = line.HasSwitch(KString("-noserialport"));
  ASSERT_NE(found, nullptr);
  // The program path (index 0) is never a switch.
  EXPECT_EQ(found->ToUtf8(), "-NoSerialPortNow");
  // Once case is ignored, "-NOSER" is a prefix of "-NoSerialPortNow", so a shortened switch finds
  // the same argument; "file.tln" does not begin with it.
  EXPECT_EQ(line.HasSwitch(KString("-NOSER"))->ToUtf8(), "-NoSerialPortNow");
  // The argument must begin with the whole switch, not the other way round.
  EXPECT_EQ(line.HasSwitch(KString("-xy")), nullptr);
  // "file.tln2" is longer than "file.tln", so the argument cannot begin with it; a switch needs no
  // leading dash to be searched for.
  EXPECT_EQ(line.HasSwitch(KString("file.tln2")), nullptr);
  // A line with only its program path has nothing from index one on, so even "-" finds nothing.
  EXPECT_EQ(Line({"telvane"}).HasSwitch(KString("-")), nullptr);
}

TEST(TCommandLine, OptionValueTakesBothForms) {
  KString value;
  EXPECT_TRUE(Line({"p", "--home", "/srv/a"}).OptionValue(KString("--home"), value));
  EXPECT_EQ(value.ToUtf8(), "/srv/a");
  EXPECT_TRUE(Line({"p", "--home=/srv/b"}).OptionValue(KString("--home"), value));
  EXPECT_EQ(value.ToUtf8(), "/srv/b");
  // With "--home" last there is no next argument to take, and false comes back.
  EXPECT_FALSE(Line({"p", "--home"}).OptionValue(KString("--home"), value));
  // "--homes=/x" begins with "--home", but the name is not followed by '=', so unlike HasSwitch a
  // longer argument is not a match.
  EXPECT_FALSE(Line({"p", "--homes=/x"}).OptionValue(KString("--home"), value));
}

TEST(THome, TheSwitchNamesTheHomeInEitherForm) {
  const KString exe("/opt/telvane/bin/telvane");
  const KHome::Environment environment{"/env/home", "/data", "/home/someone"};
  // The switch wins over every environment value, and a trailing slash is dropped from the path it
  // names.
  EXPECT_EQ(THome::Resolve(Line({"t", "--home", "/srv/show/"}), environment, exe).path, "/srv/show");
  EXPECT_EQ(THome::Resolve(Line({"t", "--home=/srv/b"}), environment, exe).path, "/srv/b");
  // An empty switch is no switch.
  EXPECT_EQ(THome::Resolve(Line({"t", "--home="}), environment, exe).path, "/env/home");
  // With the first environment value null, the second one gets "telvane" added to it.
  EXPECT_EQ(THome::Resolve(Line({"t"}), {nullptr, "/data", nullptr}, exe).path, "/data/telvane");
  EXPECT_EQ(THome::ProgramFile(KString("/srv/show")).ToUtf8(), "/srv/show/telvane");
}

TEST(THome, OnlyTheDefaultHomeIsMadeAndSeeded) {
  TestHome scratch;
  const std::string root = scratch.Root();
  // The executable is an empty file: only its path counts, and from it ShippedFonts finds
  // usr/share/telvane/fonts beside usr/bin.
  TestHome::WriteFile(root + "/usr/bin/telvane", "");
  TestHome::WriteFile(root + "/usr/share/telvane/fonts/telvane-16.fnt", "font");
  const KString exe(root + "/usr/bin/telvane");
  const std::string data = root + "/data";
  const KHome::Environment environment{nullptr, data.c_str(), root.c_str()};
  EXPECT_EQ(THome::Settle(Line({"t"}), environment, exe).ToUtf8(), data + "/telvane");
  EXPECT_EQ(TestHome::ReadFile(data + "/telvane/telvane-16.fnt"), "font");
  EXPECT_EQ(THome::ShippedFonts(exe).ToUtf8(), root + "/usr/share/telvane/fonts");
  // A home the operator named may not exist yet; it is not filled.
  const std::string named = root + "/named";
  EXPECT_EQ(THome::Settle(Line({"t", "--home", named.c_str()}), environment, exe).ToUtf8(), named);
  EXPECT_FALSE(std::filesystem::exists(named));
}

namespace {

TCommandLine::Request CheckOf(std::vector<const char*> args, std::string* error = nullptr) {
  // Check takes argc and argv as main receives them, so the program name goes in front; the
  // message Check writes is handed back only when asked for.
  args.insert(args.begin(), "telvane");
  KString text;
  const TCommandLine::Request request =
      TCommandLine(static_cast<int>(args.size()), args.data()).Check(text);
  if (error) *error = text.ToUtf8();
  return request;
}

TEST(TCommandLineCheck, KnownArgumentsRunAndOthersAreRefused) {
  EXPECT_EQ(CheckOf({}), TCommandLine::kRun);
  EXPECT_EQ(CheckOf({"--home", "/tmp/x", "-NoSerialPort"}), TCommandLine::kRun);
  EXPECT_EQ(CheckOf({"--home=/tmp/x", "-platform", "offscreen"}), TCommandLine::kRun);
  EXPECT_EQ(CheckOf({"--help"}), TCommandLine::kHelp);
  // "-h" asks for help even after another switch.
  EXPECT_EQ(CheckOf({"-noserialport", "-h"}), TCommandLine::kHelp);
  EXPECT_EQ(CheckOf({"--version"}), TCommandLine::kVersion);
  std::string error;
  EXPECT_EQ(CheckOf({"--bogus"}, &error), TCommandLine::kBadArgument);
  EXPECT_EQ(error, "unknown argument --bogus");
  // A bare file name is refused just like an unknown switch.
  EXPECT_EQ(CheckOf({"layout.tln"}, &error), TCommandLine::kBadArgument);
  EXPECT_EQ(CheckOf({"--home"}, &error), TCommandLine::kBadArgument);
  EXPECT_EQ(error, "--home needs a folder");
  // The value of an option is not taken for an option itself.
  EXPECT_EQ(CheckOf({"--home", "--version"}), TCommandLine::kRun);
  // "--snapshot" takes the next argument as its value, so "--home" after it is read as an option
  // again.
  EXPECT_EQ(CheckOf({"--snapshot", "/tmp/d.png,500", "--home", "/tmp/x"}), TCommandLine::kRun);
  EXPECT_EQ(CheckOf({"--snapshot=/tmp/d.png"}), TCommandLine::kRun);
  EXPECT_EQ(CheckOf({"--snapshot"}, &error), TCommandLine::kBadArgument);
  EXPECT_EQ(error, "--snapshot needs a file");
}

}  // namespace
