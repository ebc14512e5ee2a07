#pragma once
// The minute check of the time-signal decoder: whether a decoded minute that passed every
// check of its layout counts as valid.
//
// A minute that disagrees by whole minutes with the time run on from the last valid minute
// (compared in UTC) is held and not valid until the next minute agrees with it; the first valid
// minute after a reset is not held.
//
// Contract from the frame stage: the minute's UTC (its closing mark's) and that mark's
// position; from the run-on stage: the UTC it gives that mark (none before a valid minute).
// Contract to the run-on stage: true for a minute to run on from.
#include <cstdint>
#include <optional>

class CDcf77MinuteCheck {
public:
  void Reset();
  // The samples now come at `factor` times the rate; `now` is the newest sample.
  void Recount(int64_t now, double factor);

  // A minute whose mark at markPos gives `utc`; minuteLen samples a minute; runOnUtc the UTC
  // the run-on time gives that mark. True when it is valid.
  bool Judge(double utc, int64_t markPos, double minuteLen, std::optional<double> runOnUtc);

private:
  // A minute that passed every check but disagreed with the run-on time of the last valid one
  // by whole minutes: held (its UTC and mark) until the next minute confirms it.
  bool m_held = false;
  double m_heldUtc = 0;
  int64_t m_heldMarkPos = 0;
};
