/*
 * Helpers shared by the subcommands: load a profile over the default settings, resolve the home
 * folder, and parse a --size value.
 */
#include "tools/telvane-cli/cli_settings.h"

#include <cstdio>
#include <iostream>

#include "base/k_buffered_file.h"
#include "base/k_x.h"
#include "config/k_home.h"
#include "layout/t_layout_context.h"

bool CliLoadProfile(KRegistry& registry, const std::string& path, const char* command) {
  if (path.empty()) return true;
  KBufferedFile profile(KString(path), 4096);
  try {
    // A missing or unreadable profile, or a load failure, throws KX, which is reported below with
    // its code.
    profile.Open(KFile::kRead, KFile::kOpenExisting);
    registry.Load(profile);
  } catch (const KX& error) {
    std::cerr << "telvane-cli " << command << ": cannot read profile " << path << " ("
              << error.Code() << ")\n";
    return false;
  }
  return true;
}

std::string CliHome(const std::string& option) {
  return KHome::Resolve(option, KHome::FromProcess(), KHome::ExecutablePath("telvane-cli")).path;
}

bool CliParseSize(const std::string& text, int& width, int& height, std::string& error) {
  constexpr int kMaxSide = 16384;
  char tail = 0;
  // The trailing %c makes sscanf return 3 when anything follows the height, so "640x480" passes
  // with 2 while "640x480p" is refused.
  if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width < 1 ||
      height < 1 || width > kMaxSide || height > kMaxSide) {
    error = "--size wants WxH with sides of 1 to 16384, not " + text;
    return false;
  }
  return true;
}
