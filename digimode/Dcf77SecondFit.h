#pragma once
// The second's length as the sound card counts it, for the second lock of the time-signal
// decoder. A card whose rate is off by a fraction of a percent makes the time signal's second
// longer or shorter than the nominal rate; a phase loop that steps by the nominal rate would
// then trail the marks by a standing offset. The starts of the second pulses are fitted by a
// straight line over the last seconds: its slope is the second's length, which the phase steps
// by, so the loop keeps the marks centred whatever the card's rate (up to +-1 %).
//
// Contract: Dcf77Fit_Length is the samples per second of the station (the nominal rate until
// three pulses a whole number of seconds apart span three seconds or more); Dcf77Fit_Step hands
// out whole-sample steps whose sum keeps the fraction. A pulse that does not lie a whole number
// of seconds from the last fitted one (noise, a B bit) is left out; a seed that does not fit
// starts the fit afresh. The fit follows every pulse it is given, noise that lies on the grid
// included: a length that must hold while no signal comes is to be taken from it while the
// lock is firm.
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
void Dcf77Fit_Reset(Dcf77SecondFit& f, double R);

// Samples per second: the fitted length, or the nominal rate before a fit.
inline double Dcf77Fit_Length(const Dcf77SecondFit& f) { return f.Length > 0 ? f.Length : f.Nominal; }

// Samples per second rounded to whole samples, for `seconds` seconds.
int64_t Dcf77Fit_Samples(const Dcf77SecondFit& f, double seconds);

// The step (whole samples) from one second mark to the next.
int64_t Dcf77Fit_Step(Dcf77SecondFit& f);

// A pulse starting at `pos`. seed: the phase is being seeded on it (a pulse that does not fit
// then starts the fit afresh instead of being left out). True when it joined the fit.
bool Dcf77Fit_AddPulse(Dcf77SecondFit& f, int64_t pos, bool seed);

// The rate changed by `factor` (new / old): the fitted length scales, the pulses are forgotten.
void Dcf77Fit_Rescale(Dcf77SecondFit& f, double factor);
