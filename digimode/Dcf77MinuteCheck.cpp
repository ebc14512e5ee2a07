// The minute check: agreement with the run-on time or with a held minute.
#include "digimode/Dcf77MinuteCheck.h"

#include <cmath>

#include "digimode/Dcf77Positions.h"

void CDcf77MinuteCheck::Reset()
{
  m_held = false;
  m_heldUtc = 0;
  m_heldMarkPos = 0;
}

void CDcf77MinuteCheck::Recount(int64_t now, double factor)
{
  Dcf77_RecountPosition(m_heldMarkPos, now, factor);
}

bool CDcf77MinuteCheck::Judge(double utc, int64_t markPos, double minuteLen,
                              std::optional<double> runOnUtc)
{
  const bool agreesValid = runOnUtc && utc == *runOnUtc;
  const bool agreesHeld =
      m_held &&
      utc == m_heldUtc + 60.0 * std::llround(static_cast<double>(markPos - m_heldMarkPos) /
                                              minuteLen);
  if (!runOnUtc || agreesValid || agreesHeld) {
    m_held = false;
    return true;
  }
  m_held = true;
  m_heldUtc = utc;
  m_heldMarkPos = markPos;
  return false;
}
