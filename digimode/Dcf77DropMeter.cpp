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
}

bool CDcf77DropMeter::Measure(const Dcf77EnvBins& bins, int64_t b, double high)
{
  if (high > 0) m_now = std::min(m_now, Dcf77EnvLevel_RangeMean(bins, b, b + kDropBins) / high);
  if (++m_bins < kSecondBins) return false;
  EndSecond();
  return true;
}

bool CDcf77DropMeter::FirstLook(const Dcf77EnvBins& bins, int64_t from, int64_t to,
                                double high)
{
  if (m_count > 0 || !(high > 0)) return false;
  double weakest = kNone;
  for (int64_t b = std::max<int64_t>(from, 0); b + kDropBins <= to; ++b)
    weakest = std::min(weakest, Dcf77EnvLevel_RangeMean(bins, b, b + kDropBins) / high);
  if (!(weakest < kFirstLookMax)) return false;
  m_level = std::max(weakest, 0.0);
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
