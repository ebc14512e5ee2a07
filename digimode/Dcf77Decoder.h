#pragma once
// Time-signal decoder for DCF77 (and HBG, same format) and MSF: reads the envelope of the
// carrier tone in the receiver's audio, turns the length of each drop into a bit, finds the
// minute marks, locks onto the second marks and decodes date and time at every minute mark.
//
// A chain of stages, each owning its state in a type of its own, with its contract to the next
// in its header:
//   carrier search (Dcf77Carrier) -> envelope and presence (Dcf77Envelope) -> debounce
//   (Dcf77Debounce) -> drop classes (Dcf77Drops) -> second lock (Dcf77SecondLock) -> minute
//   sync (Dcf77MinuteSync) and station choice (Dcf77Station) -> frame layouts (Dcf77Frame) ->
//   minute check (Dcf77MinuteCheck) -> run-on time (Dcf77RunOn).
// This unit joins them and publishes what they give for the other threads.
//
// Threads: the audio thread is the one writer of a Dcf77DecoderState (Dcf77Dec_Process). The
// GUI thread reads the fields marked "GUI" below, which are atomics; the decoded date and time
// form one snapshot (Dcf77Dec_ReadSnapshot) that is published under a sequence counter, so a
// reader never sees half of two minutes; the event ring has one writer (head) and one reader
// (tail). The GUI never writes decoder state except for clearing TimeState and SecondMarkSeen
// and for the reset request, which the next block carries out before it processes samples.
// Nothing here locks or throws; only the constructor allocates (the envelope delay for rates up
// to 1 MHz, about 3 MB, and the search buffers).
//
// Sample positions are 64-bit sample counts at the rate of the samples passed in (see
// Dcf77Positions.h); durations are counted at that rate: R = the rate truncated to whole
// samples, k20 = R*20/1000, k150 = R*150/1000, k700 = R*700/1000, carrier period
// P = R / the carrier's frequency.
//
// What counts as a minute: drops of 450 to 700 ms are MSF minute marks, a second without a
// drop DCF77's; a longer drop (silence, a lost signal) is no event and spoils the running
// minute. A short drop off the locked second is noise and no pulse. In MSF a drop 150 to
// 250 ms after the locked second mark is the B bit of that second. The phase is locked by
// drops on the expected second mark (Dcf77SecondLock); the marks, lost marks and the station
// are the minute sync's and the station choice's; a minute that passes every check of its
// layout is valid when the minute check says so, and the run-on time runs on from it.
#include <atomic>
#include <cstdint>

#include "digimode/Dcf77Carrier.h"
#include "digimode/Dcf77Debounce.h"
#include "digimode/Dcf77Envelope.h"
#include "digimode/Dcf77MinuteCheck.h"
#include "digimode/Dcf77MinuteSync.h"
#include "digimode/Dcf77RunOn.h"
#include "digimode/Dcf77SecondLock.h"
#include "digimode/Dcf77Station.h"

constexpr int DCF77_EVENT_RING_SIZE = 10;  // at most 9 characters wait

// The decoded date and time of the last minute mark, as one consistent record.
struct Dcf77DecodedTime {
  int ZoneHours = 0;  // hours to subtract for UTC (DCF77: 1 CET, 2 CEST; MSF: 1 during BST)
  int Hour = 0, Minute = 0;
  int Second = 0;     // seconds since the last minute mark
  int Day = 0, Weekday = 0, Month = 0, Year = 0;
  double LastSecondTime = 0;  // Unix time of the first sample of the current second
  int Station = 0;            // station whose layout decoded the fields
  bool Valid = false;         // the fields come from a complete minute that passed every check
  int MinuteSerial = 0;       // counts decoded minutes since program start (new minute: changes)
  // The last valid minute since the reset, to run on from while later ones fail: its UTC (the
  // time of its minute mark), the seconds (counted in samples with the second's length its
  // marks measured) from that mark to the first sample of the current second (whose time is
  // LastSecondTime), the seconds from that mark to an announced leap second (0: none; the time
  // run on is Dcf77_RunOnUtc), its zone hours and station, and whether the minute before or
  // after it confirmed it (only then may it set a clock). HasValidTime false: none since the
  // reset.
  // ValidOffsetAtEnd: the same seconds from that mark to the end of the last block taken (the
  // sample after its last one).
  bool HasValidTime = false;
  double ValidMinuteUtc = 0;
  double ValidOffset = 0;
  double ValidOffsetAtEnd = 0;
  double ValidLeapIn = 0;
  int ValidZoneHours = 0;
  int ValidStation = 0;
  bool ValidConfirmed = false;
};

struct Dcf77DecoderState {
  // GUI: smoothed RMS of the input (the carrier level), 16-bit scale.
  std::atomic<double> Amplitude{0.0};
  // Above 0: the carrier frequency to use instead of searching for it (any thread; read once per
  // block; a reset keeps it).
  std::atomic<double> CarrierHzSetting{0.0};
  std::atomic<uint8_t> SecondMarkSeen{0};  // GUI: set at a raw drop; the window clears it
  std::atomic<int32_t> Station{0};          // GUI: the station choice's
  std::atomic<int32_t> MinutesDecoded{0};   // GUI: minute marks decoded since the reset
  std::atomic<int32_t> PhaseAccuracy{0};    // GUI, 0..100
  std::atomic<char> EventRing[DCF77_EVENT_RING_SIZE] = {};
  std::atomic<int32_t> EventHead{0};       // written by the audio thread
  std::atomic<int32_t> EventTail{0};       // written by the reader
  std::atomic<int32_t> TimeState{0};       // GUI: 2 = new date/time to show; the window sets 0
  std::atomic<bool> ResetRequested{false};

  // The decoded fields (written only through the sequence counter; read Dcf77Dec_ReadSnapshot).
  std::atomic<uint32_t> Seq{0};
  std::atomic<int> ZoneHours{0}, Hour{0}, Minute{0}, Second{0}, Day{0}, Weekday{0}, Month{0},
      Year{0};
  std::atomic<double> SnapSecondTime{0.0};
  std::atomic<int> SnapStation{0};
  std::atomic<bool> SnapValid{false};
  std::atomic<int> SnapMinuteSerial{0};
  std::atomic<bool> SnapHasValidTime{false};
  std::atomic<double> SnapValidMinuteUtc{0.0}, SnapValidOffset{0.0}, SnapValidOffsetAtEnd{0.0},
      SnapValidLeapIn{0.0};
  std::atomic<int> SnapValidZoneHours{0}, SnapValidStation{0};
  std::atomic<bool> SnapValidConfirmed{false};

  // The audio thread's: samples processed since the reset, the rate the positions are counted
  // at (0 before the first block), and the stages.
  int64_t SampleCounter = 0;
  double PositionRate = 0;
  CDcf77CarrierSearch Carrier;
  CDcf77Envelope Envelope;
  CDcf77Debounce Debounce;
  CDcf77SecondLock Lock;
  CDcf77MinuteSync MinuteSync;
  CDcf77StationChoice StationChoice;
  CDcf77MinuteCheck MinuteCheck;
  CDcf77RunOn RunOn;
};

// Processes one block of n samples (16-bit scale) taken at `rate` Hz, the first at Unix time
// tFirst. A pending reset request is carried out first. Returns false at once (the block
// ignored) when x is null, n < 1 or the rate is below 1 Hz or above 1 MHz; true when it took
// the block. Blocks of any size; the audio thread passes up to 4,096.
bool Dcf77Dec_Process(Dcf77DecoderState& s, const double* x, int n, double tFirst, double rate);

// The chain from the debounce on, fed with the carrier presence of each sample (1 present,
// 0 absent) instead of audio: for tests of the drop and minute timing.
void Dcf77Dec_ProcessKeying(Dcf77DecoderState& s, const uint8_t* present, int n, double tFirst,
                            double rate);

// Back to the initial state (audio thread, or a state no other thread uses). Keeps the decoded
// fields and TimeState readable but marks them not valid and forgets the last valid minute
// (the running time base is gone).
void Dcf77Dec_ResetNow(Dcf77DecoderState& s);

// Asks the writer to reset before its next block (any thread).
void Dcf77Dec_RequestReset(Dcf77DecoderState& s);

// A consistent copy of the decoded fields.
Dcf77DecodedTime Dcf77Dec_ReadSnapshot(const Dcf77DecoderState& s);

// The oldest waiting event character ('0', '1', 'm'), 0 when none. One reader.
char Dcf77Dec_PopEvent(Dcf77DecoderState& s);
