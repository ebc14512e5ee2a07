// Serial-port control lines through the terminal ioctls.
#include "platform/SerialLines.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace {

int SystemIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

std::atomic<SerialLinesIoctlFunc> g_Ioctl{SystemIoctl};

int Ioctl(int fd, unsigned long request, void* arg)
{
  return g_Ioctl.load(std::memory_order_acquire)(fd, request, arg);
}

// The lock file of each open port, removed when it closes.
std::mutex g_LocksMutex;
std::vector<std::pair<int, std::string>> g_Locks;

// Pseudo-terminal slaves (Unix 98 majors 136..143, the old BSD ones 3): virtual keying ports.
// The exclusive flag of a pseudo-terminal outlives its holder as long as the other side stays
// open, so a copy killed with -9 would leave it set, and only root could open the port again.
bool IsPseudoTerminal(dev_t rdev)
{
  const unsigned major = ::major(rdev);
  return (major >= 136 && major <= 143) || major == 3;
}

}  // namespace

void SerialLines_SetIoctlHook(SerialLinesIoctlFunc func)
{
  g_Ioctl.store(func ? func : SystemIoctl, std::memory_order_release);
}

std::string SerialLines_DeviceName(int port)
{
  if (port < 1 || port > 4) return {};
  const std::string var = "VARTUMO_COM" + std::to_string(port);
  const char* env = std::getenv(var.c_str());
  if (env && *env) return env;
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::string SerialLines_UseText(const SerialLinesUse& use)
{
  auto holder = [&] {
    const std::string name = use.holder.program.empty() ? "a program" : use.holder.program;
    return name + " (pid " + std::to_string(use.holder.pid) + ")";
  };
  switch (use.kind) {
    case SerialLinesUse::LOCK_FILE:
      if (use.holder.pid == 0)
        return "in use by another program: lock file " + use.lockFile + " cannot be read";
      return "in use by another program: " + holder() + ", lock file " + use.lockFile;
    case SerialLinesUse::OPEN: return "in use by another program: " + holder() + " has it open";
    case SerialLinesUse::EXCLUSIVE:
      if (use.unseen)
        return "held exclusively by a program of another user, or left so by a program that "
               "ended (a start as root clears a leftover flag)";
      return "the exclusive flag was left set by a program that ended (no program holds the "
             "port); only root can clear it";
    case SerialLinesUse::FREE: break;
  }
  return "free";
}

int SerialLines_Open(const std::string& device, SerialLinesUse* useOut)
{
  SerialLinesUse use;
  const auto fail = [&](int err) {
    if (useOut) *useOut = use;
    errno = err;
    return -1;
  };
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0) return fail(errno);
  if (!S_ISCHR(st.st_mode)) return fail(ENOTTY);

  // Decided before any open: on a serial port the open itself raises RTS and DTR, and a close
  // that is not the last one leaves them raised under the first user's hands.
  bool unseen = false;
  use.holder = SerialPortLock_FindOpener(st.st_rdev, &unseen);
  if (use.holder.pid != 0) {
    use.kind = SerialLinesUse::OPEN;
    return fail(EBUSY);
  }
  std::string lockFile;
  if (!SerialPortLock_Take(device, &lockFile, &use.holder)) {
    use.kind = SerialLinesUse::LOCK_FILE;
    use.lockFile = SerialPortLock_FileName(device);
    return fail(EBUSY);
  }

  // Non-blocking so that a port waiting for carrier does not hang the open.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const auto refuse = [&](int err) {
    if (fd >= 0) ::close(fd);
    SerialPortLock_Release(lockFile);
    if (err == EBUSY) {
      // Nobody found, yet the device refuses this user: its exclusive flag is set.
      use.kind = SerialLinesUse::EXCLUSIVE;
      use.unseen = unseen;
    }
    return fail(err);
  };
  if (fd < 0) return refuse(errno);
  if (!::isatty(fd)) return refuse(ENOTTY);
  // Opening raised RTS and DTR: drop them before anything else, they may key a transmitter.
  int lines = TIOCM_RTS | TIOCM_DTR;
  Ioctl(fd, TIOCMBIC, &lines);
  // No process holds the port, so an exclusive flag still set is a leftover of a program that
  // ended (here only root gets this far with it set).
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    Ioctl(fd, TIOCNXCL, nullptr);
    use.clearedExclusive = true;
  }
  if (!IsPseudoTerminal(st.st_rdev) && Ioctl(fd, TIOCEXCL, nullptr) != 0) return refuse(errno);
  {
    std::lock_guard<std::mutex> lock(g_LocksMutex);
    g_Locks.emplace_back(fd, lockFile);
  }
  if (useOut) *useOut = use;
  return fd;
}

bool SerialLines_SetModemLine(int fd, int line, bool on)
{
  if (fd < 0) return false;
  int bits = line;
  return Ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool SerialLines_SetBreak(int fd, bool on)
{
  if (fd < 0) return false;
  return Ioctl(fd, on ? TIOCSBRK : TIOCCBRK, nullptr) == 0;
}

bool SerialLines_Close(int fd)
{
  if (fd < 0) return false;
  int lines = TIOCM_RTS | TIOCM_DTR;
  Ioctl(fd, TIOCMBIC, &lines);
  Ioctl(fd, TIOCCBRK, nullptr);
  Ioctl(fd, TIOCNXCL, nullptr);
  ::close(fd);
  std::string lockFile;
  {
    std::lock_guard<std::mutex> lock(g_LocksMutex);
    for (auto it = g_Locks.begin(); it != g_Locks.end(); ++it) {
      if (it->first != fd) continue;
      lockFile = std::move(it->second);
      g_Locks.erase(it);
      break;
    }
  }
  SerialPortLock_Release(lockFile);
  return true;
}
