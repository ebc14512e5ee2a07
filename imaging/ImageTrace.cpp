/*
 * Formats text printf-style and appends trace lines to a file. The level and the file name share
 * one mutex with each write. ImageRaiseError traces its text at level 0 before it throws.
 */
#include "imaging/ImageTrace.h"

#include "imaging/TextException.h"
#include "platform/BoundedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex g_traceMutex;
int g_traceLevel = 0;
std::string g_traceFile;
}  // namespace

std::string ImgFormat(const char* fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  // This first pass only measures and consumes ap, so ap2 serves the second pass. For n = 5, the
  // string is sized 5 and 6 bytes are written, the terminator landing in the string's own null
  // slot; a format error (negative n) gives an empty string.
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n));
    std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
  }
  va_end(ap2);
  return out;
}

void SetImageTraceLevel(int level)
{
  std::lock_guard lock(g_traceMutex);
  g_traceLevel = level;
}

void SetImageTraceFile(const std::string& fileName)
{
  std::lock_guard lock(g_traceMutex);
  g_traceFile = fileName;
}

void ImageTrace(int level, const std::string& text)
{
  std::lock_guard lock(g_traceMutex);
  // An empty file name turns tracing off whatever the level.
  if (level > g_traceLevel || g_traceFile.empty()) return;
  // Appended to a regular file only, opened without waiting on a FIFO.
  const int fd = OpenRegularFileForWriting(g_traceFile, O_WRONLY | O_CREAT | O_APPEND);
  if (fd < 0) return;
  // A failed or short write is ignored; tracing never raises errors.
  [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

void ImageRaiseError(int code, const std::string& text)
{
  ImageTrace(0, "Decoder error: " + text + "\n");
  throw CTextException(code, text);
}
