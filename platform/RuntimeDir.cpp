#include "platform/RuntimeDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A directory of this user that nobody else may write into (and, for our own /tmp one,
// nobody else may enter).
bool IsPrivateDir(const std::string& dir, mode_t forbidden)
{
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & forbidden) == 0;
}

}  // namespace

std::string PrivateRuntimeDir(std::string* error)
{
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/' && IsPrivateDir(xdg, S_IWGRP | S_IWOTH)) return xdg;
  const std::string dir = "/tmp/vartumo-" + std::to_string(::geteuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot create " + dir + ": " + std::strerror(errno);
    return {};
  }
  if (!IsPrivateDir(dir, S_IRWXG | S_IRWXO)) {
    if (error) *error = dir + " is not a private directory of this user";
    return {};
  }
  return dir;
}
