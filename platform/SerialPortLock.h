#pragma once
// Who uses a serial device, found without opening it: the lock file of the serial-device
// convention and a look at every process's open descriptors (as fuser reads them from /proc).
//
// Lock file: LCK..<device> in the system's lock directory (/var/lock, else /run/lock), where
// <device> is the device's path below /dev after symbolic links are resolved, with '/' as '_'
// (/dev/ttyS0 -> LCK..ttyS0, /dev/pts/3 -> LCK..pts_3). It holds the owner's pid as ten ASCII
// digits and a newline; a file whose process is gone is stale and is removed by the next
// taker. A lock directory this user cannot write to leaves the device without a lock file (the
// look at the descriptors still finds a holder).
#include <stddef.h>
#include <sys/types.h>

#include <string>

// A process that uses a serial device.
struct SerialPortHolder {
  int pid = 0;           // 0: none found
  std::string program;   // its name from /proc/<pid>/comm; empty when unreadable
};

// The pid a lock file's content names: ten ASCII digits (leading blanks allowed), or the older
// binary form of four bytes (the last one 0). 0 when the content is neither (only its first 31
// bytes count).
int SerialPortLock_ParsePid(const char* data, size_t size);

// The lock file's path for a device ("" when the device has no name to lock by).
std::string SerialPortLock_FileName(const std::string& device);

// Takes the device's lock file for this process. True when taken (or when the lock directory
// cannot be written, *path then ""); false when a running process holds it (*holder names it)
// or the lock file cannot be read (holder pid 0).
// A stale lock (its process is gone, or it names this process) is removed first.
bool SerialPortLock_Take(const std::string& device, std::string* path, SerialPortHolder* holder);
// Removes a lock file taken by this process; one that names another process stays.
void SerialPortLock_Release(const std::string& path);

// The first process (this one included) that has the character device rdev open through a
// device file below /dev; pid 0 when none. *unseen (optional) tells whether the descriptors of some process could not be read
// (another user's processes, for a user that is not root).
SerialPortHolder SerialPortLock_FindOpener(dev_t rdev, bool* unseen);
