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

// Power of the collected samples at `hz` in each of kSubFrames consecutive sub-frames
// (Goertzel); returns the weakest sub-frame's power over the mean of all.
double DipRatio(const Dcf77DecoderState& s, double hz, double rate)
{
  const int n = s.SearchLen, len = n / kSubFrames;
  const double c = 2 * std::cos(2 * M_PI * hz / rate);
  double minP = 0, sumP = 0;
  for (int f = 0; f < kSubFrames; ++f) {
    double q1 = 0, q2 = 0;
    const double* x = s.SearchBuf.data() + f * len;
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

}  // namespace

// The largest power of two up to 0.4 s of samples, 256 .. kDcf77SearchMaxLen.
int Dcf77Carrier_SearchLength(double rate)
{
  int n = 256;
  while (n * 2 <= kDcf77SearchMaxLen && n * 2 <= rate * 0.4) n *= 2;
  return n;
}

// Adds the spectrum of the collected samples to the average and moves CarrierHz to a line of
// 100 .. 3,000 Hz that stands clearly above the rest of the range. A receiver's audio often
// holds other steady beat notes, stronger than the time signal: of the clear lines, the one
// whose level was seen to drop (the second marks) is taken, the strongest of them when several
// were; only while none has dropped yet the strongest line is taken. A silent collection
// (a muted receiver, a device just opened) neither counts nor enters the average.
void Dcf77Carrier_Search(Dcf77DecoderState& s, double rate)
{
  const int n = s.SearchLen;
  double energy = 0;
  for (int i = 0; i < n; ++i) energy += s.SearchBuf[i] * s.SearchBuf[i];
  if (!(energy > n * 1e-6) || !std::isfinite(energy)) return;
  double* re = s.SearchRe.data();
  double* im = s.SearchIm.data();
  double* avg = s.SearchAvg.data();
  double* keyed = s.SearchKeyed.data();
  // Hann window; its cosine by a rotating phasor.
  const double stepRe = std::cos(2 * M_PI / n), stepIm = std::sin(2 * M_PI / n);
  double cRe = 1, cIm = 0;
  for (int i = 0; i < n; ++i) {
    re[i] = s.SearchBuf[i] * (0.5 - 0.5 * cRe);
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
  const bool first = s.SearchCount == 0;
  const double keep = first ? 0.0 : 0.7;
  for (int k = lo - 1; k <= hi + 1; ++k) {
    avg[k] = keep * avg[k] + (1 - keep) * (re[k] * re[k] + im[k] * im[k]);
    if (first) keyed[k] = 0;
  }
  ++s.SearchCount;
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
  ++s.SearchesFound;
  // Whether each line dropped within this collection; the evidence of each bin is averaged.
  int chosen = -1;
  for (int j = 0; j < nCand; ++j) {
    const int k = cand[j];
    const bool dip = DipRatio(s, k * rate / n, rate) < kDipRatio;
    keyed[k] = 0.8 * keyed[k] + (dip ? 0.2 : 0.0);
    const double evidence = std::max({keyed[k - 1], keyed[k], keyed[k + 1]});
    if (chosen < 0 && evidence >= kKeyedEvidence) chosen = k;
  }
  const int peak = chosen >= 0 ? chosen : cand[0];
  // The line's centre between the bins: a parabola through the log powers around the peak.
  const double a = std::log(avg[peak - 1] + 1e-300), b = std::log(avg[peak] + 1e-300),
               c = std::log(avg[peak + 1] + 1e-300);
  const double den = a - 2 * b + c;
  double delta = den < 0 ? 0.5 * (a - c) / den : 0.0;
  delta = std::clamp(delta, -0.5, 0.5);
  s.CarrierHz = (peak + delta) * rate / n;
}

