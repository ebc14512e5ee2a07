// The station choice: the first mark on the locked second, and giving way to the other station.
#include "digimode/Dcf77Station.h"

#include <cstdlib>

#include "digimode/Dcf77Positions.h"

namespace {

// Minutes for which the other station's marks must keep fitting before a station that has
// given valid minutes gives way to it.
constexpr int64_t kGiveWayMinutes = 3;

}  // namespace

void CDcf77StationChoice::Reset()
{
  m_station = DCF77_STATION_UNKNOWN;
  m_validSinceDecision = false;
  m_otherMarkPos = m_otherChainStart = 0;
}

void CDcf77StationChoice::Recount(int64_t now, double factor)
{
  Dcf77_RecountPosition(m_otherMarkPos, now, factor);
  Dcf77_RecountPosition(m_otherChainStart, now, factor);
}

void CDcf77StationChoice::Decide(int station)
{
  m_station = station;
  m_validSinceDecision = false;
  m_otherMarkPos = m_otherChainStart = 0;
}

void CDcf77StationChoice::ValidMinute()
{
  m_validSinceDecision = true;
  m_otherMarkPos = m_otherChainStart = 0;  // the decided station is being received
}

// While the decided station has given no valid minute, the second mark of a chain is enough;
// once it has (a receiver retuned to the other station), the chain must have run for three
// minutes.
bool CDcf77StationChoice::OtherFits(bool markOnLock, int64_t pos, int64_t minute, int64_t R)
{
  if (!markOnLock) return false;
  const int64_t k40 = R * 40 / 1000;
  bool fits = false;
  if (m_otherMarkPos > 0) {
    const int64_t gap = pos - m_otherMarkPos;
    for (int64_t m = 1; m <= 5 && !fits; ++m) fits = std::llabs(gap - m * minute) < k40;
  }
  if (!fits) m_otherChainStart = pos;
  m_otherMarkPos = pos;
  if (!fits) return false;
  return !m_validSinceDecision || pos - m_otherChainStart > kGiveWayMinutes * minute - k40;
}
