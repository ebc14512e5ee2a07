// Serial-port keying lines and the PC speaker.
#include "engine/PortIO.h"

#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "engine/DebugU1.h"
#include "engine/MachineConfig.h"
#include "engine/PreciseClock.h"
#include "engine/SoundThdMsgQueue.h"
#include "platform/SerialLines.h"
#include "platform/Speaker.h"

unsigned short g_ComPortBaseAddress = 0;
int g_ComPortHandle = -1;

namespace {

// The speaker is looked for on first use; without one this is said once.
bool g_SpeakerSearched = false;
bool g_NoSpeakerSaid = false;

// The open port: "COM<n> (<device>)" for messages, and whether a line of it has failed yet.
std::string g_ComPortName;
bool g_LineFailureSaid = false;
// Why the configured port did not open, and whether the user has been told at a keying.
std::string g_RefusalText;
bool g_RefusalInUse = false;  // the refusal was a port another program or copy holds
bool g_RefusalNoticeGiven = false;
ComPortNoticeHook g_NoticeHook;

// A line that could not be set is said once per opened port on the Errors page, with the
// system's reason: a device that is no serial line (a pseudo-terminal, some adapters) refuses
// every modem-control call, and without the message it looks exactly like a port that keys.
// Later calls still try; the message does not repeat.
bool CheckLine(bool ok, const char* line, bool on)
{
  if (ok || g_ComPortHandle < 0 || g_LineFailureSaid) return ok;
  const int err = errno;
  g_LineFailureSaid = true;
  DebugPrintf(20, GetPreciseUnixTime(true), "%s: cannot %s %s: %s", g_ComPortName.c_str(),
              on ? "set" : "clear", line, std::strerror(err));
  return ok;
}

}  // namespace

void PortIO_Init()
{
  // Nothing to prepare: the port opens with ComPort_Open, the speaker is found on first use.
  // The program's start-up hands SpeakerTone to the interpreter's "sound" command.
}

bool ComPort_Open()
{
  if (g_ComPortHandle >= 0) ComPort_Close();
  g_RefusalText.clear();
  g_RefusalInUse = false;
  g_RefusalNoticeGiven = false;
  const int port = MachineConfig.PttPortNumber;
  if (static_cast<unsigned>(port) > 4u) return false;
  g_ComPortBaseAddress = static_cast<unsigned short>(port);
  if (port == 0) return false;
  const std::string device = SerialLines_DeviceName(port);
  g_ComPortName = "COM" + std::to_string(port) + " (" + device + ")";
  g_LineFailureSaid = false;
  SerialLinesUse use;
  g_ComPortHandle = SerialLines_Open(device, &use);
  if (g_ComPortHandle < 0) {
    // Said once with the reason: a port in use is left alone, so this copy cannot key it.
    const int err = errno;
    const std::string why = use.kind != SerialLinesUse::FREE ? SerialLines_UseText(use) : std::strerror(err);
    g_RefusalText = "Cannot open " + g_ComPortName + ": " + why;
    g_RefusalInUse = use.kind != SerialLinesUse::FREE;
    PutSoundThdMessage(g_RefusalText.c_str());
    return false;
  }
  if (use.clearedExclusive)
    PutSoundThdMessage((g_ComPortName + ": the exclusive flag left by a program that ended was cleared").c_str());
  return true;
}

void ComPort_SetNoticeHook(ComPortNoticeHook hook) { g_NoticeHook = std::move(hook); }

bool ComPort_Close()
{
  if (g_ComPortHandle < 0) return false;
  SerialLines_Close(g_ComPortHandle);
  g_ComPortHandle = -1;
  return true;
}

void ComPort_CloseIfOpen()
{
  if (g_ComPortHandle >= 0) ComPort_Close();
}

bool ComPort_SetRTS(bool on)
{
  if (g_ComPortBaseAddress == 0) return false;
  return CheckLine(SerialLines_SetModemLine(g_ComPortHandle, TIOCM_RTS, on), "RTS", on);
}

bool ComPort_SetDTR(bool on)
{
  if (g_ComPortBaseAddress == 0) return false;
  return CheckLine(SerialLines_SetModemLine(g_ComPortHandle, TIOCM_DTR, on), "DTR", on);
}

bool ComPort_SetTXD(bool on)
{
  if (g_ComPortBaseAddress == 0) return false;
  return CheckLine(SerialLines_SetBreak(g_ComPortHandle, on), "TXD (break)", on);
}

void ComPort_SetKeyingOutput(bool on)
{
  const int line = MachineConfig.PttLineNr;
  // The transmitter does not key: said where the user looks, once per refused opening.
  if (on && line >= 1 && line <= 3 && g_ComPortHandle < 0 && !g_RefusalText.empty() &&
      !g_RefusalNoticeGiven) {
    g_RefusalNoticeGiven = true;
    if (g_NoticeHook) g_NoticeHook("The transmitter is not keyed. " + g_RefusalText + ".", g_RefusalInUse);
  }
  switch (line) {
    case 1: ComPort_SetTXD(on); break;
    case 2: ComPort_SetRTS(on); break;
    case 3: ComPort_SetDTR(on); break;
    default: break;
  }
}

void SpeakerTone(int hz)
{
  if (!g_SpeakerSearched && Speaker_Kind() == SPEAKER_NONE) {
    g_SpeakerSearched = true;
    Speaker_OpenSystem();
  }
  if (Speaker_Kind() == SPEAKER_NONE) {
    if (!g_NoSpeakerSaid) {
      g_NoSpeakerSaid = true;
      PutSoundThdMessage("No PC speaker: neither a tone input device nor the console tone is usable");
    }
    return;
  }
  Speaker_Tone(hz);
}
