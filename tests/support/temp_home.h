/*
 * Creates a fresh directory under the system temporary directory through mkdtemp and deletes it
 * recursively on destruction; File joins a name onto it.
 */
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// A fresh directory per test, removed with everything in it.
class TempHome {
 public:
  TempHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "telvane-ports-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempHome() {
    std::error_code ignored;
    // Removal errors go into `ignored` so the destructor never throws, and an empty path means
    // mkdtemp failed, leaving nothing to remove.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
