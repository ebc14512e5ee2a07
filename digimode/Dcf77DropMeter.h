#pragma once
// The drop level for the envelope stage of the time-signal decoder, measured whatever the
// threshold, so keying of any depth from 25 % to 100 % is found: per second (100 judged bins),
// the weakest mean over 80 ms (within the shortest drop) against the carrier's level there;
// the level is the median of the last kSeconds seconds' (a second without a carrier level does
// not count), at most 0.8 (keying 20 % deep). Until the first second is measured after a start
// the look ahead (Look) gives it from the bins that came in. The first kLookSkipBins bins of a
// line or of the signal after silence (the low-pass's rise) count for neither.
//
// Contract: Level() is the drop level as a fraction of the carrier's (0.3 after a reset, until
// the look ahead found a clear drop or a second was measured); Measure and Look take the judged
// bins one after another.
#include <cstdint>

#include "digimode/Dcf77EnvLevels.h"

class CDcf77DropMeter {
public:
  void Reset();
  // Judged bin b of `bins`, the carrier's level there `high` (0: not known): its 80 ms joins
  // the second's weakest; at the end of a second the level becomes the median. True then.
  bool Measure(const Dcf77EnvBins& bins, int64_t b, double high);
  // Before the first second is measured, at each judged bin: the look ahead. The judgement
  // runs kDcf77EnvDelayBins bins behind the input, so every drop of the first second has come
  // in before it is judged. Of the bins that came in from kLookSkipBins after KnownFrom, or
  // after the silence that followed it (the low-pass settled), and within kLookBins of that,
  // the weakest 80 ms against the strongest 80 ms becomes the level when it is clearly a drop
  // (below kFirstLookMax), so every drop after a start is judged against it however shallow.
  // A jump to another line (KnownFrom moves) starts the look afresh. True when the level moved.
  bool Look(const Dcf77EnvBins& bins);
  double Level() const { return m_level; }
  // Seconds measured since the reset (up to kSeconds).
  int Seconds() const { return m_count; }

  static constexpr int kSeconds = 15;
  static constexpr double kStart = 0.3;
  static constexpr double kFirstLookMax = 0.8;
  static constexpr int kLookSkipBins = 3;
  static constexpr int kLookBins = 100 + kDcf77EnvDelayBins;  // what comes in while the first
                                                               // second is judged

private:
  void EndSecond();

  static constexpr double kNone = 1e9;  // m_now with no carrier level in the second
  double m_level = kStart;
  double m_mins[kSeconds] = {};  // the seconds' weakest (a ring from m_pos, m_count of them)
  int32_t m_count = 0, m_pos = 0, m_bins = 0;
  double m_now = kNone;  // the weakest of the running second (m_bins bins so far)
  // The look ahead: the KnownFrom it began at (-1: not begun), its first bin (kLookSkipBins
  // after the silence before the signal, if any), the first bin of the next 80 ms to take, and
  // the weakest and strongest 80 ms so far.
  int64_t m_lookKnownFrom = -1, m_lookFrom = -1, m_lookNext = 0;
  double m_lookWeakest = kNone, m_lookStrongest = 0;
};
