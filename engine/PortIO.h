#pragma once
// Serial-port control lines for transmitter keying, and the PC speaker.
//
// COM1..COM4 are /dev/ttyS0..3 unless VARTUMO_COM1..VARTUMO_COM4 name another device (for
// instance /dev/ttyUSB0). A port another program or another copy uses is refused before it is
// opened (platform/SerialLines.h); a free one is opened and RTS and DTR are cleared at once,
// because opening raises both and that would key the transmitter. RTS and DTR are switched
// with the modem-control ioctls, TXD through the break condition. All calls come from the
// GUI thread.
#include <functional>
#include <string>

// Configured port number (MachineConfig.PttPortNumber 1..4) when one is open or configured;
// 0 when none. Kept under its old name: non-zero means a port is configured.
extern unsigned short g_ComPortBaseAddress;
// The open serial line's file descriptor, -1 when closed.
extern int g_ComPortHandle;

// Start-up hook (step 7 of the main window's start-up); nothing to prepare at present.
void PortIO_Init();
// Closes an open port, then opens the port MachineConfig.PttPortNumber names (1..4). False
// when none is configured (0), the number is out of range, or the device cannot be opened; the
// reason goes to the Errors page ("Cannot open COM1 (/dev/ttyS0): in use by another program:
// minicom (pid 812) has it open"), and is kept for the notice below.
bool ComPort_Open();
// Where the user is told, once per refused opening, that keying goes nowhere: called with the
// reason at the first ComPort_SetKeyingOutput(true) on a keying line while the configured port
// is not open; inUse tells whether another program or copy holds the port (otherwise the
// device could not be opened: missing, no access). The main window installs it (a message box
// and its status line).
using ComPortNoticeHook = std::function<void(const std::string& text, bool inUse)>;
void ComPort_SetNoticeHook(ComPortNoticeHook hook);
// Switches RTS and DTR off and closes the port; false when none was open.
bool ComPort_Close();
void ComPort_CloseIfOpen();
// Set or clear one line; false when no port is open or the device refuses. The first refusal
// of an opened port goes to the Errors page (DebugPrintf) with the port's name and the
// system's reason, once; every later call tries again without repeating it.
bool ComPort_SetRTS(bool on);
bool ComPort_SetDTR(bool on);
bool ComPort_SetTXD(bool on);
// Switches the line MachineConfig.PttLineNr chooses: 1 TXD, 2 RTS, 3 DTR; others nothing.
void ComPort_SetKeyingOutput(bool on);

// hz > 0 sounds the PC speaker at that frequency, hz <= 0 silences it. Through the kernel's
// PC-speaker input device or the console's tone ioctl; without either it does nothing and
// says so once in the debug messages. The speaker is silenced when the program exits.
void SpeakerTone(int hz);
