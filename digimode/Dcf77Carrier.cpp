// Carrier search: the averaged spectrum of short collections of the input, and the line in it
// that is the keyed carrier.
#include "digimode/Dcf77Carrier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Tone search: transform length, range and the test for a clear line.
constexpr double kSearchLoHz = 100, kSearchHiHz = 3000;
constexpr double kClearLine = 20;  // a line's averaged power over the mean of the range
// Lines weighed as the carrier, their distance in bins, and the test for the drops of a keyed
// carrier: the weakest of kSubFrames sub-frames (about 23 ms each) below kDipRatio of their
// mean power; the averaged evidence from kKeyedEvidence on counts.
constexpr int kMaxLines = 4, kLineGap = 6, kSubFrames = 16;
constexpr double kDipRatio = 0.2, kKeyedEvidence = 0.15;
constexpr int kSearchesAtStart = 8;  // searches that find a line, every 1.375 s, at first
constexpr int kKeyedMissedAtMost = 2;  // searches without the keyed line that still keep it
constexpr double kMaxFixedHz = 1e6;

// In-place radix-2 FFT of n (a power of two) complex values.
void Fft(double* re, double* im, int n)
{
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (int len = 2; len <= n; len <<= 1) {
    const int half = len / 2;
    const double wRe = std::cos(M_PI / half), wIm = -std::sin(M_PI / half);
    for (int i = 0; i < n; i += len) {
      double uRe = 1, uIm = 0;
      for (int k = 0; k < half; ++k) {
        const int a = i + k, b = a + half;
        const double tRe = re[b] * uRe - im[b] * uIm;
        const double tIm = re[b] * uIm + im[b] * uRe;
        re[b] = re[a] - tRe;
        im[b] = im[a] - tIm;
        re[a] += tRe;
        im[a] += tIm;
        const double nRe = uRe * wRe - uIm * wIm;
        uIm = uRe * wIm + uIm * wRe;
        uRe = nRe;
      }
    }
  }
}

}  // namespace

CDcf77CarrierSearch::CDcf77CarrierSearch()
    : m_buf(kDcf77SearchMaxLen), m_re(kDcf77SearchMaxLen), m_im(kDcf77SearchMaxLen),
      m_avg(kDcf77SearchMaxLen / 2 + 1), m_keyed(kDcf77SearchMaxLen / 2 + 1)
{
}

void CDcf77CarrierSearch::Reset()
{
  m_hz = 650;
  m_keyedHz = 0;
  m_keyedMissed = 0;
  m_rate = 0;  // set up again by the next block
  m_fill = 0;
  m_next = 0;
  m_count = 0;
  m_found = 0;
}

void CDcf77CarrierSearch::SetFixed(double fixedHz)
{
  m_searching = !(fixedHz > 0 && fixedHz < kMaxFixedHz);
  if (!m_searching) m_hz = fixedHz;
}

void CDcf77CarrierSearch::SetRate(double rate, int64_t now)
{
  if (rate == m_rate) return;
  m_rate = rate;
  m_len = SearchLength(rate);
  m_fill = 0;
  m_count = 0;
  m_found = 0;
  m_keyedHz = 0;
  m_keyedMissed = 0;
  m_next = now;
}

int CDcf77CarrierSearch::Feed(const double* x, int n, int64_t pos)
{
  if (!m_searching || pos + n <= m_next) return n;
  for (int i = 0; i < n; ++i) {
    if (pos + i < m_next) continue;
    double v = x[i];
    if (!(std::fabs(v) < 1e9)) v = 0;
    // Before anything was averaged, exact silence (a muted input) is not collected: the first
    // collection begins with the signal, so the signal is found as it begins.
    if (m_count == 0 && m_fill == 0 && v == 0) continue;
    if (m_fill == 0) m_collectedFrom = pos + i;
    m_buf[m_fill++] = v;
    if (m_fill < m_len) continue;
    Search(m_rate);
    m_fill = 0;
    // Every 1.375 s until a line was found a few times, then every 4.375 s: enough to follow a
    // drifting receiver at a quarter of the cost. The odd fraction moves the collection through
    // the second, so a keyed carrier's drops fall into some of them.
    const int64_t R = static_cast<int64_t>(m_rate);
    const int64_t every = (m_found < kSearchesAtStart ? R : 4 * R) + R * 3 / 8;
    m_next = pos + i + std::max<int64_t>(1, every - m_len);
    return i + 1;
  }
  return n;
}

int CDcf77CarrierSearch::SearchLength(double rate)
{
  int n = 256;
  while (n * 2 <= kDcf77SearchMaxLen && n * 2 <= rate * 0.4) n *= 2;
  return n;
}

void CDcf77CarrierSearch::SearchCollected(const double* x, double rate)
{
  m_len = SearchLength(rate);
  std::copy(x, x + m_len, m_buf.begin());
  Search(rate);
}

// Power of the collected samples at `hz` in each of kSubFrames consecutive sub-frames
// (Goertzel); returns the weakest sub-frame's power over the mean of all.
double CDcf77CarrierSearch::DipRatio(double hz, double rate) const
{
  const int n = m_len, len = n / kSubFrames;
  const double c = 2 * std::cos(2 * M_PI * hz / rate);
  double minP = 0, sumP = 0;
  for (int f = 0; f < kSubFrames; ++f) {
    double q1 = 0, q2 = 0;
    const double* x = m_buf.data() + f * len;
    for (int i = 0; i < len; ++i) {
      const double q0 = x[i] + c * q1 - q2;
      q2 = q1;
      q1 = q0;
    }
    const double p = q1 * q1 + q2 * q2 - c * q1 * q2;
    sumP += p;
    if (f == 0 || p < minP) minP = p;
  }
  return sumP > 0 ? minP / (sumP / kSubFrames) : 1.0;
}

// Adds the spectrum of the collected samples to the average and moves the frequency to a line
// of 100 .. 3,000 Hz that stands clearly above the rest of the range. A receiver's audio often
// holds other steady beat notes, stronger than the time signal: of the clear lines, the one
// whose level was seen to drop (the second marks) is taken, the strongest of them when several
// were; only while none has dropped yet the strongest line is taken. A silent collection
// (a muted receiver, a device just opened) neither counts nor enters the average.
void CDcf77CarrierSearch::Search(double rate)
{
  const int n = m_len;
  double energy = 0;
  for (int i = 0; i < n; ++i) energy += m_buf[i] * m_buf[i];
  if (!(energy > n * 1e-6) || !std::isfinite(energy)) return;
  double* re = m_re.data();
  double* im = m_im.data();
  double* avg = m_avg.data();
  double* keyed = m_keyed.data();
  // Hann window; its cosine by a rotating phasor.
  const double stepRe = std::cos(2 * M_PI / n), stepIm = std::sin(2 * M_PI / n);
  double cRe = 1, cIm = 0;
  for (int i = 0; i < n; ++i) {
    re[i] = m_buf[i] * (0.5 - 0.5 * cRe);
    im[i] = 0;
    const double t = cRe * stepRe - cIm * stepIm;
    cIm = cRe * stepIm + cIm * stepRe;
    cRe = t;
  }
  Fft(re, im, n);
  const int lo = std::max(2, static_cast<int>(std::ceil(kSearchLoHz * n / rate)));
  const int hi = std::min(n / 2 - 2,
                          static_cast<int>(std::min(kSearchHiHz, rate * 0.45) * n / rate));
  if (hi - lo < 8) return;
  const bool first = m_count == 0;
  const double keep = first ? 0.0 : 0.7;
  for (int k = lo - 1; k <= hi + 1; ++k) {
    avg[k] = keep * avg[k] + (1 - keep) * (re[k] * re[k] + im[k] * im[k]);
    if (first) keyed[k] = 0;
  }
  ++m_count;
  double sum = 0;
  for (int k = lo; k <= hi; ++k) sum += avg[k];
  const double mean = sum / (hi - lo + 1);
  if (!std::isfinite(mean)) return;
  // The clear lines, strongest first, each at least kLineGap bins from a stronger one.
  int cand[kMaxLines];
  int nCand = 0;
  for (int c = 0; c < kMaxLines; ++c) {
    int peak = -1;
    for (int k = lo; k <= hi; ++k) {
      if (!(avg[k] > kClearLine * mean) || avg[k] < avg[k - 1] || avg[k] < avg[k + 1]) continue;
      bool near = false;
      for (int j = 0; j < nCand; ++j) near |= std::abs(k - cand[j]) < kLineGap;
      if (!near && (peak < 0 || avg[k] > avg[peak])) peak = k;
    }
    if (peak < 0) break;
    cand[nCand++] = peak;
  }
  if (nCand == 0) return;
  ++m_found;
  bool keyedLine = false;
  const int peak = ChooseLine(cand, nCand, rate, keyedLine);
  if (peak < 0) return;
  // The line's centre between the bins: a parabola through the log powers around the peak.
  const double a = std::log(avg[peak - 1] + 1e-300), b = std::log(avg[peak] + 1e-300),
               c = std::log(avg[peak + 1] + 1e-300);
  const double den = a - 2 * b + c;
  double delta = den < 0 ? 0.5 * (a - c) / den : 0.0;
  delta = std::clamp(delta, -0.5, 0.5);
  m_hz = (peak + delta) * rate / n;
  m_keyedHz = keyedLine ? m_hz : 0;
}

// Of the clear lines cand (strongest first): the one that has shown keying while it is there;
// else the one whose level was seen to drop (the strongest of them); else the strongest
// (keyed: the line chosen has shown keying). -1: keep the frequency (the keyed line was missed
// by this search only).
int CDcf77CarrierSearch::ChooseLine(const int* cand, int nCand, double rate, bool& keyedLine)
{
  const int n = m_len;
  double* keyed = m_keyed.data();
  // Whether each line dropped within this collection; the evidence of each bin is averaged.
  int chosen = -1, kept = -1;
  for (int j = 0; j < nCand; ++j) {
    const int k = cand[j];
    const bool dip = DipRatio(k * rate / n, rate) < kDipRatio;
    keyed[k] = 0.8 * keyed[k] + (dip ? 0.2 : 0.0);
    const double evidence = std::max({keyed[k - 1], keyed[k], keyed[k + 1]});
    if (chosen < 0 && evidence >= kKeyedEvidence) chosen = k;
    const double off = std::fabs(k * rate / n - m_keyedHz) * n / rate;
    if (m_keyedHz > 0 && off < kLineGap &&
        (kept < 0 || off < std::fabs(kept * rate / n - m_keyedHz) * n / rate))
      kept = k;
  }
  keyedLine = kept >= 0 || chosen >= 0;
  if (kept >= 0) {
    m_keyedMissed = 0;
    return kept;
  }
  if (m_keyedHz > 0 && ++m_keyedMissed <= kKeyedMissedAtMost) return -1;
  m_keyedMissed = 0;
  return chosen >= 0 ? chosen : cand[0];
}
