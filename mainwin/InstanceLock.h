#pragma once
// Which running instance this is: two lock files, "Vartumo1" and "Vartumo2", in the user's
// private runtime directory, where the sockets are too (PrivateRuntimeDir,
// platform/RuntimeDir.h). The first instance holds "Vartumo1"; a second finds it taken and
// holds "Vartumo2"; a third and every further one finds both taken. The locks are flock()s
// held for the whole run; the kernel frees them when the process ends, also when it dies.
#include <string>

class CInstanceLocks {
public:
  CInstanceLocks() = default;
  ~CInstanceLocks();  // releases what it holds
  CInstanceLocks(const CInstanceLocks&) = delete;
  CInstanceLocks& operator=(const CInstanceLocks&) = delete;

  // Takes the first free lock in dir (created when missing) and returns the instance index:
  // 0 with "Vartumo1", 1 with "Vartumo2", 2 when both are held by others. A lock file is
  // opened without following a link and must be a regular file. One that cannot be used (or
  // an empty dir: there is no private directory) counts as free: the instance takes the number
  // that lock stands for (the first for "Vartumo1"), and Problem() says why.
  int Acquire(const std::string& dir);
  int Index() const { return m_index; }
  // Why a lock could not be used (the file's name and the system's reason); empty when none.
  const std::string& Problem() const { return m_problem; }

private:
  // 1: locked, 0: held by another process, -1: unusable (m_problem set).
  int TryLock(const std::string& dir, const char* name, int& fd);

  int m_fd[2] = {-1, -1};
  int m_index = 0;
  std::string m_problem;
};
