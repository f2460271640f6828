/*
 * Reads and writes the "Profile=" line of a small text configuration file. Read takes the value of
 * the first such line, cut to 63 UTF-16 units. Write keeps every other line, replaces the first
 * Profile line and drops any later ones, then writes the text to a temporary file and renames it
 * over the original. DefaultPath uses XDG_CONFIG_HOME when it is absolute, else HOME/.config, else
 * /tmp/.config.
 */
#include "app/t_profile_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "config/k_atomic_save.h"

namespace {

constexpr std::string_view kKey = "Profile=";

// A trailing '\r' is removed from each line. The result is false only when the file cannot be
// opened or a read fails; end of file is success.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return !in.bad();
}

bool MakeParents(const std::string& path) {
  // The search starts at index 1 so the leading slash does not ask for an empty directory. For
  // "/a/b/c.conf" it makes "/a" and "/a/b" but never the file's name. A directory that already
  // exists is accepted.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Cutting to 63 characters must not leave half of a surrogate pair.
KString63 Cut(const KString& text) {
  KString63 cut(text);
  // When the cut leaves a high surrogate last, it is dropped too: 64 units whose 63rd is a high
  // surrogate become 62.
  if (cut.Length() < text.Length() && cut.Last() >= 0xD800 && cut.Last() <= 0xDBFF)
    cut.Truncate(cut.Length() - 1);
  return cut;
}

}  // namespace

KString TProfileChoice::DefaultPath() {
  std::string base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, and an empty HOME falls back to /tmp.
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && home[0] ? home : "/tmp") + "/.config";
  }
  return KString(base + "/Quorvel/Telvane.conf");
}

bool TProfileChoice::Read(KString63& name) const {
  name.Clear();
  std::vector<std::string> lines;
  if (!ReadLines(path_.ToUtf8(), lines)) return false;
  for (const std::string& line : lines) {
    // The key is matched case-sensitively at the start of the line, and only the first matching
    // line is read.
    if (line.compare(0, kKey.size(), kKey) != 0) continue;
    name = Cut(KString(std::string_view(line).substr(kKey.size())));
    return true;
  }
  return false;
}

bool TProfileChoice::Write(const KString& name) const {
  // A line end inside the value would break the file into other lines.
  if (name.Contains(u'\n') || name.Contains(u'\r')) return false;
  const std::string path = path_.ToUtf8();
  std::vector<std::string> lines;
  // A file that cannot be read counts as empty, so the new file holds just the Profile line.
  ReadLines(path, lines);
  const std::string value = std::string(kKey) + Cut(name).ToUtf8();
  bool replaced = false;
  std::vector<std::string> kept;
  for (std::string& line : lines) {
    if (line.compare(0, kKey.size(), kKey) == 0) {
      if (!replaced) kept.push_back(value);
      replaced = true;  // later duplicates would only confuse the next reader
    } else {
      kept.push_back(std::move(line));
    }
  }
  if (!replaced) kept.push_back(value);

  if (!MakeParents(path)) return false;
  KAtomicSave::RemoveLeftovers(path);
  unlink((path + ".new").c_str());  // the fixed name earlier versions used
  std::string temporary;
  // The temporary file is created with mode 0600, next to the target, so the rename stays on one
  // filesystem.
  const int fd = KAtomicSave::CreateTemporary(path, 0600, temporary);
  if (fd < 0) return false;
  std::string text;
  for (const std::string& line : kept) text += line + "\n";
  bool ok = true;
  // Short writes continue from where they stopped, and EINTR retries. A write of zero bytes counts
  // as failure and ends the loop.
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) done += static_cast<size_t>(wrote);
  }
  // fsync runs even after a failed write; ok stays false in that case.
  ok = fsync(fd) == 0 && ok;
  // Renamed while still locked, so no cleaner takes it for a leftover.
  if (ok) ok = rename(temporary.c_str(), path.c_str()) == 0;
  // On any failure the temporary is removed, so no partial file is left behind.
  if (!ok) unlink(temporary.c_str());
  // The descriptor is closed on every path once it is open, and a failed close also fails the
  // call.
  ok = close(fd) == 0 && ok;
  return ok;
}

// Names such as "", ".", "..", ".hidden", "a/b", "a\\b" or any name with a control character are
// refused.
bool TProfileChoice::IsUsableName(const KString& name) {
  if (name.IsEmpty() || name.At(0) == u'.') return false;
  for (char16_t ch : name)
    if (ch == u'/' || ch == u'\\' || ch < 0x20) return false;
  return true;
}
