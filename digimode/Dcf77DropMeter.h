#pragma once
// The drop level for the envelope stage of the time-signal decoder, measured whatever the
// threshold, so keying of any depth from 25 % to 100 % is found: per second (100 judged bins),
// the weakest mean over 80 ms (within the shortest drop) against the carrier's level there;
// the level is the median of the last kSeconds seconds' (a second without a carrier level does
// not count), at most 0.8 (keying 20 % deep).
//
// Contract: Level() is the drop level as a fraction of the carrier's (0.3 after a reset, until
// a second was measured); Measure takes the judged bins one after another.
#include <cstdint>

#include "digimode/Dcf77EnvLevels.h"

class CDcf77DropMeter {
public:
  void Reset();
  // Judged bin b of `bins`, the carrier's level there `high` (0: not known): its 80 ms joins
  // the second's weakest; at the end of a second the level becomes the median. True then.
  bool Measure(const Dcf77EnvBins& bins, int64_t b, double high);
  // Before the first second is measured: the weakest 80 ms of the bins from..to-1 against the
  // carrier's level `high` becomes the level when it is clearly a drop (below kFirstLookMax),
  // so a drop in the first second after a start is found however shallow. True then.
  bool FirstLook(const Dcf77EnvBins& bins, int64_t from, int64_t to, double high);
  double Level() const { return m_level; }
  // Seconds measured since the reset (up to kSeconds).
  int Seconds() const { return m_count; }

  static constexpr int kSeconds = 15;
  static constexpr double kStart = 0.3;
  static constexpr double kFirstLookMax = 0.75;

private:
  void EndSecond();

  static constexpr double kNone = 1e9;  // m_now with no carrier level in the second
  double m_level = kStart;
  double m_mins[kSeconds] = {};  // the seconds' weakest (a ring from m_pos, m_count of them)
  int32_t m_count = 0, m_pos = 0, m_bins = 0;
  double m_now = kNone;  // the weakest of the running second (m_bins bins so far)
};
