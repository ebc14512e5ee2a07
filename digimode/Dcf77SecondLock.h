#pragma once
// The second lock of the time-signal decoder: where the second marks lie (phase) and how long
// the second is as the sound card counts it (length).
//
// Phase: each second pulse's start is compared with the expected mark. Within 8 carrier
// periods of it, the mark moves an eighth of the way (and a sample more) towards it, and the
// count of drops on the mark rises (to 10); further off, the count falls, and at 0 the next
// pulse seeds the phase anew. Three or more drops on the mark make the phase locked.
//
// Length: the time signal's second as the sound card counts it. A card whose rate is off
// by a fraction of a percent makes the second longer or shorter than the nominal rate; a phase
// loop that steps by the nominal rate would then trail the marks by a standing offset. The
// starts of the second pulses are fitted by a straight line over the last seconds: its slope is
// the second's length, which the phase steps by, so the loop keeps the marks centred whatever
// the card's rate (up to +-1 %).
//
// Contract to the stages that follow: Dcf77Lock_Length is the samples per second of the
// station (the nominal rate until three pulses a whole number of seconds apart span three
// seconds or more); Dcf77Lock_Step hands out whole-sample steps whose sum keeps the fraction.
// A pulse that does not lie a whole number of seconds from the last fitted one (noise, a B
// bit) is left out; a seed that does not fit starts the fit afresh.
#include <cstdint>

struct Dcf77SecondFit {
  static constexpr int kPulses = 24;  // pulses fitted (a ring)
  int64_t Pos[kPulses] = {};          // sample position of each pulse's start
  int64_t Sec[kPulses] = {};          // its second, counted from the first pulse fitted
  int32_t Count = 0, Head = 0;        // pulses in the ring; the next slot
  double Nominal = 0;                 // the nominal rate (samples per second)
  double Length = 0;                  // fitted samples per second (0: not yet)
  double Fraction = 0;                // what the whole-sample steps left over
};

// Starts afresh for the nominal rate R (samples per second; the caller keeps Nominal at the
// rate of the samples it passes).
void Dcf77Lock_Reset(Dcf77SecondFit& f, double R);

// Samples per second: the fitted length, or the nominal rate before a fit.
double Dcf77Lock_Length(const Dcf77SecondFit& f);

// Samples per second rounded to whole samples, for `seconds` seconds.
int64_t Dcf77Lock_Samples(const Dcf77SecondFit& f, double seconds);

// The step (whole samples) from one second mark to the next.
int64_t Dcf77Lock_Step(Dcf77SecondFit& f);

// A pulse starting at `pos`. seed: the phase is being seeded on it (a pulse that does not fit
// then starts the fit afresh instead of being left out). True when it joined the fit.
bool Dcf77Lock_AddPulse(Dcf77SecondFit& f, int64_t pos, bool seed);

// The rate changed by `factor` (new / old): the fitted length scales, the pulses are forgotten.
void Dcf77Lock_Rescale(Dcf77SecondFit& f, double factor);

// The phase state (kept in the decoder's state, which the window reads): the expected second
// mark (0: not yet seeded), drops on it less those off it (0 .. 10), the phase accuracy shown
// (0 .. 100) and whether the latest pulse began within 40 ms of the mark (its length, and bit,
// can be trusted).
struct Dcf77PhaseLock {
  int64_t& Phase;
  int32_t& OnPhaseCount;
  int& Accuracy;
  bool& OnPhase;
};

// A second pulse that began at `pos`, R samples a nominal second, P samples a carrier period:
// moves the phase and feeds the length fit.
void Dcf77Lock_Pulse(Dcf77SecondFit& f, Dcf77PhaseLock& lock, int64_t pos, int64_t R, int64_t P);
