// telvane-cli home: which folder the program and the tool work in, and why.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "config/k_home.h"
#include "tools/telvane-cli/command_registry.h"

namespace {

using json = nlohmann::ordered_json;

// Holds the parsed options; there is one global instance, reset in Add.
struct Options {
  std::string home;
} options;

// Gives the word printed for each rule, or an empty string for a value outside the four cases.
const char* RuleName(KHome::Rule rule) {
  switch (rule) {
    case KHome::Rule::kOption:
      return "option";
    case KHome::Rule::kEnvironment:
      return "environment";
    case KHome::Rule::kBesideProgram:
      return "beside-program";
    case KHome::Rule::kUserData:
      return "user-data";
  }
  return "";
}

int Run() {
  const std::string executable = KHome::ExecutablePath("telvane-cli");
  // Resolves the home the same way CliHome does, but keeps the rule as well so the output can say
  // why.
  const KHome::Place place = KHome::Resolve(options.home, KHome::FromProcess(), executable);
  json line = {{"home", place.path},
               {"rule", RuleName(place.rule)},
               {"shared", KHome::SharedFolder(executable)},
               {"fonts", KHome::ShippedFonts(executable)}};
  // With replace, invalid UTF-8 in a path becomes U+FFFD instead of making dump throw.
  std::cout << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
  return 0;
}

CLI::App* Add(CLI::App& app) {
  // Reset, so a second run in the same process starts from empty options.
  options = Options{};
  CLI::App* sub = app.add_subcommand(
      "home", "Show the home (--home, $TELVANE_HOME, the program's folder with a profile or a "
              "'portable' marker, else $XDG_DATA_HOME/telvane) and the shipped files");
  sub->add_option("--home", options.home, "a home given on the command line");
  return sub;
}

// Static construction registers the subcommand before main runs.
static CliRegistration registration{{"home", Add, Run}};

}  // namespace
