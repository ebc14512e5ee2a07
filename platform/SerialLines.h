#pragma once
// Control lines of a serial port (RTS, DTR, and TXD through the break condition) through the
// terminal ioctls. Tests replace the ioctl call to watch the lines without a port.
#include <string>

#include "platform/SerialPortLock.h"

// Device of COM<port> (1..4): $VARTUMO_COM<port> when set and not empty, else
// /dev/ttyS<port - 1>. Empty for other numbers.
std::string SerialLines_DeviceName(int port);

// Why SerialLines_Open refused a port in use (errno EBUSY), or what it found.
struct SerialLinesUse {
  enum Kind {
    FREE,         // not in use
    LOCK_FILE,    // a lock file names a running process (holder), or cannot be read (pid 0)
    OPEN,         // another process has the device open (holder)
    EXCLUSIVE,    // the device refuses to open (its exclusive flag) and no holder was found
  } kind = FREE;
  SerialPortHolder holder;
  std::string lockFile;         // LOCK_FILE: the lock file's path
  bool unseen = false;          // EXCLUSIVE: some processes could not be looked at (another
                                // user's); when false no process holds it: the flag is a
                                // leftover of a program that ended, which only root can clear
  bool clearedExclusive = false;  // opened: a leftover exclusive flag was cleared
};
// The reason in words, after "in use" ("in use by another program: minicom (pid 812)").
std::string SerialLines_UseText(const SerialLinesUse& use);

// Opens a serial device for reading and writing without making it the controlling terminal
// and clears RTS and DTR at once (opening raises both on a serial port). Whether another program
// or another copy of this one uses it is decided before the device is opened, without any open
// of it: by its lock file and by a look at the descriptors every process holds (see
// platform/SerialPortLock.h); a port in use is refused with EBUSY and never opened, since on a
// serial port the open alone raises RTS and DTR, also under the first user's hands. Taken: the
// lock file names this process until SerialLines_Close, and a serial port (not a pseudo-
// terminal) is held exclusively (TIOCEXCL) against other programs. An exclusive flag found set
// while no process holds the device is a leftover of a program that ended: it is cleared.
// -1 on failure (errno tells why: EBUSY in use, ENOTTY not a terminal); *use (optional) says
// what was found.
int SerialLines_Open(const std::string& device, SerialLinesUse* use = nullptr);
// Raises (on) or drops one modem line: TIOCM_RTS or TIOCM_DTR. False when the device refuses.
bool SerialLines_SetModemLine(int fd, int line, bool on);
// Starts (on) or ends the break condition, which drives TXD to its active level.
bool SerialLines_SetBreak(int fd, bool on);
// Drops RTS and DTR, closes, and removes the lock file. False for fd < 0.
bool SerialLines_Close(int fd);

// Test hook: replaces ioctl() for the calls above (nullptr restores it).
using SerialLinesIoctlFunc = int (*)(int fd, unsigned long request, void* arg);
void SerialLines_SetIoctlHook(SerialLinesIoctlFunc func);
