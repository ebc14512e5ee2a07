// The envelope stage of the time decoder: the carrier's level around a judged bin, the drop
// level, and the presence of the carrier in each judged sample.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "digimode/Dcf77Envelope.h"

namespace {

// Bins 0..n-1 of a carrier at level 1 with a 500 ms drop to 0.1 from bin dropAt (an MSF
// minute mark); the bins before knownFrom empty, as after a jump to the line.
void FillMark(Dcf77EnvBins& s, int64_t n, int64_t dropAt, int64_t knownFrom)
{
  for (int64_t b = 0; b < n; ++b)
    s.Mean[b % kDcf77EnvBinRing] =
        b < knownFrom ? 0.0 : (b >= dropAt && b < dropAt + 50 ? 0.1 : 1.0);
  s.Count = n;
  s.KnownFrom = knownFrom;
}

// Inside and around the mark the level is the carrier's, not the drop's: a window on each side
// lies clear of the drop. The side before is left out only while it reaches back before the
// first known bin (the start, or a jump to the line), so a mark soon after it is judged against
// the level after it; before that bin nothing is known.
TEST(Dcf77Envelope, LevelAroundIsTheCarriersOnTheSidesKnown)
{
  const struct {
    int64_t knownFrom, dropAt, bin;
    double level;
  } cases[] = {
      {0, 100, 130, 1.0},  // both sides known: a window before and after the drop is clear
      {0, 100, 180, 1.0},
      {40, 60, 100, 1.0},  // the side before reaches before bin 40; its known windows are
                           // in the drop or the empty bins: the side after alone
      {80, 100, 120, 1.0},
      {40, 100, 30, 0.0},  // before the first known bin
  };
  for (const auto& c : cases) {
    Dcf77EnvBins s;
    FillMark(s, 250, c.dropAt, c.knownFrom);
    EXPECT_NEAR(Dcf77EnvLevel_Around(s, c.bin, 0.1), c.level, 1e-9)
        << c.knownFrom << " " << c.dropAt << " " << c.bin;
  }
  // Exact silence before the signal (a muted input) says nothing of the level either.
  for (const auto& c : cases) {
    if (c.knownFrom == 0 || c.bin < c.knownFrom) continue;
    Dcf77EnvBins s;
    FillMark(s, 250, c.dropAt, c.knownFrom);
    s.KnownFrom = 0;
    EXPECT_NEAR(Dcf77EnvLevel_Around(s, c.bin, 0.1), c.level, 1e-9)
        << "silence to " << c.knownFrom << " " << c.dropAt << " " << c.bin;
  }
}

// Shallow keying (drops to 0.7 of the carrier): a window that lies within the 500 ms MSF mark
// or takes in the edge of a B bit's drop passes the slack of the drop test by its mean, but
// the level is the carrier's, from an even window clearly above the drop level.
TEST(Dcf77Envelope, ShallowDropsDoNotPassForTheCarriersLevel)
{
  Dcf77EnvBins s;
  // Seconds of 100 bins from bin 0: an MSF mark (0-50) in the second from bin 100, B bits
  // (20-30) in the next ones, 100 ms pulses (0-10) in all.
  for (int64_t b = 0; b < 250; ++b) {
    const int64_t sec = b / 100, in = b % 100;
    const bool drop = in < 10 || (sec == 1 && in < 50) || (sec == 2 && in >= 20 && in < 30);
    s.Mean[b % kDcf77EnvBinRing] = drop ? 0.7 : 1.0;
  }
  s.Count = 250;
  for (int64_t b : {125, 135, 145, 203, 205}) EXPECT_NEAR(Dcf77EnvLevel_Around(s, b, 0.7), 1.0, 1e-9) << b;
  // In noise the drop level, the weakest 80 ms, lies below a drop's mean: an MSF mark at 0.75
  // of the carrier with the drop level at 0.66, its first bins judged while the windows after
  // them but the farthest lie within it (after a start: the side before reaches back before
  // the first known bin).
  for (int64_t b = 0; b < 250; ++b) s.Mean[b % kDcf77EnvBinRing] = b >= 180 && b < 230 ? 0.75 : 1.0;
  s.KnownFrom = 150;
  for (int64_t b : {180, 182, 185}) EXPECT_NEAR(Dcf77EnvLevel_Around(s, b, 0.66), 1.0, 1e-9) << b;
  // Noise that keeps every window of the carrier uneven (bins 8 % off, alternately) while the
  // mark's window is even: the carrier's level still comes from a window clearly above the drop
  // level, not from the even one within the mark.
  for (int64_t b = 0; b < 300; ++b)
    s.Mean[b % kDcf77EnvBinRing] = b >= 160 && b < 210 ? 0.75 : (b % 2 ? 1.08 : 0.92);
  s.Count = 300;
  s.KnownFrom = 0;
  for (int64_t b : {200, 205}) EXPECT_NEAR(Dcf77EnvLevel_Around(s, b, 0.75), 1.0, 1e-9) << b;
}

// Before the first second is measured, the look ahead takes each bin as it comes in (the bin
// judged lies kDcf77EnvDelayBins behind): a clear drop sets the level before its first bin is
// judged, wherever it lies in the first second and however shallow (a quarter deep), also when
// the signal begins after silence; the low-pass's rise in the first bins of the signal is no
// drop; no clear drop, or one that comes after the first second's bins, leaves the start value.
TEST(Dcf77Envelope, TheLookAheadSetsTheLevelBeforeTheFirstDropsAreJudged)
{
  const struct {
    int64_t dropAt;  // the first bin of a 100 ms drop (-1: none)
    double drop;     // its level against the carrier's
    double level;    // the level when its first bin is judged
    int64_t silence = 0;  // bins of exact silence before the signal
  } cases[] = {
      {20, 0.7, 0.7},   {80, 0.7, 0.7},   {150, 0.7, 0.7},
      {80, 0.75, 0.75}, {40, 0.95, CDcf77DropMeter::kStart},
      {-1, 0, CDcf77DropMeter::kStart},  // only the rise after the start
      {190, 0.7, CDcf77DropMeter::kStart},
      {1580, 0.7, 0.7, 1500},  // after 15 s of silence
  };
  const double rise[3] = {0.1, 0.5, 0.9};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dropAt << " " << c.drop);
    Dcf77EnvBins bins;
    CDcf77DropMeter meter;
    meter.Reset();
    const int64_t judgedAt = c.dropAt >= 0 ? c.dropAt : 95;
    double level = -1;
    for (int64_t n = 1; n <= judgedAt + kDcf77EnvDelayBins; ++n) {
      const int64_t b = n - 1, t = b - c.silence;  // t: bins since the signal began
      const bool inDrop = c.dropAt >= 0 && b >= c.dropAt && b < c.dropAt + 10;
      bins.Mean[b % kDcf77EnvBinRing] = t < 0 ? 0.0 : t < 3 ? rise[t] : inDrop ? c.drop : 1.0;
      bins.Count = n;
      if (n < kDcf77EnvDelayBins) continue;
      meter.Look(bins);  // judged bin n - kDcf77EnvDelayBins
      if (n - kDcf77EnvDelayBins == judgedAt) level = meter.Level();
    }
    EXPECT_NEAR(level, c.level, 1e-9);
  }
}

// The drop level: the median of the seconds' weakest 80 ms against the carrier's level (a
// second without a drop counts as keying at the carrier's level, kept to 0.8).
TEST(Dcf77Envelope, DropLevelIsTheMedianOfTheSecondsWeakestParts)
{
  const struct {
    double depths[3];  // each second's 100 ms drop: its level against the carrier's
    double level;
  } cases[] = {{{0.3, 0.3, 0.3}, 0.3}, {{0.2, 0.5, 0.4}, 0.4}, {{1.0, 0.3, 1.0}, 0.8}};
  for (const auto& c : cases) {
    Dcf77EnvBins bins;
    CDcf77DropMeter meter;
    meter.Reset();
    EXPECT_EQ(meter.Level(), CDcf77DropMeter::kStart);
    const auto bin = [&](int64_t b) {
      return b < 300 && b % 100 >= 20 && b % 100 < 30 ? c.depths[b / 100] : 1.0;
    };
    int seconds = 0;
    for (int64_t b = 0; b < 308; ++b) {  // each bin judged once the 80 ms after it are in
      bins.Mean[b % kDcf77EnvBinRing] = bin(b);
      bins.Count = b + 1;
      if (b >= 8) seconds += meter.Measure(bins, b - 8, 1.0) ? 1 : 0;
    }
    EXPECT_EQ(seconds, 3);
    EXPECT_NEAR(meter.Level(), c.level, 1e-9) << c.depths[0] << " " << c.depths[1];
  }
}

// A 1 kHz carrier keyed 30 % deep, a 100 ms drop at every second and a 200 ms one at every
// third, in noise-free blocks: each drop is judged absent for its length (within the
// low-pass's edges), Delay() samples after it came in, and every other sample present.
TEST(Dcf77Envelope, KeyedDropsAreJudgedAbsentForTheirLengthBehindTheInput)
{
  constexpr double kRate = 8000;
  CDcf77Envelope env;
  env.Reset();
  const int64_t n = static_cast<int64_t>(12 * kRate);
  std::vector<double> x(n);
  const auto dropLen = [](int64_t sec) { return sec % 3 == 0 ? 0.2 : 0.1; };
  for (int64_t i = 0; i < n; ++i) {
    const double t = i / kRate, f = t - std::floor(t);
    const bool off = f >= 0.5 && f < 0.5 + dropLen(static_cast<int64_t>(t));
    x[i] = (off ? 0.7 : 1.0) * 10000 * std::sin(2 * M_PI * 1000 * t);
  }
  std::vector<uint8_t> present(n);
  const Dcf77LockView unlocked;
  for (int64_t from = 0; from < n; from += 512) {
    const int m = static_cast<int>(std::min<int64_t>(512, n - from));
    if (from % 4096 == 0) env.BeginBlock(1000, kRate, from);
    env.Run(x.data() + from, m, from, unlocked, present.data() + from);
  }
  const int64_t delay = env.Delay();
  EXPECT_EQ(delay, 85 * 80);
  // From the fourth second on (the levels settled), runs of absent samples by the second.
  for (int64_t sec = 4; sec < 11; ++sec) {
    int64_t absent = 0, first = -1;
    for (int64_t i = 0; i < static_cast<int64_t>(kRate); ++i) {
      const int64_t at = delay + sec * static_cast<int64_t>(kRate) + i;
      if (at < n && !present[at]) {
        ++absent;
        if (first < 0) first = i;
      }
    }
    const double ms = 1000.0 * absent / kRate;
    EXPECT_NEAR(ms, 1000 * dropLen(sec), 15) << sec;
    EXPECT_NEAR(1000.0 * first / kRate, 500 + 1000.0 * CDcf77Envelope::EdgeDelay(kRate) / kRate,
                6) << sec;
  }
  EXPECT_NEAR(env.DropLevel(), 0.7, 0.05);
}

}  // namespace
