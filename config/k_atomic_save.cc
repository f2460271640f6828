#include "config/k_atomic_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <memory>
#include <string>

#include "base/k_x.h"

namespace {

// Where `path` really is: its symlinks followed, also when the final
// target does not exist yet (a dangling link is written through too).
std::string ResolveTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    char link[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), link, sizeof link - 1);
    if (length <= 0) return current;
    link[length] = 0;
    std::string next(link, static_cast<size_t>(length));
    if (next[0] != '/') {
      const size_t slash = current.rfind('/');
      next = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
    }
    current = next;
  }
  return current;
}

void SyncDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// mkstemp's letters: six of A-Z, a-z, 0-9.
bool IsTemporaryTail(std::string_view tail) {
  if (tail.size() != 6) return false;
  for (const char c : tail) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// Whether `name` in `directory` is the temporary of an interrupted save:
// our name, a regular file of ours (never through a symlink), that no save
// in progress holds locked. Removes it when so.
bool RemoveIfLeftover(int directory, const std::string& name, std::string_view target) {
  const std::string_view mark = KAtomicSave::kTemporaryMark;
  if (name.size() <= mark.size() + 6) return false;
  const size_t at = name.size() - mark.size() - 6;
  if (name.compare(at, mark.size(), mark) != 0 ||
      !IsTemporaryTail(std::string_view(name).substr(at + mark.size())))
    return false;
  if (!target.empty() && std::string_view(name).substr(0, at) != target) return false;
  const int fd =
      ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool leftover = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                  ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (leftover) leftover = ::unlinkat(directory, name.c_str(), 0) == 0;
  ::close(fd);
  return leftover;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Removes the leftovers in `directory`, of `target` only when it is not empty.
int RemoveLeftoversOf(const std::string& directory, std::string_view target) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.empty() ? "." : directory.c_str()));
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (RemoveIfLeftover(::dirfd(dir.get()), entry->d_name, target)) ++removed;
  }
  return removed;
}

}  // namespace

int KAtomicSave::CreateTemporary(const std::string& target, mode_t mode, std::string& temporary) {
  temporary = target;
  temporary.append(kTemporaryMark).append("XXXXXX");
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  // Locked before anyone can see it as a leftover; the lock goes with the descriptor.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

int KAtomicSave::RemoveLeftovers(const std::string& target) {
  const size_t slash = target.rfind('/');
  if (slash == std::string::npos) return RemoveLeftoversOf(".", target);
  if (slash + 1 == target.size()) return 0;
  return RemoveLeftoversOf(slash == 0 ? "/" : target.substr(0, slash),
                           std::string_view(target).substr(slash + 1));
}

int KAtomicSave::RemoveLeftoversIn(const std::string& directory) {
  return RemoveLeftoversOf(directory, {});
}

KAtomicSave::KAtomicSave(const KString& path) {
  const std::string target = ResolveTarget(path.ToUtf8());
  target_.AppendUtf8(target);
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    permissions_ = static_cast<int>(info.st_mode & 07777);
  }
}

KAtomicSave::~KAtomicSave() {
  if (file_) Abandon();
}

KBufferedFile& KAtomicSave::Begin() {
  const std::string target = target_.ToUtf8();
  RemoveLeftovers(target);
  // The fixed name earlier versions used, removed rather than written through.
  ::unlink((target + ".new").c_str());
  mode_t mode = 0;
  if (permissions_ >= 0) {
    mode = static_cast<mode_t>(permissions_);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string temporary;
  const int fd = CreateTemporary(target, mode, temporary);
  if (fd < 0) throw KXStream(KErrors::kFileOpen, 0);
  temporary_.Clear();
  temporary_.AppendUtf8(temporary);
  file_ = std::make_unique<KBufferedFile>(temporary_, kBufferBytes);
  file_->Adopt(fd, KFile::kWrite);
  return *file_;
}

void KAtomicSave::Commit() {
  if (!file_) throw KXStream(KErrors::kFileWrite, 0);
  try {
    file_->Flush();
    file_->SyncToDisk();
  } catch (const KX&) {
    Abandon();
    throw;
  }
  // Renamed while still open and locked, so no cleaner takes it for a leftover.
  if (::rename(temporary_.ToUtf8().c_str(), target_.ToUtf8().c_str()) != 0) {
    Abandon();
    throw KXStream(KErrors::kFileWrite, 0);
  }
  file_->Close();
  file_.reset();
  SyncDirectoryOf(target_.ToUtf8());
}

void KAtomicSave::Abandon() {
  if (!file_) return;
  file_->Close();
  file_.reset();
  ::unlink(temporary_.ToUtf8().c_str());
}
