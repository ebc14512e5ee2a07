// Whole-file saves that keep the file's owner, group, mode and links (see FileSave.h).
#include "platform/FileSave.h"

#include "platform/BoundedFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <attr/libattr.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Saves running (low 16 bits) and the exit signal held back for them (the bits above).
std::atomic<unsigned> g_SaveState{0};
constexpr unsigned kCountMask = 0xFFFFu;
std::atomic<void (*)()> g_TestHook{nullptr};
std::atomic<int (*)(int, off_t)> g_ReserveHook{nullptr};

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

// Writes data at offset.
int WriteAll(int fd, std::string_view data, size_t offset = 0)
{
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done,
                               static_cast<off_t>(offset + done));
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

// Longest ".~<pid>.<n>.tmp": both numbers are unsigned 32-bit values at most.
constexpr size_t kTemporarySuffixMax = 2 + 10 + 1 + 10 + 4;

// The part of the file's name that its temporary files begin with: the whole name, or as much
// of it as leaves room for the suffix in the longest name the directory takes (cut between
// characters of a UTF-8 name, never inside one).
std::string TemporaryStem(const std::string& dir, const std::string& name)
{
  const long max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  const size_t limit = max > 0 && max < NAME_MAX ? static_cast<size_t>(max) : NAME_MAX;
  if (name.size() + kTemporarySuffixMax <= limit) return name;
  size_t keep = limit > kTemporarySuffixMax ? limit - kTemporarySuffixMax : 1;
  while (keep > 1 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep);
}

// Removes "<stem>.~<pid>.<n>.tmp" files in dir that a process which no longer exists left
// behind (a save cut short by SIGKILL or a power loss). A live process's are its own business.
void RemoveLeftoverTemporaries(const std::string& dir, const std::string& stem)
{
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::string prefix = stem + ".~";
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

// Reserves the first length bytes of the file (without changing its length): 0, or the
// error (EOPNOTSUPP where the file system cannot reserve).
int ReserveSpace(int fd, off_t length)
{
  if (int (*hook)(int, off_t) = g_ReserveHook.load()) return hook(fd, length);
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0 ? 0 : errno;
}

// Where space cannot be reserved: writing over the old contents takes no new blocks, except
// where they have holes (blocks never written, fewer than the length asks); those must be free
// on the file system. 0, or ENOSPC.
int CheckRoomForHoles(int fd, const struct stat& st, size_t overwritten)
{
  struct statvfs vfs {};
  if (overwritten == 0 || ::fstatvfs(fd, &vfs) != 0 || vfs.f_frsize == 0) return 0;
  const unsigned long long block = vfs.f_frsize;
  const unsigned long long needed = (overwritten + block - 1) / block * block;
  const unsigned long long allocated = static_cast<unsigned long long>(st.st_blocks) * 512u;
  if (allocated >= needed) return 0;
  // Root may use the blocks the file system keeps back for it.
  const unsigned long long free = (::geteuid() == 0 ? vfs.f_bfree : vfs.f_bavail) * block;
  return free >= needed - allocated ? 0 : ENOSPC;
}

// Writes the open file in place: its own inode keeps owner, group, mode, links and attributes.
// Nothing of the file changes unless the whole new contents fit. The file system reserves the
// space first where it can (a full disk or quota fails there); then the part beyond the old end
// is written first, and when that fails (a full disk where nothing could be reserved, the
// file-size limit) the file is cut back to its old length, as it was. Only then are the old
// contents written over, which takes no new space.
int WriteOpenFileInPlace(int fd, std::string_view data)
{
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  const size_t oldSize = static_cast<size_t>(st.st_size);
  const size_t overwritten = std::min(oldSize, data.size());
  if (!data.empty()) {
    const int reserved = ReserveSpace(fd, static_cast<off_t>(data.size()));
    if (reserved == ENOSPC || reserved == EDQUOT) return reserved;
    if (reserved != 0) {
      if (const int err = CheckRoomForHoles(fd, st, overwritten)) return err;
    }
  }
  if (data.size() > oldSize) {
    if (const int err = WriteAll(fd, data.substr(oldSize), oldSize)) {
      // Only bytes beyond the old end were written: cut them off again.
      while (::ftruncate(fd, static_cast<off_t>(oldSize)) != 0 && errno == EINTR) {
      }
      return err;
    }
  }
  int err = WriteAll(fd, data.substr(0, overwritten));
  if (err == 0) RunTestHook();
  if (err == 0 && ::ftruncate(fd, static_cast<off_t>(data.size())) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  return err;
}

int WriteInPlace(const std::string& target, std::string_view data)
{
  const int fd = OpenRegularFileForWriting(target, O_WRONLY);
  if (fd < 0) return errno;
  int err = WriteOpenFileInPlace(fd, data);
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

// The names of the extended attributes of a file (fd >= 0: that file, else the one at path,
// not followed), or false with errno. A file system without them has none.
bool AttributeNames(int fd, const std::string& path, std::vector<std::string>& names)
{
  names.clear();
  std::string buf;
  for (;;) {
    const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::llistxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    if (size == 0) return true;
    buf.resize(static_cast<size_t>(size));
    const ssize_t got = fd >= 0 ? ::flistxattr(fd, buf.data(), buf.size())
                                : ::llistxattr(path.c_str(), buf.data(), buf.size());
    if (got < 0 && errno == ERANGE) continue;  // one was added meanwhile
    if (got < 0) return false;
    buf.resize(static_cast<size_t>(got));
    break;
  }
  for (size_t i = 0; i < buf.size();) {
    const size_t end = buf.find('\0', i);
    const std::string name = buf.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (!name.empty()) names.push_back(name);
    if (end == std::string::npos) break;
    i = end + 1;
  }
  return true;
}

// Every attribute moves with the file's contents, the ACLs included; only those that the
// system's list (/etc/xattr.conf) says never to copy stay behind.
int CopiedAttribute(const char* name, struct error_context* ctx)
{
  return attr_copy_action(name, ctx) != ATTR_ACTION_SKIP;
}

// Gives the temporary file (fd, named temp) every extended attribute of the file, its ACL
// included, and no other: an attribute the new file took from its directory (a default ACL)
// goes again. False when that cannot be done: an attribute this user may not read or give.
bool CopyAttributes(const std::string& file, const std::string& temp, int fd)
{
  std::vector<std::string> from, to;
  if (!AttributeNames(-1, file, from)) return false;
  from.erase(std::remove_if(from.begin(), from.end(),
                            [](const std::string& n) { return !CopiedAttribute(n.c_str(), nullptr); }),
             from.end());
  if (!from.empty()) {
    const int source = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (source < 0) return false;
    const int copied = attr_copy_fd(file.c_str(), source, temp.c_str(), fd, CopiedAttribute, nullptr);
    ::close(source);
    if (copied != 0) return false;
  }
  if (!AttributeNames(fd, temp, to)) return false;
  for (const std::string& name : to)
    if (CopiedAttribute(name.c_str(), nullptr) &&
        std::find(from.begin(), from.end(), name) == from.end() &&
        ::fremovexattr(fd, name.c_str()) != 0)
      return false;
  return true;
}

// The file's directory is synced after a rename so that the new name survives a power loss.
void SyncDirectory(const std::string& dir)
{
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The rule the kernel applies to links in world-writable sticky directories such as /tmp
// (fs.protected_symlinks): a link there is followed only when it belongs to the one who
// follows it or to the directory's owner, so that nobody can lead another user's writes
// (root's above all) to a file of their choosing.
bool MayFollowLink(const struct stat& dir, const struct stat& link)
{
  if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// The components of a path in order; a path that ends with "/" ends with an empty one.
void AppendComponents(const std::string& path, std::deque<std::string>& out, bool atFront)
{
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    const size_t end = std::min(path.find('/', i), path.size());
    if (end > i) parts.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  if (!path.empty() && path.back() == '/') parts.emplace_back();
  if (atFront)
    out.insert(out.begin(), parts.begin(), parts.end());
  else
    out.insert(out.end(), parts.begin(), parts.end());
}

std::string ChildPath(const std::string& dir, const std::string& name)
{
  return dir == "/" ? "/" + name : dir + "/" + name;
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
  constexpr int kMaxLinks = 40;  // as many as the system itself follows
  // The real directory reached so far (no link in it), and the components still to go.
  std::string dir = "/";
  if (path.empty() || path.front() != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return false;
    dir = cwd;
  }
  std::deque<std::string> rest;
  AppendComponents(path, rest, false);
  int links = 0;
  while (!rest.empty()) {
    const std::string name = rest.front();
    rest.pop_front();
    const bool last = rest.empty();
    if (name.empty() || name == "." || name == "..") {
      if (last) {  // a name that can only be a directory
        errno = EISDIR;
        return false;
      }
      if (name == ".." && dir != "/") dir.erase(std::max<size_t>(dir.rfind('/'), 1));
      continue;
    }
    const std::string p = ChildPath(dir, name);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      if (!last || errno != ENOENT) return false;
      target = p;  // none there yet
      return true;
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat dirSt {};
      if (::stat(dir.c_str(), &dirSt) != 0) return false;
      if (!MayFollowLink(dirSt, st)) {
        errno = EACCES;
        return false;
      }
      if (++links > kMaxLinks) {
        errno = ELOOP;
        return false;
      }
      std::string text(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + PATH_MAX, '\0');
      const ssize_t n = ::readlink(p.c_str(), text.data(), text.size());
      if (n < 0) return false;
      if (n == 0) {
        errno = ENOENT;
        return false;
      }
      text.resize(static_cast<size_t>(n));
      if (text.front() == '/') dir = "/";  // an absolute link replaces the directory
      AppendComponents(text, rest, true);
      continue;
    }
    if (last) {  // a file (or anything else, which the caller refuses)
      target = p;
      return true;
    }
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    dir = p;
  }
  errno = EISDIR;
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

  const std::string stem = TemporaryStem(dir, targetPath.filename().string());
  RemoveLeftoverTemporaries(dir, stem);

  const ExitSignalsHeld held;
  if (exists && st.st_nlink > 1) return WriteInPlace(target, data);

  static std::atomic<unsigned> counter{0};
  const std::string temp = (targetPath.parent_path() / stem).string() + ".~" +
                           std::to_string(::getpid()) + "." +
                           std::to_string(counter.fetch_add(1)) + ".tmp";
  // A new file gets the mode the user's umask allows, as any file the program creates.
  const int fd =
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
  if (fd < 0) {
    // A directory this user may not write, holding a file the user may: write that file.
    const int err = errno;
    return exists && (err == EACCES || err == EPERM) ? WriteInPlace(target, data) : err;
  }
  // A copy that cannot be given what the file has would take it away from the file: the file
  // is written in place instead.
  const auto inPlaceInstead = [&] {
    const int err = ::close(fd) != 0 ? errno : 0;
    ::unlink(temp.c_str());
    return err != 0 ? err : WriteInPlace(target, data);
  };
  // Owner and group first (a change of owner clears the set-id bits), then the extended
  // attributes (an ACL sets mode bits too), then the mode.
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
      ::fchown(fd, st.st_uid, st.st_gid) != 0)
    return inPlaceInstead();
  if (exists && !CopyAttributes(target, temp, fd)) return inPlaceInstead();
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

void SetFileSaveReserveHook(int (*reserve)(int fd, off_t length)) { g_ReserveHook.store(reserve); }
