// The time-signal decoder's envelope stage: the carrier's level around a judged sample and the
// drop level, from the envelope's bins.
#include "digimode/Dcf77Envelope.h"

#include <algorithm>

namespace {

constexpr int kWindowBins = 10;
constexpr int kWindowOffsets[3] = {20, 35, 55};  // bins between a sample and a window's near end
constexpr int kAfterFrom = 55, kAfterTo = 80, kBeforeFrom = 25, kBeforeTo = 5;
constexpr int kNearFrom = 32, kNearTo = 45;
constexpr double kLowStart = 0.3;
// A window's mean is not that of a drop when at least kClearWindow x (1 + low) / 2 of the
// strongest one.
constexpr double kClearWindow = 0.8;
// Per second (kSecondBins bins), the weakest mean of kDropBins bins (80 ms, within the
// shortest drop); the drop level at most kLowMax.
constexpr int kSecondBins = 100, kDropBins = 8;
constexpr double kLowMax = 0.8;
constexpr double kNoDropMin = Dcf77DecoderState::kNoDropMin;
constexpr double kUnknownLevel = -1;  // LevelSide: that side reaches before BinKnownFrom

static_assert(kAfterTo < kDcf77EnvDelayBins &&
                  kWindowOffsets[2] + kWindowBins < kDcf77EnvDelayBins,
              "the windows after a judged sample lie within the delay");
static_assert(2 * kDcf77EnvDelayBins < kDcf77EnvBinRing, "the ring holds the windows on both sides");

// Mean of the bins from..to-1 (bins before the start count as silence).
double RangeMean(const Dcf77DecoderState& s, int64_t from, int64_t to)
{
  double sum = 0;
  for (int64_t b = from; b < to; ++b)
    if (b >= 0) sum += s.BinMean[b % kDcf77EnvBinRing];
  return to > from ? sum / static_cast<double>(to - from) : 0.0;
}

// The carrier's level on one side of bin b: of the windows on that side, the nearest whose
// mean is not that of a drop (at least kClearWindow x (1 + low) / 2 of the strongest one).
// The windows span more than the longest drop, so one of them holds the carrier; a side
// that reaches before BinKnownFrom might not, and is kUnknownLevel.
double LevelSide(const Dcf77DecoderState& s, int64_t b, int dir, double low)
{
  if (dir < 0 && b - kWindowOffsets[2] - kWindowBins + 1 < s.BinKnownFrom) return kUnknownLevel;
  double v[3], top = 0;
  for (int w = 0; w < 3; ++w) {
    const int off = kWindowOffsets[w];
    const int64_t first = dir > 0 ? b + off : b - off - kWindowBins + 1;
    v[w] = RangeMean(s, first, first + kWindowBins);
    top = std::max(top, v[w]);
  }
  const double clear = top * kClearWindow * 0.5 * (1 + low);
  for (int w = 0; w < 3; ++w)
    if (v[w] >= clear) return v[w];
  return top;
}

// The end of a second of judged bins: its weakest 80 ms joins the last seconds' (when the
// carrier was there), and DropLevel becomes their median.
void EndDropSecond(Dcf77DecoderState& s)
{
  constexpr int n = Dcf77DecoderState::kDropMinSeconds;
  if (s.DropMinNow < kNoDropMin) {
    s.DropMins[s.DropMinPos] = s.DropMinNow;
    s.DropMinPos = (s.DropMinPos + 1) % n;
    if (s.DropMinCount < n) ++s.DropMinCount;
  }
  s.DropMinNow = kNoDropMin;
  s.DropMinBins = 0;
  if (s.DropMinCount == 0) return;
  double v[n];
  std::copy(s.DropMins, s.DropMins + s.DropMinCount, v);
  std::nth_element(v, v + s.DropMinCount / 2, v + s.DropMinCount);
  s.DropLevel = std::clamp(v[s.DropMinCount / 2], 0.0, kLowMax);
}

}  // namespace

void Dcf77Envelope_ResetDropLevels(Dcf77DecoderState& s)
{
  s.EnvLow = s.DropLevel = kLowStart;
  s.DropMinCount = s.DropMinPos = s.DropMinBins = 0;
  s.DropMinNow = kNoDropMin;
}

double Dcf77Envelope_DropSampleCut(double dropLevel) { return dropLevel + 0.25 * (1 - dropLevel); }

double Dcf77Envelope_LevelAround(const Dcf77DecoderState& s, int64_t b, double low)
{
  if (b < s.BinKnownFrom) return 0.0;
  const double before = LevelSide(s, b, -1, low), after = LevelSide(s, b, 1, low);
  if (before == kUnknownLevel) return std::max(0.0, after);
  return after == kUnknownLevel ? before : std::min(before, after);
}

double Dcf77Envelope_LevelBefore(const Dcf77DecoderState& s, int64_t b, double low)
{
  return std::max(0.0, LevelSide(s, b, -1, low));
}

double Dcf77Envelope_LevelLocked(const Dcf77DecoderState& s, int64_t markBin, int64_t beforeBin,
                                 double low)
{
  const double after = RangeMean(s, markBin + kAfterFrom, markBin + kAfterTo);
  // Between the bit drops and that window the carrier can fade deeper still; the nearer
  // window counts unless it lies at the drop level (an MSF minute mark covers it; also while
  // DCF77 is decided, so a change to MSF is seen).
  const double near = RangeMean(s, markBin + kNearFrom, markBin + kNearTo);
  const bool nearIsDrop = near < after * Dcf77Envelope_DropSampleCut(low);
  return std::min(RangeMean(s, beforeBin - kBeforeFrom, beforeBin - kBeforeTo),
                  nearIsDrop ? after : std::min(near, after));
}

bool Dcf77Envelope_MeasureDrop(Dcf77DecoderState& s, int64_t b, double high)
{
  if (high > 0) s.DropMinNow = std::min(s.DropMinNow, RangeMean(s, b, b + kDropBins) / high);
  if (++s.DropMinBins < kSecondBins) return false;
  EndDropSecond(s);
  return true;
}
