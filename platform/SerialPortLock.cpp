// Lock files of serial devices and the processes that hold a device open.
#include "platform/SerialPortLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string LockDirectory()
{
  struct stat st {};
  if (::stat("/var/lock", &st) == 0 && S_ISDIR(st.st_mode)) return "/var/lock";
  return "/run/lock";
}

int ReadLockPid(int fd)
{
  char buf[32];
  const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  return n > 0 ? SerialPortLock_ParsePid(buf, static_cast<size_t>(n)) : 0;
}

bool ProcessRuns(int pid)
{
  if (pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::string ProgramName(int pid)
{
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/comm", pid);
  std::string name;
  if (FILE* f = std::fopen(path, "re")) {
    char buf[64] = {};
    if (std::fgets(buf, sizeof buf, f)) name = buf;
    std::fclose(f);
  }
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

// A lock whose process is gone (or that names this process, which does not hold it: a pid
// reused after a restart). Running process: false and *holder names it.
bool IsStale(int pid, SerialPortHolder* holder)
{
  if (pid == ::getpid() || !ProcessRuns(pid)) return true;
  holder->pid = pid;
  holder->program = ProgramName(pid);
  return false;
}

enum class Removal { Removed, Held, CannotRemove };

// Removes the stale lock file at path. Two takers may find the same stale file: each removes it
// only while it holds an flock on that very file and the path still names it, so a fresh lock
// that a third taker linked meanwhile is never removed.
Removal RemoveStale(const std::string& path, SerialPortHolder* holder)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // A lock file that cannot be read (another user's without read access, a link) may name a
  // running process: it holds the port, its holder unknown (pid 0).
  if (fd < 0) return errno == ENOENT ? Removal::Removed : Removal::Held;
  Removal result = Removal::Removed;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    struct stat open {}, named {};
    if (::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_ino == named.st_ino &&
        open.st_dev == named.st_dev) {
      if (!IsStale(ReadLockPid(fd), holder)) result = Removal::Held;
      else if (::unlink(path.c_str()) != 0 && errno != ENOENT) result = Removal::CannotRemove;
    }
  }
  // Not flocked: another taker is removing it right now; the caller tries again.
  ::close(fd);
  return result;
}

}  // namespace

int SerialPortLock_ParsePid(const char* data, size_t size)
{
  char buf[32];
  const size_t n = size < sizeof buf - 1 ? size : sizeof buf - 1;
  std::memcpy(buf, data, n);
  buf[n] = '\0';
  // The binary form first: four bytes whose last is 0 (pids lie far below 2^24) are no text,
  // even when the first of them is a digit (pid 12592 is "01" and two zero bytes).
  if (size == 4 && buf[3] == '\0') {
    int32_t v = 0;
    std::memcpy(&v, buf, 4);
    return v > 0 ? v : 0;
  }
  const char* p = buf;
  while (*p == ' ' || *p == '\t') ++p;
  if (std::isdigit(static_cast<unsigned char>(*p))) {
    const long v = std::strtol(p, nullptr, 10);
    return v > 0 && v <= INT_MAX ? static_cast<int>(v) : 0;
  }
  return 0;
}

std::string SerialPortLock_FileName(const std::string& device)
{
  char resolved[PATH_MAX];
  std::string name = ::realpath(device.c_str(), resolved) ? resolved : device;
  if (name.rfind("/dev/", 0) == 0) name.erase(0, 5);
  else if (const size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (name.empty()) return {};
  for (char& c : name)
    if (c == '/') c = '_';
  return LockDirectory() + "/LCK.." + name;
}

bool SerialPortLock_Take(const std::string& device, std::string* path, SerialPortHolder* holder)
{
  path->clear();
  *holder = {};
  const std::string lock = SerialPortLock_FileName(device);
  if (lock.empty()) return true;
  const std::string dir = lock.substr(0, lock.rfind('/'));
  const std::string temp = dir + "/LTMP." + std::to_string(::getpid());
  // The content is complete before the name appears: written to a file of this process's own
  // and linked to the lock's name, which fails when the name exists.
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return true;  // the lock directory is not writable here: no lock file
  char text[16];
  const int len = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  const bool written = ::write(fd, text, static_cast<size_t>(len)) == len;
  ::fchmod(fd, 0644);  // readable by every user, whatever the umask
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    return true;
  }
  bool taken = true;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (::link(temp.c_str(), lock.c_str()) == 0) {
      *path = lock;
      break;
    }
    if (errno != EEXIST) break;  // no lock file can be made: go without
    const Removal r = RemoveStale(lock, holder);
    if (r == Removal::Held) {
      taken = false;
      break;
    }
    // A stale lock of another user in a sticky directory: it cannot be replaced, and its
    // process is gone, so it holds nobody out.
    if (r == Removal::CannotRemove) break;
    if (attempt > 0) ::usleep(1000);
  }
  ::unlink(temp.c_str());
  return taken;
}

void SerialPortLock_Release(const std::string& path)
{
  if (path.empty()) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  if (ReadLockPid(fd) == ::getpid()) ::unlink(path.c_str());
  ::close(fd);
}

SerialPortHolder SerialPortLock_FindOpener(dev_t rdev, bool* unseen)
{
  if (unseen) *unseen = false;
  SerialPortHolder found;
  DIR* proc = ::opendir("/proc");
  if (!proc) {
    if (unseen) *unseen = true;
    return found;
  }
  while (const dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const std::string fdDir = "/proc/" + std::string(e->d_name) + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (!fds) {
      // Gone meanwhile, or another user's process that this one may not look into.
      if (errno != ENOENT && unseen) *unseen = true;
      continue;
    }
    while (const dirent* f = ::readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      // Only descriptors of device files are looked at: a stat of any other would reach into
      // its file system, and one that hangs (a network mount gone away) would hang here.
      const std::string fdPath = fdDir + "/" + f->d_name;
      char target[16];
      const ssize_t n = ::readlink(fdPath.c_str(), target, sizeof target);
      if (n < 5 || std::memcmp(target, "/dev/", 5) != 0) continue;
      struct stat st {};
      if (::stat(fdPath.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev) {
        found.pid = static_cast<int>(pid);
        break;
      }
    }
    ::closedir(fds);
    if (found.pid != 0) break;
  }
  ::closedir(proc);
  if (found.pid != 0) found.program = ProgramName(found.pid);
  return found;
}
