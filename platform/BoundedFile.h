#pragma once
// The one reader of whole files that the program reads by itself or on the user's command
// (settings files, command files, transmit texts). It never waits and never reads without
// limit: the file is opened non-blocking, so a FIFO in its place cannot stop the program in
// open(); anything but a regular file (a FIFO, a device, a directory) and a file larger than the
// limit are refused with a text that names the file, and nothing of it is read.
//
// The openers below serve the files the program streams or writes itself: they never wait on
// a FIFO either, and they refuse anything but a regular file in the same way.
#include <string>

#include <sys/types.h>

// Largest file read by default: every text file of the program is a few kB.
inline constexpr long long kMaxReadFileSize = 16LL << 20;

enum class BoundedReadResult {
  Read,        // data holds the whole file
  Missing,     // there is no such file (ENOENT; also a dangling link)
  Unreadable,  // there but cannot be opened or read (no permission, descriptor limit, I/O error)
  Refused,     // not a regular file, or larger than maxSize
};

// Reads the whole file into data (empty unless Read). *error (may be null) gets why it was not
// read, a text to show as it stands: "Could not read <fileName>: <system error>" when missing
// or unreadable (errno then holds that error), "<fileName> is not a regular file" or
// "<fileName> is larger than <maxSize in MB> MB" when refused; it is cleared when the file is
// read. The file's name is used as given.
BoundedReadResult ReadBoundedFile(const std::string& fileName, std::string& data,
                                  std::string* error = nullptr,
                                  long long maxSize = kMaxReadFileSize);

// Opens a file for reading without waiting (O_NONBLOCK, which is cleared again once it is open,
// so reads of a regular file behave as usual) and refuses anything but a regular file: for
// readers that stream a file of their own format (wave files, plot and reference files) rather
// than read it whole. The descriptor (close-on-exec), or -1 with errno set (ENXIO for a file
// that is not a regular file).
int OpenRegularFileForReading(const std::string& fileName);

// Opens a file for writing without waiting: flags are O_WRONLY or O_RDWR with any of O_CREAT,
// O_EXCL, O_TRUNC and O_APPEND. Anything but a regular file in the file's place (a FIFO, a
// device, a directory; a link is followed) is refused before it is opened, so that a FIFO
// without a reader cannot stop the program in open() and no device sees an open or a write;
// the open itself is non-blocking too, for a FIFO put in the file's place meanwhile. O_TRUNC
// empties the file only once it is known to be a regular one. The descriptor (close-on-exec,
// blocking again once open), or -1 with errno set (ENXIO for a file that is not a regular file).
int OpenRegularFileForWriting(const std::string& fileName, int flags, mode_t mode = 0666);

// True when nothing is in the file's place or a regular file is (a link is followed); false,
// with errno ENXIO, for anything else (a FIFO, a device, a directory). For the users of a file
// that do not open it themselves: a writer that replaces a file whole (a temporary file renamed
// over it) must leave anything else alone, and the dynamic loader would wait on a FIFO.
bool IsMissingOrRegularFile(const std::string& fileName);

// Why a file could not be opened, for a message after its name: "not a regular file" for the
// refusals above (ENXIO), the system's text for any other error.
const char* FileOpenErrorText(int err);
