#pragma once
// The program's one time-signal decoder, g_Dcf77Decoder, fed by the audio thread through
// Dcf77Dec_ProcessSamples (digimode/DigimodeHooks.h) at the rate of the block the thread passes
// (g_ProcessedBlockRate; g_ProcessingSampleRate when no thread runs), and read by the
// time-decoder window and the digimode terminal.
#include "digimode/Dcf77Decoder.h"

extern Dcf77DecoderState g_Dcf77Decoder;

// The decoded time in Unix seconds (UTC), advanced by the time since the current decoded second
// began (on the precise clock's counter). False for a null pointer; otherwise true, also before
// any minute was decoded (the fields as they stand).
bool Dcf77Dec_GetDecodedTime(double* t);

// The decoded time of a snapshot, `now` seconds on the same clock as its LastSecondTime.
double Dcf77Dec_SnapshotTime(const Dcf77DecodedTime& d, double now);

// The time of the last valid minute, anchored to the last audio that reached the decoder.
// The audio thread counts the decoded time to the last sample of every block in samples; a
// block of digital silence (what the thread passes while no input arrives) brings no audio and
// leaves the anchor where it was. Only the seconds after that last sample come from the clock,
// so once the audio stops the time runs on at the clock's pace from where the audio left it,
// and its deviation from the PC clock stays as it was.
struct Dcf77RunOnTime {
  bool HasValidTime = false;  // a minute passed every check since the reset
  double Time = 0;            // UTC now: the decoded time of the last audio, run on to now
  double Age = 0;             // seconds from the valid minute's mark to now
  double AudioTime = 0;       // UTC (decoded) of the last audio sample
  double SinceAudio = 0;      // seconds from the last audio sample to now (on the audio clock)
  bool HadAudio = false;      // any audio reached the decoder since the program started
  int ZoneHours = 0;          // the valid minute's zone hours and station
  int Station = 0;
  bool Confirmed = false;     // the minute before or after the valid one agreed with it
};

// The run-on time at the precise clock's now (the clock the audio blocks are stamped with).
// False when r is null or no minute was valid since the reset (then only HadAudio and
// SinceAudio are filled in).
bool Dcf77Dec_GetRunOnTime(Dcf77RunOnTime* r);

// Whether the decoded fields come from a complete minute that passed the format's checks (and
// no reset came since).
bool Dcf77Dec_IsTimeValid();

// The oldest waiting event character ('0', '1', 'm'), 0 when none. GUI thread.
char Dcf77Dec_GetEventChar();

// Asks the audio thread to reset the decoder before its next block (the argument is ignored).
void Dcf77Dec_Reset(int);
