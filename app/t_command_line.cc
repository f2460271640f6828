/*
 * Holds the program's arguments as strings and answers lookups on them by index, by switch prefix,
 * and by option value in the forms "--name value" and "--name=value". Check walks the arguments
 * once to decide between help, version, a bad argument or a normal run. It steps over the values
 * of options that take one, so a value is never judged as an argument of its own. Argument 0 is
 * the program path, so every search starts at index 1.
 */
#include "app/t_command_line.h"

TCommandLine::TCommandLine(int argc, const char* const* argv) {
  // A null argv entry becomes an empty string, so Count always equals argc.
  for (int i = 0; i < argc; ++i) arguments_.emplace_back(argv[i] ? argv[i] : "");
}

const KString& TCommandLine::At(int index) const {
  // Any index below 0 or at Count or beyond gets this shared empty string rather than a null
  // reference.
  static const KString empty;
  return index >= 0 && index < Count() ? arguments_[static_cast<size_t>(index)] : empty;
}

const KString* TCommandLine::HasSwitch(const KString& name) const {
  // The match is on the argument's first characters with case ignored, so "-NoSerialPortX" matches
  // "-noserialport". The argument itself is returned so the caller can read what follows the name.
  for (size_t i = 1; i < arguments_.size(); ++i)
    if (arguments_[i].StartsWith(name.View(), true)) return &arguments_[i];
  return nullptr;
}

bool TCommandLine::OptionValue(const KString& name, KString& value) const {
  for (size_t i = 1; i < arguments_.size(); ++i) {
    const KString& argument = arguments_[i];
    // The exact name takes the next argument as its value; as the last argument it yields false
    // rather than an empty value.
    if (argument == name) {
      if (i + 1 >= arguments_.size()) return false;
      value = arguments_[i + 1];
      return true;
    }
    // "--home=/srv" gives "/srv". The '=' test keeps "--homer" from matching "--home". "--home="
    // is longer than the name, so it returns true with an empty value.
    if (argument.Length() > name.Length() && argument.StartsWith(name.View()) &&
        argument.At(name.Length()) == u'=') {
      value = argument.Mid(name.Length() + 1);
      return true;
    }
  }
  // Only the first occurrence of the option counts.
  return false;
}

namespace {

// Options the toolkit takes itself, with whether a value follows.
struct ToolkitOption {
  const char16_t* name;
  bool value;
};
// Check skips the argument after any entry marked true here.
constexpr ToolkitOption kToolkitOptions[] = {
    {u"-platform", true},        {u"-platformpluginpath", true},
    {u"-platformtheme", true},   {u"-plugin", true},
    {u"-qwindowgeometry", true}, {u"-qwindowicon", true},
    {u"-qwindowtitle", true},    {u"-display", true},
    {u"-geometry", true},        {u"-style", true},
    {u"-stylesheet", true},      {u"-session", true},
    {u"-reverse", false},        {u"-nograb", false},
    {u"-dograb", false},         {u"-sync", false},
    {u"-widgetcount", false},
};

}  // namespace

// The arguments are judged in order, so "--bogus --help" returns kBadArgument while "--help
// --bogus" returns kHelp.
TCommandLine::Request TCommandLine::Check(KString& error) const {
  for (size_t i = 1; i < arguments_.size(); ++i) {
    const KString& argument = arguments_[i];
    if (argument == KString(u"--help") || argument == KString(u"-h")) return kHelp;
    if (argument == KString(u"--version")) return kVersion;
    // As the switch is looked up: its first characters, case ignored.
    if (argument.StartsWith(u"-noserialport", true)) continue;
    if (argument == KString(u"--home")) {
      // The increment consumes the folder; the folder itself is not checked here.
      if (++i >= arguments_.size()) {
        error = KString(u"--home needs a folder");
        return kBadArgument;
      }
      continue;
    }
    if (argument.StartsWith(u"--home=")) continue;
    if (argument == KString(u"--snapshot")) {
      if (++i >= arguments_.size()) {
        error = KString(u"--snapshot needs a file");
        return kBadArgument;
      }
      continue;
    }
    if (argument.StartsWith(u"--snapshot=")) continue;
    bool known = false;
    for (const ToolkitOption& option : kToolkitOptions) {
      // Toolkit options must match exactly, with case kept.
      if (argument.View() == option.name) {
        known = true;
        if (option.value) ++i;
        break;
      }
    }
    if (known) continue;
    // The error names the argument, for example "unknown argument -x".
    error = KString(u"unknown argument ");
    error.Append(argument);
    return kBadArgument;
  }
  return kRun;
}

const char* TCommandLine::Usage() {
  return "Usage: telvane [--home FOLDER] [--snapshot FILE.png[,MS]] [-noserialport]\n"
         "               [toolkit options]\n"
         "  --home FOLDER    the folder of the profile, log and scripts (default:\n"
         "                   $TELVANE_HOME, else the program's own folder when it holds\n"
         "                   telvane.cfg or a 'portable' file, else\n"
         "                   $XDG_DATA_HOME/telvane)\n"
         "  --snapshot FILE.png[,MS]\n"
         "                   write the display window's picture to FILE every MS\n"
         "                   milliseconds (default 1000)\n"
         "  -noserialport    do not look for serial ports\n"
         "  --help           show this text and end\n"
         "  --version        show the version and end\n";
}
