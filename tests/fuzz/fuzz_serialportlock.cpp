// Lock files of serial devices, written by any program: the pid their content names. It is
// never negative, and a lock file as this program writes it (ten digits and a newline) reads
// back to the pid written.
#include <cstdint>
#include <cstdio>

#include "platform/SerialPortLock.h"
#include "tests/fuzz/FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const int pid = SerialPortLock_ParsePid(reinterpret_cast<const char*>(data), size);
  VT_FUZZ_CHECK(pid >= 0);
  if (pid > 0) {
    char written[16];
    std::snprintf(written, sizeof written, "%10d\n", pid);
    VT_FUZZ_CHECK(SerialPortLock_ParsePid(written, 11) == pid);
  }
  return 0;
}
