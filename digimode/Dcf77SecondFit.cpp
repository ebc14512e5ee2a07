// The second's length: a straight-line fit over the starts of the last second pulses.
#include "digimode/Dcf77SecondFit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kMaxError = 0.01;   // the card's rate error that can be followed
constexpr int64_t kMaxGap = 20;      // seconds between fitted pulses at most
constexpr int kMinPulses = 3;        // pulses, spanning kMinSpan seconds, before a fit counts
constexpr int64_t kMinSpan = 3;
constexpr int kSettled = 8;          // pulses after which the fit is trusted to 0.2 %

int Newest(const Dcf77SecondFit& f)
{
  return (f.Head + Dcf77SecondFit::kPulses - 1) % Dcf77SecondFit::kPulses;
}

void Refit(Dcf77SecondFit& f)
{
  if (f.Count < kMinPulses) return;
  const int n = f.Count;
  const int newest = Newest(f);
  double sx = 0, sy = 0;
  int64_t first = f.Sec[newest], last = f.Sec[newest];
  for (int i = 0; i < n; ++i) {
    const int k = (newest - i + Dcf77SecondFit::kPulses) % Dcf77SecondFit::kPulses;
    sx += static_cast<double>(f.Sec[k] - f.Sec[newest]);
    sy += static_cast<double>(f.Pos[k] - f.Pos[newest]);
    first = std::min(first, f.Sec[k]);
    last = std::max(last, f.Sec[k]);
  }
  if (last - first < kMinSpan) return;
  const double mx = sx / n, my = sy / n;
  double sxx = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    const int k = (newest - i + Dcf77SecondFit::kPulses) % Dcf77SecondFit::kPulses;
    const double x = static_cast<double>(f.Sec[k] - f.Sec[newest]) - mx;
    const double y = static_cast<double>(f.Pos[k] - f.Pos[newest]) - my;
    sxx += x * x;
    sxy += x * y;
  }
  if (sxx <= 0) return;
  f.Length = std::clamp(sxy / sxx, f.Nominal * (1 - kMaxError), f.Nominal * (1 + kMaxError));
}

}  // namespace

void Dcf77Fit_Reset(Dcf77SecondFit& f, double R)
{
  f.Count = f.Head = 0;
  f.Nominal = R;
  f.Length = 0;
  f.Fraction = 0;
}

int64_t Dcf77Fit_Samples(const Dcf77SecondFit& f, double seconds)
{
  return std::llround(seconds * Dcf77Fit_Length(f));
}

int64_t Dcf77Fit_Step(Dcf77SecondFit& f)
{
  const double v = Dcf77Fit_Length(f) + f.Fraction;
  const double whole = std::floor(v);
  f.Fraction = v - whole;
  return static_cast<int64_t>(whole);
}

bool Dcf77Fit_AddPulse(Dcf77SecondFit& f, int64_t pos, bool seed)
{
  if (f.Nominal <= 0) return false;
  int64_t sec = 0;
  if (f.Count > 0) {
    const int newest = Newest(f);
    const double len = Dcf77Fit_Length(f);
    const double gap = static_cast<double>(pos - f.Pos[newest]);
    const int64_t n = std::llround(gap / len);
    // Before the fit has settled, any rate within kMaxError; then within 0.2 % of the fit.
    const double perSecond = f.Count >= kSettled && f.Length > 0 ? 0.002 : kMaxError;
    const double tolerance = f.Nominal * (0.02 + perSecond * static_cast<double>(n));
    const bool fits = n >= 1 && n <= kMaxGap && std::fabs(gap - n * len) <= tolerance;
    if (!fits) {
      if (!seed) return false;
      f.Count = f.Head = 0;  // the fit starts afresh on the seed
    } else {
      sec = f.Sec[newest] + n;
    }
  }
  f.Pos[f.Head] = pos;
  f.Sec[f.Head] = sec;
  f.Head = (f.Head + 1) % Dcf77SecondFit::kPulses;
  if (f.Count < Dcf77SecondFit::kPulses) ++f.Count;
  Refit(f);
  return true;
}

void Dcf77Fit_Rescale(Dcf77SecondFit& f, double factor)
{
  if (f.Length > 0) f.Length *= factor;
  f.Count = f.Head = 0;
}
