#pragma once
// The second lock of the time-signal decoder: where the second marks lie (the phase) and how
// long the second is as the sound card counts it (the length, Dcf77SecondFit).
//
// Phase: each second pulse's start is compared with the expected mark. Within 8 carrier
// periods of it, the mark moves an eighth of the way (and a sample more) towards it, and the
// count of drops on the mark rises (to 10); further off, the count falls, and at 0 the next
// pulse seeds the phase anew. Three or more drops on the mark make the phase locked.
//
// Contract from the drop stage: the start of every drop that may be a second pulse (a sample
// position, the envelope's delay to the threshold already taken off). Contract to the stages
// that follow: Phase() is the current second mark; it moves on by Step() 700 ms after the mark
// (Advance), so between 700 ms and the next mark it is already the next one; Locked() says the
// phase can be trusted, MarkOnLock() that the latest pulse began on it; Length() is the
// second's length fitted so far (it follows whatever pulses lie on the grid: while no signal
// comes, noise too). Accuracy() is the phase accuracy shown (0 .. 100).
#include <cmath>
#include <cstdint>

#include "digimode/Dcf77SecondFit.h"

// What the second lock says, as values for the stages after it.
struct Dcf77SecondView {
  int64_t phase = 0;     // the current second mark (0: not seeded)
  double length = 0;     // samples per second
  bool locked = false;   // the phase can be trusted
  bool onPhase = false;  // the latest pulse began within 40 ms of the mark
  bool markOnLock = false;  // ... and the phase is locked

  // `seconds` seconds in whole samples.
  int64_t Samples(double seconds) const { return std::llround(seconds * length); }
  // Whole seconds from position `from` to the current mark, rounded.
  int64_t SecondsSince(int64_t from) const
  {
    return static_cast<int64_t>(std::floor(static_cast<double>(phase - from) / length + 0.5));
  }
};

class CDcf77SecondLock {
public:
  // Back to no phase, for the nominal rate R.
  void Reset(double R);
  // The nominal rate of the samples passed (whole samples per second).
  void SetNominal(double R) { m_fit.Nominal = R; }
  // The samples now come at `factor` times the rate; `now` is the newest sample.
  void Recount(int64_t now, double factor);

  // A second pulse that began at `pos`; R samples a nominal second, P samples a carrier period.
  void Pulse(int64_t pos, int64_t R, int64_t P);

  int64_t Phase() const { return m_phase; }
  bool Locked() const { return m_phase != 0 && m_onPhaseCount >= kLockedCount; }
  // The latest pulse began within 40 ms of the expected mark (its length and bit can be
  // trusted).
  bool OnPhase() const { return m_onPhase; }
  // The latest pulse began on the expected mark of a locked phase.
  bool MarkOnLock() const { return m_onPhase && m_onPhaseCount >= kLockedCount; }
  int Accuracy() const { return m_accuracy; }
  Dcf77SecondView View() const
  {
    return {m_phase, Length(), Locked(), m_onPhase, MarkOnLock()};
  }

  // Samples per second: the fitted length, or the nominal rate before a fit.
  double Length() const { return Dcf77Fit_Length(m_fit); }
  // `seconds` seconds in whole samples.
  int64_t Samples(double seconds) const { return Dcf77Fit_Samples(m_fit, seconds); }

  // The mark moves on a second once `now` lies more than k700 samples after it: true then.
  bool Advance(int64_t now, int64_t k700)
  {
    if (now - m_phase <= k700) return false;
    m_phase += Dcf77Fit_Step(m_fit);
    return true;
  }
  // The mark `now` belongs to: the one at most k700 samples before it.
  void CatchUp(int64_t now, int64_t k700)
  {
    while (Advance(now, k700)) {
    }
  }

private:
  static constexpr int32_t kLockedCount = 3;
  Dcf77SecondFit m_fit;
  int64_t m_phase = 0;          // the expected second mark (0: not yet seeded)
  int32_t m_onPhaseCount = 0;   // drops on it less those off it (0 .. 10)
  int m_accuracy = 0;
  bool m_onPhase = false;
};
