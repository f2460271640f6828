/*
 * Locates the program's home folder and fills it with shipped files. FromProcess gathers the
 * environment, and Resolve tries its rules in a fixed order: the option, TELVANE_HOME, the
 * program's folder when it holds a profile or portable marker, then the XDG data folder, with the
 * program's folder again when no user home is known. Resolve returns the path together with the
 * rule that chose it. ExecutablePath, SharedFolder and ShippedFonts find the program and what it
 * ships. Seed then makes the home and copies missing files into it, once per version.
 */
#include "config/k_home.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Null and empty both count as unset, so an exported but empty variable falls through to the next
// rule.
bool IsSet(const char* value) {
  return value != nullptr && value[0] != '\0';
}

std::string Absolute(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  char cwd[PATH_MAX];
  // If getcwd fails, the path comes back unchanged and may stay relative.
  if (!getcwd(cwd, sizeof cwd)) return std::string(path);
  std::string result(cwd);
  // With cwd "/home/a", "data" becomes "/home/a/data"; a cwd of "/" gives "/data", not "//data".
  if (result.back() != '/') result += '/';
  result += path;
  return result;
}

// The size check keeps the root: "///" becomes "/".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "/usr/bin/telvane" gives "/usr/bin", while "/telvane" (slash at 0) or a path with no slash gives
// "/".
std::string DirectoryOf(std::string_view executable) {
  const std::string path = Absolute(executable);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// lstat does not follow links, so a dangling symlink still counts as present; IsDirectory uses
// stat and follows them.
bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p with mode 0700 for every folder it makes, as the XDG base
// directory rules ask; folders that exist keep their mode.
bool MakePrivateDirectories(const std::string& path, std::string& error) {
  std::string partial;
  size_t start = 0;
  // The <= lets the last component, which has no slash after it, be made too; for "/a/b" the
  // prefixes are "", "/a" and "/a/b", and the empty one is skipped.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    partial = path.substr(0, end);
    start = end + 1;
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0700) == 0) {
      // The umask may have taken bits away; 0700 is what is meant.
      chmod(partial.c_str(), 0700);
    } else if (errno != EEXIST || !IsDirectory(partial)) {
      // The error names the first prefix that could not be made.
      error = partial + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Copies the regular files below `from` into `to`, keeping their relative
// paths. Anything already at a target path (a user's file, folder or link)
// stays as it is.
int CopyMissing(const fs::path& from, const fs::path& to, bool fontsOnly) {
  std::error_code failure;
  // A missing source folder copies nothing.
  if (!fs::is_directory(from, failure)) return 0;
  int copied = 0;
  const auto options = fs::directory_options::skip_permission_denied;
  for (auto it = fs::recursive_directory_iterator(from, options, failure);
       !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
    // Directories and other non-regular entries are skipped; the folders a file needs are made in
    // the step that copies it.
    if (!it->is_regular_file(failure)) continue;
    if (fontsOnly && it->path().extension() != ".fnt") continue;
    // For from/x/y.fnt, the target is to/x/y.fnt.
    const fs::path target = to / fs::relative(it->path(), from, failure);
    if (failure) break;
    std::error_code ignored;
    // symlink_status keeps an existing link, even a dangling one, from being followed and written
    // through.
    if (fs::exists(fs::symlink_status(target, ignored))) continue;
    fs::create_directories(target.parent_path(), ignored);
    // Copy failures are ignored, and only copies that succeed are counted.
    if (fs::copy_file(it->path(), target, fs::copy_options::skip_existing, ignored)) ++copied;
  }
  return copied;
}

}  // namespace

KHome::Environment KHome::FromProcess() {
  Environment environment;
  environment.telvaneHome = std::getenv("TELVANE_HOME");
  environment.xdgDataHome = std::getenv("XDG_DATA_HOME");
  environment.userHome = std::getenv("HOME");
  if (!IsSet(environment.userHome)) {
    // pw_dir points into storage that a later getpwuid call may overwrite.
    if (const passwd* user = getpwuid(getuid())) environment.userHome = user->pw_dir;
  }
  return environment;
}

KHome::Place KHome::Resolve(std::string_view option, const Environment& environment,
                            std::string_view executable) {
  if (!option.empty()) return {WithoutTrailingSlash(Absolute(option)), Rule::kOption};
  if (IsSet(environment.telvaneHome))
    return {WithoutTrailingSlash(Absolute(environment.telvaneHome)), Rule::kEnvironment};
  const std::string folder = DirectoryOf(executable);
  // The empty prefix avoids "//telvane.cfg" when the program sits in the root.
  const std::string prefix = folder == "/" ? "" : folder;
  if (Exists(prefix + "/" + kProfileName) || Exists(prefix + "/" + kPortableMarker))
    return {folder, Rule::kBesideProgram};
  // A relative XDG_DATA_HOME is invalid and ignored, as the base directory
  // rules say.
  std::string data;
  if (IsSet(environment.xdgDataHome) && environment.xdgDataHome[0] == '/')
    data = WithoutTrailingSlash(environment.xdgDataHome);
  else if (IsSet(environment.userHome))
    data = WithoutTrailingSlash(Absolute(environment.userHome)) + "/.local/share";
  else
    return {folder, Rule::kBesideProgram};  // no user at all: the old place
  // With XDG_DATA_HOME="/", the result is "/telvane" rather than "//telvane".
  if (data == "/") data.clear();
  return {data + "/telvane", Rule::kUserData};
}

std::string KHome::ExecutablePath(std::string_view argument0) {
  char buffer[PATH_MAX];
  // readlink does not add a terminator, so the returned length bounds the string; if it fails,
  // argument0 is used instead.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) return std::string(buffer, static_cast<size_t>(length));
  return Absolute(argument0);
}

std::string KHome::SharedFolder(std::string_view executable) {
  // "/opt/t/bin/telvane" gives "/opt/t/share/telvane"; lexical normalising does not resolve
  // symlinks.
  const fs::path shared =
      (fs::path(DirectoryOf(executable)) / ".." / "share" / "telvane").lexically_normal();
  std::string path = WithoutTrailingSlash(shared.string());
  return IsDirectory(path) ? path : std::string();
}

std::string KHome::ShippedFonts(std::string_view executable) {
  const std::string shared = SharedFolder(executable);
  if (!shared.empty() && IsDirectory(shared + "/fonts")) return shared + "/fonts";
  const std::string beside = DirectoryOf(executable) + "/fonts";
  return IsDirectory(beside) ? beside : std::string();
}

KHome::Seeded KHome::Seed(const std::string& home, const std::string& shared,
                          std::string_view version) {
  Seeded result;
  if (!IsDirectory(home)) {
    if (!MakePrivateDirectories(home, result.error)) return result;
    result.created = true;
  }
  // With nothing shipped, a newly made home stays empty and no marker is written.
  if (shared.empty()) return result;
  const std::string marker = home + "/" + kSeedMarker;
  {
    std::ifstream in(marker, std::ios::binary);
    std::string seededBy;
    // Only an exact match on the marker's first line skips seeding; a missing or different version
    // reseeds.
    if (in && std::getline(in, seededBy) && seededBy == version) return result;
  }
  const fs::path to(home);
  result.copied += CopyMissing(fs::path(shared) / "fonts", to, true);
  result.copied += CopyMissing(fs::path(shared) / "scripts", to, false);
  result.copied += CopyMissing(fs::path(shared) / "demo", to / "demo", false);
  // The marker is written after copying, and a failed write is ignored; the next run then seeds
  // again, but it skips every file already present.
  std::ofstream(marker, std::ios::binary | std::ios::trunc) << version << "\n";
  return result;
}
