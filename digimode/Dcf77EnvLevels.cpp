// The carrier's level around a judged sample, from the envelope's bins.
#include "digimode/Dcf77EnvLevels.h"

#include <algorithm>

namespace {

constexpr int kWindowBins = 10;
constexpr int kWindowOffsets[3] = {20, 35, 55};  // bins between a sample and a window's near end
constexpr int kAfterFrom = 55, kAfterTo = 80, kBeforeFrom = 25, kBeforeTo = 5;
constexpr int kNearFrom = 32, kNearTo = 45;
// A window's mean is not that of a drop when at least kClearWindow x (1 + low) / 2 of the
// strongest one.
constexpr double kClearWindow = 0.8;
constexpr double kClearOfDrop = 0.12;
constexpr double kUnknownLevel = -1;  // LevelSide: that side reaches before KnownFrom

static_assert(kAfterTo < kDcf77EnvDelayBins &&
                  kWindowOffsets[2] + kWindowBins < kDcf77EnvDelayBins,
              "the windows after a judged sample lie within the delay");
static_assert(2 * kDcf77EnvDelayBins < kDcf77EnvBinRing, "the ring holds the windows on both sides");

// Whether the bins from..to-1 keep within the ratio `spread` of each other (bins before the
// start count as silence): no edge of a drop lies within them.
bool RangeEven(const Dcf77EnvBins& bins, int64_t from, int64_t to, double spread)
{
  double lo = 1e300, hi = 0;
  for (int64_t b = from; b < to; ++b) {
    const double v = b >= 0 ? bins.Mean[b % kDcf77EnvBinRing] : 0.0;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return lo >= hi * spread;
}

// The carrier's level on one side of bin b: of the windows on that side, the nearest whose
// mean is not that of a drop (at least kClearWindow x (1 + low) / 2 of the strongest one).
// The windows span more than the longest drop, so one of them holds the carrier; a side
// that reaches before KnownFrom or back into exact silence (a muted input before the signal)
// might not, and is kUnknownLevel.
double LevelSide(const Dcf77EnvBins& bins, int64_t b, int dir, double low)
{
  const int64_t farthest = b - kWindowOffsets[2] - kWindowBins + 1;
  if (dir < 0 && (farthest < bins.KnownFrom || bins.Mean[farthest % kDcf77EnvBinRing] == 0))
    return kUnknownLevel;
  double v[3], top = 0;
  bool even[3];
  for (int w = 0; w < 3; ++w) {
    const int off = kWindowOffsets[w];
    const int64_t first = dir > 0 ? b + off : b - off - kWindowBins + 1;
    v[w] = Dcf77EnvLevel_RangeMean(bins, first, first + kWindowBins);
    even[w] = RangeEven(bins, first, first + kWindowBins, 0.5 * (1 + low));
    top = std::max(top, v[w]);
  }
  const double clear = top * kClearWindow * 0.5 * (1 + low);
  // With shallow keying the means alone do not tell: a window that takes in the edge of a drop
  // (its bins on both sides of the threshold), or lies within a long drop (at the drop level,
  // within the slack of `clear`), would pass for the carrier. First the nearest window that is
  // even and clearly above the drop level; noise that keeps every window uneven (with shallow
  // keying the spread allowed is small) leaves the nearest clearly above it, then the means.
  // Clearly: a quarter of the way to the carrier, and with shallow keying, where that lies
  // within the windows' noise (and the drop level, the weakest 80 ms, below a drop's mean),
  // kClearOfDrop of the carrier's level.
  const double clearOfDrop =
      std::max(clear, top * std::max(Dcf77EnvLevel_DropSampleCut(low), low + kClearOfDrop));
  for (int w = 0; w < 3; ++w)
    if (v[w] >= clearOfDrop && even[w]) return v[w];
  for (int w = 0; w < 3; ++w)
    if (v[w] >= clearOfDrop) return v[w];
  for (int w = 0; w < 3; ++w)
    if (v[w] >= clear) return v[w];
  return top;
}

}  // namespace

double Dcf77EnvLevel_RangeMean(const Dcf77EnvBins& bins, int64_t from, int64_t to)
{
  double sum = 0;
  for (int64_t b = from; b < to; ++b)
    if (b >= 0) sum += bins.Mean[b % kDcf77EnvBinRing];
  return to > from ? sum / static_cast<double>(to - from) : 0.0;
}

double Dcf77EnvLevel_DropSampleCut(double dropLevel) { return dropLevel + 0.25 * (1 - dropLevel); }

double Dcf77EnvLevel_Around(const Dcf77EnvBins& bins, int64_t b, double low)
{
  if (b < bins.KnownFrom) return 0.0;
  const double before = LevelSide(bins, b, -1, low), after = LevelSide(bins, b, 1, low);
  if (before == kUnknownLevel) return std::max(0.0, after);
  return after == kUnknownLevel ? before : std::min(before, after);
}

double Dcf77EnvLevel_Before(const Dcf77EnvBins& bins, int64_t b, double low)
{
  return std::max(0.0, LevelSide(bins, b, -1, low));
}

double Dcf77EnvLevel_Locked(const Dcf77EnvBins& bins, int64_t markBin, int64_t beforeBin,
                            double low)
{
  const double after = Dcf77EnvLevel_RangeMean(bins, markBin + kAfterFrom, markBin + kAfterTo);
  // Between the bit drops and that window the carrier can fade deeper still; the nearer
  // window counts unless it lies at the drop level (an MSF minute mark covers it; also while
  // DCF77 is decided, so a change to MSF is seen).
  const double near = Dcf77EnvLevel_RangeMean(bins, markBin + kNearFrom, markBin + kNearTo);
  const bool nearIsDrop = near < after * Dcf77EnvLevel_DropSampleCut(low);
  return std::min(Dcf77EnvLevel_RangeMean(bins, beforeBin - kBeforeFrom, beforeBin - kBeforeTo),
                  nearIsDrop ? after : std::min(near, after));
}
