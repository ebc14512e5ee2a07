// The minute check: agreement with the run-on time, with a held minute, and with the minute
// before.
#include "digimode/Dcf77MinuteCheck.h"

#include <cmath>

#include "digimode/Dcf77Positions.h"

void CDcf77MinuteCheck::Reset()
{
  m_held = false;
  m_heldUtc = 0;
  m_heldMarkPos = 0;
  m_haveLast = false;
}

void CDcf77MinuteCheck::Recount(int64_t now, double factor)
{
  Dcf77_RecountPosition(m_heldMarkPos, now, factor);
  Dcf77_RecountPosition(m_last.markPos, now, factor);
}

// The minute before m passed every check and agrees with it.
bool CDcf77MinuteCheck::FollowsLast(const Dcf77CheckedMinute& m, double secondLen) const
{
  if (!m_haveLast || m.station != m_last.station || m.utc != m_last.utc + 60) return false;
  const int64_t seconds =
      std::llround(static_cast<double>(m.markPos - m_last.markPos) / secondLen);
  return seconds == (m_last.leapIn == 60 ? 61 : 60);
}

Dcf77MinuteVerdict CDcf77MinuteCheck::Judge(const Dcf77CheckedMinute& m, double secondLen,
                                            std::optional<double> runOnUtc, bool runOnConfirmed)
{
  const bool follows = FollowsLast(m, secondLen);
  m_haveLast = true;
  m_last = m;
  const bool agreesValid = runOnUtc && m.utc == *runOnUtc;
  const bool agreesHeld =
      m_held && m.utc == m_heldUtc + 60.0 * Dcf77_WholeMinutes(m_heldMarkPos, m.markPos, secondLen);
  if (!runOnUtc || agreesValid || agreesHeld) {
    m_held = false;
    return {true, follows || (agreesValid && runOnConfirmed)};
  }
  m_held = true;
  m_heldUtc = m.utc;
  m_heldMarkPos = m.markPos;
  return {false, false};
}
