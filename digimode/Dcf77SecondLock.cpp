// The second lock: the phase loop on the second pulses, stepping by the fitted second.
#include "digimode/Dcf77SecondLock.h"

#include <cmath>
#include <cstdlib>

#include "digimode/Dcf77Positions.h"

void CDcf77SecondLock::Reset(double R)
{
  Dcf77Fit_Reset(m_fit, R);
  m_phase = 0;
  m_onPhaseCount = 0;
  m_accuracy = 0;
  m_onPhase = false;
}

void CDcf77SecondLock::Recount(int64_t now, double factor)
{
  Dcf77_RecountPosition(m_phase, now, factor);
  Dcf77Fit_Rescale(m_fit, factor);
}

void CDcf77SecondLock::Pulse(int64_t pos, int64_t R, int64_t P)
{
  constexpr int32_t kMaxOnPhaseCount = 10;
  if (m_phase == 0) {
    m_phase = pos;
    m_onPhase = true;
    m_onPhaseCount = 0;
    Dcf77Fit_AddPulse(m_fit, pos, true);
    return;
  }
  const int64_t d = pos - m_phase;
  const int64_t e8 = d / 8;
  // A second pulse begins within 40 ms of the expected mark; a later start means noise hid its
  // beginning, so its length (and bit) is doubtful.
  m_onPhase = std::llabs(d) < R * 40 / 1000;
  if (std::llabs(e8) >= P) {
    // Off the mark: noise, or the phase is wrong. Drops off the mark wear the lock down; once
    // none is left the next one seeds the phase anew. A real pulse the phase trails (a card
    // rate error not yet measured) still joins the length fit.
    if (m_accuracy > 0) --m_accuracy;
    if (m_onPhaseCount > 0) {
      --m_onPhaseCount;
      Dcf77Fit_AddPulse(m_fit, pos, false);
    } else {
      m_phase = pos;  // re-seed
      m_onPhase = true;
      Dcf77Fit_AddPulse(m_fit, pos, true);
    }
    return;
  }
  Dcf77Fit_AddPulse(m_fit, pos, false);
  if (m_onPhaseCount < kMaxOnPhaseCount) ++m_onPhaseCount;
  const int64_t a = 100 - std::llabs(d);
  if (a < m_accuracy && m_accuracy > 0)
    --m_accuracy;
  else if (a > m_accuracy && m_accuracy < 100)
    ++m_accuracy;
  m_phase += e8;
  if (m_phase < pos)
    ++m_phase;
  else if (m_phase > pos)
    --m_phase;
}
