#pragma once
// The one writer of whole files the user keeps (settings and other INI files, the command
// window's text files, saved received text), and the one resolution of their names.
//
// A save changes the contents of the user's file, never the file itself: its owner, group,
// mode, ACL, extended attributes and hard links stay as they were, whoever runs the program
// (root too). A file without a
// single write permission bit is never written over, also by root. A symbolic link is written
// through to the end of its chain, never replaced. Anything but a regular file in the file's
// place (a FIFO, a device, a directory) is left alone. A link in a world-writable sticky
// directory (such as /tmp) that belongs neither to this user nor to the directory's owner is
// not followed, as the kernel does not follow it there (fs.protected_symlinks): the save is
// refused.
//
// A file with one link whose owner, group and extended attributes the new copy can take is
// replaced atomically: the new contents go to a temporary file "<name>.~<pid>.<n>.tmp" beside
// it (a name near the longest the directory takes is cut short there, so that the temporary
// name fits), which gets the file's owner, group, extended attributes (its ACL included) and
// mode, is synced, and is renamed over the file. Otherwise (several hard links, or an owner,
// group or attribute this user cannot give a file, or a directory this user cannot write) the
// file is written in place, and nothing of it changes unless the whole new contents fit, on any
// file system: its space is reserved first where the file system can, the part beyond the old
// end is written next (the file is cut back to its old length when that fails), and only then
// are the old contents overwritten; the file is cut to the new length and synced.
//
// The exit signals (SIGTERM, SIGINT, SIGHUP) are held while a save runs: an exit that a signal
// asks for at once (see ExitSignals.h) waits for the save to end, so neither a temporary file
// nor a half-written file is left behind. A save also removes temporary files of its name that
// a process which no longer exists left behind.
#include <string>
#include <string_view>

#include <sys/types.h>

// The full path of a file name: relative names are taken from the current directory, and "."
// components and doubled separators are dropped. ".." stays: after a linked directory it leads
// where the system takes it, not to the lexical parent. Every settings file is named by it.
std::string FullFilePath(const std::string& fileName);

// The file a write of path (a full path) goes to, found as the system finds the file it opens:
// each step's directory is taken as it really is (links among its directories followed), and
// when the name there is a symbolic link, its text is taken from that real directory, to the end
// of the chain, whether the last file exists or not (a dangling link is written through, never
// replaced by a file). Every link on the way, a directory's too, is followed only as the kernel
// follows it in a world-writable sticky directory (see above). False for a chain that loops or
// is longer than the system follows, a directory that is not there, a link that cannot be read
// or may not be followed; errno then says why (ELOOP for a chain that does not end, EACCES for
// a link not followed).
bool FileWriteTarget(const std::string& path, std::string& target);

// Writes data as the whole contents of the file named (relative to the current directory).
// 0 on success, else the system's error number: EACCES for a file without write permission
// (for root: without any write permission bit) or behind a link not followed, ENXIO for
// anything but a regular file in its place, ELOOP for a chain of links that does not end,
// ENOENT for a directory that is not there, or the error of the failed step (ENOSPC for a full
// disk). On failure the file is as it was (except for an in-place write that failed while it
// wrote over the old contents, which takes no new space: an I/O error).
int SaveFileKeepingOwner(const std::string& fileName, std::string_view data);

// For the exit signal handler (async-signal-safe): when a save is running, notes the signal to
// be raised with its default action as soon as the last running save has ended, and returns
// true; false when no save runs (the caller acts at once).
bool HoldExitSignalDuringSave(int signal);

// True when a signal is held back for a save that still runs.
bool ExitSignalHeldBack();

// Called inside every save after the contents are written and before the file is replaced
// (tests only: a save that is caught at its most fragile point). nullptr for none.
void SetFileSaveTestHook(void (*hook)());

// Stands in for the file system's reservation of a file's first length bytes in an in-place
// save (tests only: a file system that cannot reserve, EOPNOTSUPP). Returns 0 or an error
// number. nullptr: the file system's own (fallocate).
void SetFileSaveReserveHook(int (*reserve)(int fd, off_t length));
