// Whole-file saves that keep the file's owner, group, mode and links (see FileSave.h).
#include "platform/FileSave.h"

#include "platform/BoundedFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Saves running (low 16 bits) and the exit signal held back for them (the bits above).
std::atomic<unsigned> g_SaveState{0};
constexpr unsigned kCountMask = 0xFFFFu;
std::atomic<void (*)()> g_TestHook{nullptr};

// Holds the exit signals for the life of a save: this thread blocks them, and a handler that
// runs in another thread holds them back (HoldExitSignalDuringSave). The last save to end
// raises a signal that was held back.
class ExitSignalsHeld {
public:
  ExitSignalsHeld()
  {
    g_SaveState.fetch_add(1);
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &m_old);
  }
  ~ExitSignalsHeld()
  {
    // A signal that came while this thread blocked it runs its handler here, and is held
    // back there while this save still counts.
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    unsigned s = g_SaveState.load();
    while (!g_SaveState.compare_exchange_weak(s, (s & kCountMask) == 1 ? 0 : s - 1)) {
    }
    const int held = static_cast<int>(s >> 16);
    if ((s & kCountMask) == 1 && held != 0) {
      ::signal(held, SIG_DFL);
      ::raise(held);
    }
  }
  ExitSignalsHeld(const ExitSignalsHeld&) = delete;
  ExitSignalsHeld& operator=(const ExitSignalsHeld&) = delete;

private:
  sigset_t m_old;
};

int WriteAll(int fd, std::string_view data)
{
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done,
                               static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

void RunTestHook()
{
  if (void (*hook)() = g_TestHook.load()) hook();
}

// Removes "<name>.~<pid>.<n>.tmp" files in dir that a process which no longer exists left
// behind (a save cut short by SIGKILL or a power loss). A live process's are its own business.
void RemoveLeftoverTemporaries(const std::string& dir, const std::string& name)
{
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::string prefix = name + ".~";
  const std::string_view suffix = ".tmp";
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry = e->d_name;
    if (entry.size() <= prefix.size() + suffix.size() || entry.substr(0, prefix.size()) != prefix ||
        entry.substr(entry.size() - suffix.size()) != suffix)
      continue;
    // "<pid>.<n>" between them, both decimal.
    const std::string_view middle =
        entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    const size_t dot = middle.find('.');
    const auto decimal = [](std::string_view s) {
      if (s.empty() || s.size() > 10) return false;
      for (char c : s)
        if (c < '0' || c > '9') return false;
      return true;
    };
    if (dot == std::string_view::npos || !decimal(middle.substr(0, dot)) ||
        !decimal(middle.substr(dot + 1)))
      continue;
    const long long pid = std::atoll(std::string(middle.substr(0, dot)).c_str());
    if (pid <= 0 || pid > 0x7FFFFFFF || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = dir + "/" + std::string(entry);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(d);
}

// Writes the file in place: its own inode keeps owner, group, mode and links.
int WriteInPlace(const std::string& target, std::string_view data)
{
  const int fd = OpenRegularFileForWriting(target, O_WRONLY);
  if (fd < 0) return errno;
  int err = 0;
  // Reserve the space first: a full disk or quota then fails before the file changes.
  if (!data.empty() &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(data.size())) != 0 &&
      (errno == ENOSPC || errno == EDQUOT))
    err = errno;
  if (err == 0) err = WriteAll(fd, data);
  if (err == 0) RunTestHook();
  if (err == 0 && ::ftruncate(fd, static_cast<off_t>(data.size())) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

// The file's directory is synced after a rename so that the new name survives a power loss.
void SyncDirectory(const std::string& dir)
{
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string FullFilePath(const std::string& fileName)
{
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p = fs::absolute(fileName, ec);
  if (ec) return fileName;
  fs::path r = p.root_path();
  for (const fs::path& part : p.relative_path())
    if (!part.empty() && part != ".") r /= part;
  return r.string();
}

bool FileWriteTarget(const std::string& path, std::string& target)
{
  namespace fs = std::filesystem;
  constexpr int kMaxLinks = 40;  // as many as the system itself follows
  fs::path p = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    std::error_code ec;
    const fs::path dir = fs::canonical(p.parent_path(), ec);
    const fs::path name = p.filename();
    if (ec || name.empty() || name == "." || name == "..") {
      errno = ec ? ec.value() : EISDIR;
      return false;
    }
    p = dir / name;
    const fs::file_type type = fs::symlink_status(p, ec).type();
    if (type == fs::file_type::none) {  // cannot be asked
      errno = ec ? ec.value() : EIO;
      return false;
    }
    if (type != fs::file_type::symlink) {  // a file, or none there yet
      target = p.string();
      return true;
    }
    const fs::path next = fs::read_symlink(p, ec);
    if (ec || next.empty()) {
      errno = ec ? ec.value() : ENOENT;
      return false;
    }
    p = dir / next;  // an absolute link replaces the directory
  }
  errno = ELOOP;
  return false;
}

int SaveFileKeepingOwner(const std::string& fileName, std::string_view data)
{
  std::string target;
  if (!FileWriteTarget(FullFilePath(fileName), target)) return errno;  // set on every failure
  const std::filesystem::path targetPath = target;
  const std::string dir = targetPath.parent_path().string();

  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (exists && !S_ISREG(st.st_mode)) return ENXIO;
  // A file the user made read-only stays as it is, whoever runs the program: the system lets
  // root write any file, so a file without a single write permission bit counts as read-only
  // too. The rights asked are those the file would be opened with (the effective ids).
  if (exists && ((st.st_mode & 0222) == 0 ||
                 ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0))
    return EACCES;

  RemoveLeftoverTemporaries(dir, targetPath.filename().string());

  const ExitSignalsHeld held;
  if (exists && st.st_nlink > 1) return WriteInPlace(target, data);

  static std::atomic<unsigned> counter{0};
  const std::string temp = target + ".~" + std::to_string(::getpid()) + "." +
                           std::to_string(counter.fetch_add(1)) + ".tmp";
  // A new file gets the mode the user's umask allows, as any file the program creates.
  const int fd =
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
  if (fd < 0) {
    // A directory this user may not write, holding a file the user may: write that file.
    const int err = errno;
    return exists && (err == EACCES || err == EPERM) ? WriteInPlace(target, data) : err;
  }
  // Owner and group first (a change of owner clears the set-id bits), then the mode.
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
      ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    // A copy this user cannot give the file's owner or group would take the file over: the
    // file is written in place instead.
    const int err = ::close(fd) != 0 ? errno : 0;
    ::unlink(temp.c_str());
    return err != 0 ? err : WriteInPlace(target, data);
  }
  int err = exists && ::fchmod(fd, st.st_mode & 07777) != 0 ? errno : 0;
  if (err == 0) err = WriteAll(fd, data);
  if (err == 0) RunTestHook();
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0)
    ::unlink(temp.c_str());
  else
    SyncDirectory(dir);
  return err;
}

bool HoldExitSignalDuringSave(int signal)
{
  unsigned s = g_SaveState.load();
  do {
    if ((s & kCountMask) == 0) return false;
  } while (!g_SaveState.compare_exchange_weak(
      s, (s & kCountMask) | (static_cast<unsigned>(signal) << 16)));
  return true;
}

bool ExitSignalHeldBack() { return (g_SaveState.load() >> 16) != 0; }

void SetFileSaveTestHook(void (*hook)()) { g_TestHook.store(hook); }
