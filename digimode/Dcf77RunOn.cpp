// The run-on time: the last valid minute, and the seconds counted from its mark with the
// second's length its pulses measured.
#include "digimode/Dcf77RunOn.h"

#include <algorithm>
#include <cmath>

#include "digimode/Dcf77Positions.h"

namespace {

constexpr double kSpanSeconds = 600;  // the pulses of at most the last ten minutes
// Pulses and the seconds they span before a fit replaces the lock's length.
constexpr int kMinPulses = 20;
constexpr double kMinSpanSeconds = 30;

}  // namespace

void CDcf77RunOn::Reset()
{
  m_pending = m_hasValidTime = false;
  m_minute = Dcf77ValidMinute{};
  m_length = 1;
  m_count = 0;
}

void CDcf77RunOn::Recount(int64_t now, double factor)
{
  Dcf77_RecountPosition(m_minute.markPos, now, factor);
  for (int k = 0; k < m_count; ++k) {
    Dcf77_RecountPosition(m_pulses[k].closingPos, now, factor);
    for (int64_t& p : m_pulses[k].at) Dcf77_RecountPosition(p, now, factor);
  }
  m_length *= factor;
}

// The slope of a straight line through every pulse start against its second, the seconds
// counted from the newest closing mark with the length known so far; 0 when the pulses are too
// few or span too little.
double CDcf77RunOn::FitLength() const
{
  const int64_t origin = m_pulses[m_count - 1].closingPos;
  // Each pulse's second and its start, both from the origin.
  const auto each = [&](auto&& f) {
    for (int k = 0; k < m_count; ++k) {
      const Dcf77MinutePulses& p = m_pulses[k];
      const double closing = std::round(static_cast<double>(p.closingPos - origin) / m_length);
      for (int i = 0; i < 60; ++i)
        if (p.at[i] != 0) f(closing - p.seconds + i, static_cast<double>(p.at[i] - origin));
    }
  };
  double n = 0, sx = 0, sy = 0, first = 0, last = 0;
  each([&](double x, double y) {
    if (n == 0) first = x;
    last = x;
    n += 1;
    sx += x;
    sy += y;
  });
  if (n < kMinPulses || last - first < kMinSpanSeconds) return 0;
  const double mx = sx / n, my = sy / n;
  double sxx = 0, sxy = 0;
  each([&](double x, double y) {
    sxx += (x - mx) * (x - mx);
    sxy += (x - mx) * (y - my);
  });
  return sxx > 0 ? sxy / sxx : 0;
}

void CDcf77RunOn::Accept(const Dcf77ValidMinute& m, const Dcf77MinutePulses& pulses,
                         double lockLength)
{
  // Whole seconds between the minutes are counted with the length measured so far (or the
  // lock's); minutes more than ten minutes before this one leave the fit.
  if (m_count == 0) m_length = lockLength;
  if (m_count > 0 && pulses.closingPos <= m_pulses[m_count - 1].closingPos) m_count = 0;
  if (m_count == kMinutes) {
    std::copy(m_pulses + 1, m_pulses + kMinutes, m_pulses);
    --m_count;
  }
  m_pulses[m_count++] = pulses;
  int drop = 0;
  while (drop < m_count - 1 && static_cast<double>(pulses.closingPos - m_pulses[drop].closingPos) >
                                   (kSpanSeconds + 0.5) * m_length)
    ++drop;
  std::copy(m_pulses + drop, m_pulses + m_count, m_pulses);
  m_count -= drop;
  const double fitted = FitLength();
  m_length = fitted > 0 ? fitted : lockLength;
  m_minute = m;
  m_pending = true;
}

std::optional<double> CDcf77RunOn::Predict(int64_t markPos) const
{
  if (!m_hasValidTime && !m_pending) return std::nullopt;
  return m_minute.utc + 60.0 * Dcf77_WholeMinutes(m_minute.markPos, markPos, m_length);
}

bool CDcf77RunOn::TakePending()
{
  if (!m_pending) return false;
  m_pending = false;
  m_hasValidTime = true;
  return true;
}
