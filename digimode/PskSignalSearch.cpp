// PSK signals by their swing at the symbol rate (see the header).
#include "digimode/PskSignalSearch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kAverageSeconds = 1.0;  // time constant of the averaged correlations
constexpr double kGridSymbolRates = 0.125;  // grid step
// A strong signal's cyclic spectrum has side peaks up to about 1.2 symbol rates from its centre,
// a twentieth to a thirtieth of its own peak: a peak within kApartSymbolRates of one more than
// kSidePeakRatio times stronger is taken for such, not for a signal (a signal 6 dB weaker than
// its neighbour reads a quarter).
constexpr double kApartSymbolRates = 1.5;
constexpr double kSidePeakRatio = 10.0;
// A peak within kHalfwaySymbolRates of halfway between two at least as strong that lie a symbol
// rate apart (within kPairSymbolRates) is taken for their product (see Evaluate).
constexpr double kPairSymbolRates = 0.25;
constexpr double kHalfwaySymbolRates = 0.125;
constexpr double kLeastNoise = 1e-3;
// A PSK signal's power (see Shaped): at its centre at least kOwnPower of that half a symbol rate
// above and below, or (its opening reversals, two tones half a symbol rate either side) as strong
// on the one side as kBalance of the other. Its cyclic spectrum holds at least kLeastShare of its
// power there.
constexpr double kOwnPower = 0.3;
constexpr double kBalance = 0.1;
constexpr double kLeastShare = 0.05;
// Decoded symbols count where the power at the mixer is shaped like a signal's and stands
// kHereAboveNoise over the noise.
constexpr double kHereAboveNoise = 4.0;
// The search says nothing until its averages hold kLeastSymbols symbols.
constexpr double kLeastSymbols = 8.0;
// When the input's power over the last kRecentSymbols falls below kFallRatio of its average
// (a transmission ends), the averages start afresh: they would show the signal for seconds more.
// So they do when it rises above kRiseRatio of it (transmissions begin): the averages' age then
// counts from their start, not from the noise before, and signals that began together are
// told apart on as many of their symbols as one alone.
constexpr double kRecentSymbols = 4.0;
constexpr double kFallRatio = 0.25;
constexpr double kRiseRatio = 4.0;

}  // namespace

void PskSignalSearch::Init(double td, double ts, int samplesPerSymbol, double reach)
{
  m_Td = td > 0.0 && std::isfinite(td) ? td : 0.0;
  m_Rate = ts > 0.0 && std::isfinite(ts) ? 1.0 / ts : 0.0;
  m_Lags = std::clamp(2 * samplesPerSymbol, 0, kPskSearchMaxLag);
  m_Step = kGridSymbolRates * m_Rate;
  m_Points = 0;
  if (m_Td > 0.0 && m_Step > 0.0) {
    // Within reach, and within the decimated band (less a margin for its edge).
    const double hz = std::min(reach * m_Rate, 0.4 / m_Td);
    m_Points = std::min(kPskSearchMaxPoints, 2 * static_cast<int>(hz / m_Step) + 1);
  }
  m_CycleStep = kTwoPi * m_Rate * m_Td;
  m_Keep = m_Td / kAverageSeconds;
  m_RecentKeep = m_Rate > 0.0 ? std::min(1.0, m_Td * m_Rate / kRecentSymbols) : 1.0;
  for (int m = 0; m < m_Lags; ++m) m_LagWindow[m] = 0.5 + 0.5 * std::cos(kPi * m / m_Lags);
  Clear();
}

void PskSignalSearch::Clear()
{
  std::fill(std::begin(m_Past), std::end(m_Past), cplx());
  std::fill(std::begin(m_Ahead), std::end(m_Ahead), cplx());
  std::fill(std::begin(m_Behind), std::end(m_Behind), cplx());
  std::fill(std::begin(m_Plain), std::end(m_Plain), cplx());
  m_Pos = 0;
  m_Cycle = 0.0;
  m_Weight = 0.0;
  m_Seconds = 0.0;
  m_Recent = m_RecentWeight = 0.0;
  m_Count = 0;
}

void PskSignalSearch::Add(cplx z, double mixerPhase)
{
  if (m_Lags < 1) return;
  const cplx y = z * std::polar(1.0, -mixerPhase);
  m_Recent += m_RecentKeep * (std::norm(y) - m_Recent);
  m_RecentWeight += m_RecentKeep * (1.0 - m_RecentWeight);
  if (m_Weight > 0.0) {
    const double recent = m_Recent / m_RecentWeight, mean = m_Plain[0].real() / m_Weight;
    if (recent < kFallRatio * mean || recent > kRiseRatio * mean) Clear();
  }
  m_Pos = m_Pos == 0 ? m_Lags - 1 : m_Pos - 1;
  m_Past[m_Pos] = m_Past[m_Pos + m_Lags] = y;
  const cplx turn = std::polar(1.0, -m_Cycle);
  m_Cycle += m_CycleStep;
  if (m_Cycle > kTwoPi) m_Cycle -= kTwoPi;
  const double k = m_Keep;
  m_Weight += k * (1.0 - m_Weight);
  m_Seconds += m_Td;
  const cplx* past = m_Past + m_Pos;
  // The steady part of each product (its mean so far) is taken out before the turn: a carrier's
  // products are all steady, and their average over a second, turned at the symbol rate, still
  // leaves a two-hundredth of them, which for a strong carrier stood out like a signal half a
  // symbol rate beside it.
  const double norm = 1.0 / m_Weight;
  for (int m = 0; m < m_Lags; ++m) {
    const cplx p = y * std::conj(past[m]);
    m_Plain[m] += k * (p - m_Plain[m]);
    const cplx swing = p - m_Plain[m] * norm;
    m_Ahead[m] += k * (swing * turn - m_Ahead[m]);
    m_Behind[m] += k * (std::conj(swing) * turn - m_Behind[m]);
  }
}

void PskSignalSearch::Evaluate(double mixerStep)
{
  m_Count = 0;
  m_SignalHere = false;
  if (m_Points < 3 || !(m_Weight > 0.0) || m_Seconds * m_Rate < kLeastSymbols) return;
  // The ordinary spectrum reaches half a symbol rate further on either side (kHalfRate grid
  // steps): each peak is weighed against the power there.
  constexpr int kHalfRate = static_cast<int>(0.5 / kGridSymbolRates);
  double cyclic[kPskSearchMaxPoints], plain[kPskSearchMaxPoints + 2 * kHalfRate], sorted[kPskSearchMaxPoints];
  const int half = m_Points / 2;
  // The lag products of a signal at f turn by e^(-j 2 pi f m td) (the mixer taken out); the
  // cyclic ones are centred half a lag earlier than their newest sample.
  const cplx centre = std::polar(1.0, 0.5 * m_CycleStep);
  for (int e = 0; e < m_Points + 2 * kHalfRate; ++e) {
    const int i = e - kHalfRate;
    const bool inGrid = i >= 0 && i < m_Points;
    const double theta = mixerStep + kTwoPi * (i - half) * m_Step * m_Td;
    const cplx rot = std::polar(1.0, theta);
    cplx up(1.0, 0.0), c(1.0, 0.0);
    cplx s = m_LagWindow[0] * m_Ahead[0];
    double p = m_LagWindow[0] * m_Plain[0].real();
    for (int m = 1; m < m_Lags; ++m) {
      up *= rot;
      c *= centre;
      const double w = m_LagWindow[m];
      if (inGrid) s += w * c * (m_Ahead[m] * up + m_Behind[m] * std::conj(up));
      p += 2.0 * w * (m_Plain[m] * up).real();
    }
    plain[e] = p;
    if (!inGrid) continue;
    cyclic[i] = std::abs(s);
    sorted[i] = p;
  }
  std::nth_element(sorted, sorted + half, sorted + m_Points);
  // Without noise (a clean signal, a quiet band) the median is the skirt of a signal, and the
  // slight ripple the lag window leaves across the cyclic spectrum would stand out as signals:
  // the noise level counts as at least kLeastNoise of the strongest power.
  const double loudest = *std::max_element(sorted, sorted + m_Points);
  const double noise = std::max(sorted[half], kLeastNoise * loudest);
  if (!(noise > 0.0)) return;
  // What noise leaves in the cyclic spectrum: its median.
  std::copy(cyclic, cyclic + m_Points, sorted);
  std::nth_element(sorted, sorted + half, sorted + m_Points);
  const double chance = std::max(sorted[half], 1e-300);
  m_SignalHere = plain[half + kHalfRate] >= kHereAboveNoise * noise && Shaped(plain + half, noise);
  const int apart = static_cast<int>(kApartSymbolRates / kGridSymbolRates);
  for (int i = 1; i + 1 < m_Points && m_Count < kPskSearchMaxFound; ++i) {
    const double q = cyclic[i];
    if (!(q >= cyclic[i - 1] && q > cyclic[i + 1])) continue;
    bool side = false;
    for (int j = std::max(0, i - apart); j <= std::min(m_Points - 1, i + apart) && !side; ++j)
      side = cyclic[j] > kSidePeakRatio * q;
    // A strong carrier's products with the noise beside it leave peaks half a symbol rate from it
    // that stand far above the noise elsewhere; there the carrier itself is far stronger. A
    // carrier switched on leaves a peak beside it that fades over the averages' time, a small
    // share of the carrier's power.
    if (side || !Shaped(plain + i, noise) || q < kLeastShare * std::max(plain[i + kHalfRate], noise)) continue;
    // Where between the grid points the peak lies (a parabola through three).
    const double a = cyclic[i - 1], b = q, c = cyclic[i + 1];
    const double den = a - 2.0 * b + c;
    const double shift = den < 0.0 ? std::clamp(0.5 * (a - c) / den, -0.5, 0.5) : 0.0;
    Found& f = m_Found[m_Count++];
    f.offset = (i - half + shift) * m_Step;
    f.strength = q / chance;
    f.level = q / noise;
  }
  // Two signals about a symbol rate apart: the upper part of the one and the lower part of the
  // other also move together now and then (above all while both send their opening reversals),
  // and leave a peak halfway between them that is no signal.
  int kept = 0;
  for (int i = 0; i < m_Count; ++i) {
    bool between = false;
    for (int j = 0; j < i && !between; ++j)
      for (int k = i + 1; k < m_Count && !between; ++k) {
        const Found &lo = m_Found[j], &hi = m_Found[k];
        between = std::fabs(hi.offset - lo.offset - m_Rate) <= kPairSymbolRates * m_Rate &&
                  std::fabs(m_Found[i].offset - 0.5 * (lo.offset + hi.offset)) <= kHalfwaySymbolRates * m_Rate &&
                  std::min(lo.strength, hi.strength) >= m_Found[i].strength;
      }
    if (!between) m_Found[kept++] = m_Found[i];
  }
  m_Count = kept;
}

// The power around a grid point (p[0], p[kHalfRate], p[2 kHalfRate]: half a symbol rate below,
// at, and above it) is a PSK signal's: strong at the centre (its data), or as strong on either
// side (its reversals), not only on one (a carrier half a symbol rate away).
bool PskSignalSearch::Shaped(const double* p, double noise)
{
  constexpr int kHalfRate = static_cast<int>(0.5 / kGridSymbolRates);
  const double below = std::max(p[0], noise), above = std::max(p[2 * kHalfRate], noise);
  const double centre = std::max(p[kHalfRate], noise);
  return centre >= kOwnPower * std::max(below, above) || std::min(below, above) >= kBalance * std::max(below, above);
}

const PskSignalSearch::Found* PskSignalSearch::Best(double within, double least, double dbPerHz) const
{
  const Found* best = nullptr;
  double bestScore = 0.0;
  for (int i = 0; i < m_Count; ++i) {
    const Found& f = m_Found[i];
    if (f.strength < least || std::fabs(f.offset) > within) continue;
    const double score = 10.0 * std::log10(std::max(f.level, 1e-30)) - dbPerHz * std::fabs(f.offset);
    if (!best || score > bestScore) {
      best = &f;
      bestScore = score;
    }
  }
  return best;
}
