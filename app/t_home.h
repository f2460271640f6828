#pragma once

#include "app/t_command_line.h"
#include "base/k_string.h"
#include "config/k_home.h"

// The program's side of the home (KHome holds the rules): the switch
// "--home DIR" read from the command line, and a home in the user's data
// folder made and seeded before anything is read from it.
class THome {
 public:
  // `executable` is the program's resolved path.
  static KHome::Place Resolve(const TCommandLine& arguments, const KHome::Environment& environment,
                              const KString& executable);

  // Resolve, then make and seed a home in the user's data folder from what
  // the package ships beside the program. The result is absolute.
  static KString Settle(const TCommandLine& arguments, const KHome::Environment& environment,
                        const KString& executable);

  // The running program's path (/proc/self/exe), else argument 0 made absolute.
  static KString ExecutablePath(const TCommandLine& arguments);

  // The sport fonts shipped with the program (empty when there are none).
  static KString ShippedFonts(const KString& executable);

  // The program file inside a home: <home>/telvane.
  static KString ProgramFile(const KString& home);
};
