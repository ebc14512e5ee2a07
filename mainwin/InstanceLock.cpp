// Instance numbering through flock'ed lock files.
#include "mainwin/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CInstanceLocks::~CInstanceLocks()
{
  for (int& fd : m_fd) {
    if (fd >= 0) ::close(fd);  // closing the last descriptor releases the flock
    fd = -1;
  }
}

int CInstanceLocks::TryLock(const std::string& dir, const char* name, int& fd)
{
  if (dir.empty()) {
    m_problem = std::string("no private runtime directory for the lock file ") + name;
    return -1;
  }
  std::string path = dir;
  if (path.back() != '/') path += '/';
  path += name;
  // Never through a link, never waiting on a pipe: whatever stands there that is not our
  // regular file is left alone.
  const int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (f < 0) {
    m_problem = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(f);
    m_problem = path + " is not a regular file";
    return -1;
  }
  if (::flock(f, LOCK_EX | LOCK_NB) == 0) {
    fd = f;
    return 1;
  }
  const int e = errno;
  ::close(f);
  if (e == EWOULDBLOCK) return 0;
  m_problem = "cannot lock " + path + ": " + std::strerror(e);
  return -1;
}

int CInstanceLocks::Acquire(const std::string& dir)
{
  m_index = 0;
  m_problem.clear();
  if (TryLock(dir, "Vartumo1", m_fd[0]) != 0) return m_index;  // ours, or not usable
  m_index = 1;
  if (TryLock(dir, "Vartumo2", m_fd[1]) != 0) return m_index;
  m_index = 2;
  return m_index;
}
