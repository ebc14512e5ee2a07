// The drop level: the median of the last seconds' weakest 80 ms.
#include "digimode/Dcf77DropMeter.h"

#include <algorithm>

namespace {

constexpr int kSecondBins = 100, kDropBins = 8;
constexpr double kLowMax = 0.8;

}  // namespace

void CDcf77DropMeter::Reset()
{
  m_level = kStart;
  m_count = m_pos = m_bins = 0;
  m_now = kNone;
  m_lookKnownFrom = m_lookFrom = -1;
  m_lookNext = 0;
  m_lookWeakest = kNone;
  m_lookStrongest = 0;
}

bool CDcf77DropMeter::Measure(const Dcf77EnvBins& bins, int64_t b, double high)
{
  // The low-pass's rise after a start, after silence or after a jump to another line is no drop.
  const bool rise = b < bins.KnownFrom + kLookSkipBins || (m_count == 0 && b < m_lookFrom);
  if (high > 0 && !rise)
    m_now = std::min(m_now, Dcf77EnvLevel_RangeMean(bins, b, b + kDropBins) / high);
  if (++m_bins < kSecondBins) return false;
  EndSecond();
  return true;
}

bool CDcf77DropMeter::Look(const Dcf77EnvBins& bins)
{
  if (m_count > 0) return false;
  if (m_lookKnownFrom != bins.KnownFrom) {
    m_lookKnownFrom = bins.KnownFrom;
    m_lookFrom = m_lookNext = bins.KnownFrom + kLookSkipBins;
    m_lookWeakest = kNone;
    m_lookStrongest = 0;
  }
  const int64_t before = m_lookNext;
  for (; m_lookNext + kDropBins <= std::min(bins.Count, m_lookFrom + kLookBins); ++m_lookNext) {
    // Nothing but silence so far (a muted input before the signal): the look begins
    // kLookSkipBins after it.
    if (m_lookStrongest == 0 &&
        Dcf77EnvLevel_RangeMean(bins, m_lookNext - kLookSkipBins, m_lookNext - kLookSkipBins + 1) == 0) {
      m_lookFrom = m_lookNext + 1;
      continue;
    }
    const double v = Dcf77EnvLevel_RangeMean(bins, m_lookNext, m_lookNext + kDropBins);
    m_lookWeakest = std::min(m_lookWeakest, v);
    m_lookStrongest = std::max(m_lookStrongest, v);
  }
  if (m_lookNext == before || !(m_lookStrongest > 0)) return false;
  const double ratio = std::max(m_lookWeakest / m_lookStrongest, 0.0);
  if (!(ratio < kFirstLookMax) || ratio == m_level) return false;
  m_level = ratio;
  return true;
}

// The end of a second of judged bins: its weakest 80 ms joins the last seconds' (when the
// carrier was there), and the level becomes their median.
void CDcf77DropMeter::EndSecond()
{
  if (m_now < kNone) {
    m_mins[m_pos] = m_now;
    m_pos = (m_pos + 1) % kSeconds;
    if (m_count < kSeconds) ++m_count;
  }
  m_now = kNone;
  m_bins = 0;
  if (m_count == 0) return;
  double v[kSeconds];
  std::copy(m_mins, m_mins + m_count, v);
  std::nth_element(v, v + m_count / 2, v + m_count);
  m_level = std::clamp(v[m_count / 2], 0.0, kLowMax);
}
