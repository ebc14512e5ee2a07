// The run-on time: the last valid minute and the seconds counted from its mark.
#include "digimode/Dcf77RunOn.h"

#include <cmath>

#include "digimode/Dcf77Positions.h"

void CDcf77RunOn::Reset()
{
  m_pending = m_hasValidTime = false;
  m_markPos = 0;
}

void CDcf77RunOn::Recount(int64_t now, double factor)
{
  Dcf77_RecountPosition(m_markPos, now, factor);
}

void CDcf77RunOn::Accept(double utc, int zoneHours, int station, int64_t markPos)
{
  m_pending = true;
  m_utc = utc;
  m_zoneHours = zoneHours;
  m_station = station;
  m_markPos = markPos;
}

std::optional<double> CDcf77RunOn::Predict(int64_t markPos, double minuteLen) const
{
  if (!m_hasValidTime && !m_pending) return std::nullopt;
  return m_utc + 60.0 * std::llround(static_cast<double>(markPos - m_markPos) / minuteLen);
}

bool CDcf77RunOn::TakePending()
{
  if (!m_pending) return false;
  m_pending = false;
  m_hasValidTime = true;
  return true;
}

double CDcf77RunOn::Offset(int64_t pos, double length) const
{
  return static_cast<double>(pos - m_markPos) / length;
}
