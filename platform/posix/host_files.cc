#include "platform/host_files.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

#include "platform/dos_error.h"
#include "platform/posix/file_locks.h"
#include "platform/posix/file_systems.h"
#include "platform/posix/host_error.h"

namespace dos {
namespace {

constexpr char kXattrName[] = "user.DOSATTRIB";

int StatError() { return ErrorFromErrno(errno, kFileNotFound); }

// One write may take only part of the bytes, so the rest is offered again until none is left;
// empty content succeeds without a write. A write that takes nothing sets no errno, so ENOSPC is
// put there for ReplaceHostFile to read.
bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The new file takes over what the old one had besides its bytes.
bool TakeOver(int fd, const std::string& old_path, const struct stat& old) {
  if (fchmod(fd, old.st_mode & 07777) != 0) return false;
  // Only root may give a file away; anyone else keeps the file as theirs.
  if (fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) return false;
  char value[256];
  const ssize_t got =
      getxattr(old_path.c_str(), kXattrName, value, sizeof value);
  if (got > 0 &&
      fsetxattr(fd, kXattrName, value, static_cast<std::size_t>(got), 0) != 0) {
    return false;
  }
  return true;
}

}  // namespace

int SameFileSystem(const std::string& a, const std::string& b, bool* same) {
  struct stat sa;
  struct stat sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) {
    return StatError();
  }
  *same = sa.st_dev == sb.st_dev;
  return kOk;
}

int SameMount(const std::string& a, const std::string& b, bool* same) {
  uint64_t ma = 0;
  uint64_t mb = 0;
  if (const int error = MountNumberOf(a.c_str(), &ma); error != 0) {
    return ErrorFromErrno(error, kFileNotFound);
  }
  if (const int error = MountNumberOf(b.c_str(), &mb); error != 0) {
    return ErrorFromErrno(error, kFileNotFound);
  }
  *same = ma == mb;
  return kOk;
}

int AttributeStoreOf(const std::string& path, AttributeStore* store) {
  FileSystemKind kind;
  if (!KindOfFileSystem(-1, path.c_str(), &kind)) return StatError();
  if (kind.fat) {
    *store = AttributeStore::kFatAttributes;
    return kOk;
  }
  // A file system that keeps user attributes answers "none stored" for a
  // name it has never seen; one that keeps none refuses the question.
  char value[256];
  if (getxattr(path.c_str(), kXattrName, value, sizeof value) >= 0 ||
      errno == ENODATA || errno == ERANGE) {
    *store = AttributeStore::kExtendedAttributes;
    return kOk;
  }
  if (errno == ENOTSUP) {
    *store = AttributeStore::kNone;
    return kOk;
  }
  return StatError();
}

int LeasesIn(const std::string& folder, bool* given) {
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && errno != EACCES && errno != EPERM && errno != EROFS) {
    std::string name = folder + "/.twlease-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
  }
  if (fd < 0) return ErrorFromErrno(errno, kAccessDenied);
  *given = TakeWriteLease(fd) == Lease::kTaken;
  close(fd);
  return kOk;
}

int ReplaceHostFile(const std::string& path, std::string_view content) {
  struct stat old;
  if (stat(path.c_str(), &old) != 0) return StatError();
  if (!S_ISREG(old.st_mode)) return kAccessDenied;

  // A dot name beside the old file: the same folder, so the rename cannot
  // cross file systems, and no 8.3 name, so the converters never see it.
  const std::size_t slash = path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base =
      slash == std::string::npos ? path : path.substr(slash + 1);
  // "/d/A.DAT" gives "/d/.A.DAT.XXXXXX", and a bare "A.DAT" gives "./.A.DAT.XXXXXX"; mkostemp then
  // fills in the X's in place.
  std::string temp = dir + (dir == "." ? "/." : ".") + base + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno, kDiskWriteError);

  int error = 0;
  // fsync comes last so that it covers the content, mode and attribute before the rename. The
  // chain stops at the first failure, so errno is still that step's.
  if (!WriteAll(fd, content) || !TakeOver(fd, path, old) || fsync(fd) != 0) {
    error = errno;
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    // The old file still stands under its name here. The cause was saved in `error` because this
    // call may change errno.
    unlink(temp.c_str());
    return ErrorFromErrno(error, kDiskWriteError);
  }
  // The rename itself lasts once the folder is on disk too.
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return kOk;
}

std::string CallerName() {
  const uid_t uid = getuid();
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives 0 and a null result, hence both tests; the number, such as
  // "1000", then serves as the name.
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

namespace {

// The numbers of `user` and of its own group; false where the host has no
// such user.
bool FindUser(const std::string& user, uid_t* uid, gid_t* gid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(),
                 &found) != 0 ||
      found == nullptr) {
    return false;
  }
  *uid = found->pw_uid;
  *gid = found->pw_gid;
  return true;
}

// Whether `user` may reach each of `paths` in the way `mode` asks
// (access(2)'s bits), as the kernel decides it for that user.
std::string AskAs(const std::string& user, const std::vector<std::string>& paths,
                  int mode, std::vector<std::string>* causes) {
  uid_t uid = 0;
  gid_t gid = 0;
  if (!FindUser(user, &uid, &gid)) {
    return "there is no user " + user + " on this host";
  }
  std::vector<int> errors(paths.size(), 0);
  const auto ask = [&paths, mode](int* error) {
    for (const std::string& path : paths) {
      *error++ = access(path.c_str(), mode) == 0 ? 0 : errno;
    }
  };
  if (uid == getuid() && uid == geteuid() && gid == getgid()) {
    ask(errors.data());
  } else if (geteuid() != 0) {
    return "only root can ask as another user than " + CallerName();
  } else {
    int groups_count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(groups_count));
    while (getgrouplist(user.c_str(), gid, groups.data(), &groups_count) < 0) {
      groups.resize(static_cast<std::size_t>(groups_count));
    }
    groups.resize(static_cast<std::size_t>(groups_count));
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0) return strerror(errno);
    const pid_t child = fork();
    if (child < 0) {
      const int error = errno;
      close(answer[0]);
      close(answer[1]);
      return strerror(error);
    }
    if (child == 0) {
      close(answer[0]);
      if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 ||
          setuid(uid) != 0) {
        _exit(1);
      }
      ask(errors.data());
      const std::string_view bytes(reinterpret_cast<const char*>(errors.data()),
                                   errors.size() * sizeof(int));
      _exit(WriteAll(answer[1], bytes) ? 0 : 1);
    }
    close(answer[1]);
    std::size_t got = 0;
    char* into = reinterpret_cast<char*>(errors.data());
    const std::size_t wanted = errors.size() * sizeof(int);
    while (got < wanted) {
      const ssize_t n = read(answer[0], into + got, wanted - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    close(answer[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got != wanted || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return "could not take the identity of " + user;
    }
  }
  causes->clear();
  for (const int error : errors) {
    causes->push_back(error == 0 ? std::string() : strerror(error));
  }
  return {};
}

}  // namespace

std::string WritableBy(const std::string& user,
                       const std::vector<std::string>& folders,
                       std::vector<std::string>* causes) {
  // Searching with W_OK and X_OK is what making, renaming and deleting an
  // entry of a folder take.
  return AskAs(user, folders, W_OK | X_OK, causes);
}

std::string OpenableBy(const std::string& user,
                       const std::vector<std::string>& files,
                       std::vector<std::string>* causes) {
  return AskAs(user, files, R_OK | W_OK, causes);
}

std::string GroupOf(const std::string& user) {
  uid_t uid = 0;
  gid_t gid = 0;
  if (!FindUser(user, &uid, &gid)) return {};
  std::vector<char> buffer(16384);
  group named{};
  group* group_found = nullptr;
  if (getgrgid_r(gid, &named, buffer.data(), buffer.size(), &group_found) ==
          0 &&
      group_found != nullptr) {
    return group_found->gr_name;
  }
  return std::to_string(gid);
}

}  // namespace dos
