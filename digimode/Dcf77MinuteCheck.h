#pragma once
// The minute check of the time-signal decoder: whether a decoded minute that passed every
// check of its layout counts as valid, and whether it is confirmed.
//
// Valid: a minute that disagrees by whole minutes with the time run on from the last valid
// minute (compared in UTC) is held and not valid until the next minute agrees with it; the
// first valid minute after a reset is not held, so the window can show it at once.
//
// Confirmed: a parity check cannot see an even number of bit errors in one field, so one minute
// alone may pass every check with a wrong time. A valid minute is confirmed when the minute
// before it passed every check too and agrees with it (same station, its mark 60 s before, or
// 61 s when that minute announced the leap second at its end, and its UTC a minute before), or
// when it agrees with the run-on time of a confirmed minute. Only a confirmed time is good
// enough to set a clock from.
//
// Contract from the frame stage: each minute that passed its layout's checks (Dcf77CheckedMinute);
// from the run-on stage: the UTC it gives that mark (none before a valid minute) and whether
// its minute was confirmed. Contract to the run-on stage: the verdict.
#include <cstdint>
#include <optional>

// A decoded minute that passed every check of its layout.
struct Dcf77CheckedMinute {
  double utc = 0;       // UTC of its closing mark
  int station = 0;
  int64_t markPos = 0;  // that mark's position
  double leapIn = 0;    // seconds from the mark to an announced leap second (0: none)
};

struct Dcf77MinuteVerdict {
  bool valid = false;
  bool confirmed = false;
};

class CDcf77MinuteCheck {
public:
  void Reset();
  // The samples now come at `factor` times the rate; `now` is the newest sample.
  void Recount(int64_t now, double factor);

  // A minute; secondLen samples a second; runOnUtc the UTC the run-on time gives its mark,
  // runOnConfirmed whether the minute that time runs on from was confirmed.
  Dcf77MinuteVerdict Judge(const Dcf77CheckedMinute& m, double secondLen,
                           std::optional<double> runOnUtc, bool runOnConfirmed);

private:
  bool FollowsLast(const Dcf77CheckedMinute& m, double secondLen) const;

  // A minute that passed every check but disagreed with the run-on time of the last valid one
  // by whole minutes: held (its UTC and mark) until the next minute confirms it.
  bool m_held = false;
  double m_heldUtc = 0;
  int64_t m_heldMarkPos = 0;
  // The last minute that passed every check (valid or held).
  bool m_haveLast = false;
  Dcf77CheckedMinute m_last;
};
