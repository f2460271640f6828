#pragma once

#include <string>
#include <string_view>

// The home: the one folder holding everything the program keeps beside
// itself (profiles, scripts, sport fonts, the log), found the same way by
// the program and by telvane-cli. Paths are UTF-8 and absolute, without a
// trailing "/" (except the root).
class KHome {
 public:
  // Which rule chose the home.
  enum class Rule {
    kOption,         // --home DIR
    kEnvironment,    // $TELVANE_HOME
    kBesideProgram,  // the program's folder holds a profile or a "portable" marker
    kUserData,       // $XDG_DATA_HOME/telvane, else ~/.local/share/telvane
  };
  struct Place {
    std::string path;
    Rule rule = Rule::kUserData;
  };
  // The variables the rules read; null or empty means unset.
  struct Environment {
    const char* telvaneHome = nullptr;
    const char* xdgDataHome = nullptr;
    const char* userHome = nullptr;
  };

  // The profile name and marker file that make a program folder its own home.
  static constexpr const char* kProfileName = "telvane.cfg";
  static constexpr const char* kPortableMarker = "portable";
  // Written into a seeded home with the version that seeded it, so an
  // upgrade brings new files and an unchanged version copies nothing.
  static constexpr const char* kSeedMarker = ".telvane-seeded";

  // The process's own TELVANE_HOME, XDG_DATA_HOME and HOME (the password
  // database when HOME is unset).
  static Environment FromProcess();

  // `option` is the value of --home (empty when not given); `executable` the
  // program's path.
  static Place Resolve(std::string_view option, const Environment& environment,
                       std::string_view executable);

  // The running program's path (/proc/self/exe), else `argument0` made absolute.
  static std::string ExecutablePath(std::string_view argument0);

  // What the package ships for a home: share/telvane beside the program's
  // bin folder, so an installed, extracted or moved tree finds its own. The
  // build tree stages the same folder beside app/. Empty when there is none.
  static std::string SharedFolder(std::string_view executable);

  // The sport fonts shipped with the program: share/telvane/fonts, else
  // fonts/ beside the program (a copied folder). Empty when neither exists.
  static std::string ShippedFonts(std::string_view executable);

  struct Seeded {
    bool created = false;  // the home did not exist and was made (mode 0700)
    int copied = 0;        // files copied into it
    std::string error;     // why the home could not be made; empty on success
  };
  // Makes `home` (mode 0700, missing parents too) when it does not exist and
  // copies from `shared` what a home needs: the sport fonts and bundled
  // scripts into it, the demo into demo/. An existing file is never replaced.
  // Seeds once per `version`; nothing is copied when `shared` is empty.
  static Seeded Seed(const std::string& home, const std::string& shared,
                     std::string_view version);
};
