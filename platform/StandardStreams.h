#pragma once
// The standard streams of a process started with some of them closed (a launcher or a daemon
// may start the program so).

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (0 for reading, 1 and 2 for
// writing). Call first thing in main, before anything opens a file: otherwise the next file,
// pipe or socket opened takes the free number, and whatever the program or a library writes to
// stdout or stderr goes into it (the exit-signal pipe would read a warning as a signal).
void OpenClosedStandardStreams();
