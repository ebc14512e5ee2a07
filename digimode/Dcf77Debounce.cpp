// The debounce of the carrier presence.
#include "digimode/Dcf77Debounce.h"

#include <algorithm>
#include <cmath>

#include "digimode/Dcf77Positions.h"

// Starts with the debounced carrier absent and the integrator at zero, so the first edge after a
// reset is Back, after k20+1 present samples in a row.
void CDcf77Debounce::Reset()
{
  m_raw = 0;
  m_integrator = 0;
  m_state = m_prevState = 0;
  m_duration = 0;
  m_dropPos = 0;
}

void CDcf77Debounce::Recount(int64_t now, double factor)
{
  Dcf77_RecountPosition(m_dropPos, now, factor);
  // Scaled durations saturate at INT32_MAX, as Step's count does; for example, 30000 samples at
  // factor 2 become 60000.
  m_duration = static_cast<int32_t>(std::min<double>(INT32_MAX, std::llround(m_duration * factor)));
  m_integrator = static_cast<int32_t>(std::lround(m_integrator * factor));
}
