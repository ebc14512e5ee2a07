// The envelope stage of the time decoder: the carrier's level around a judged bin.
#include <gtest/gtest.h>

#include "digimode/Dcf77Envelope.h"

namespace {

// Bins 0..n-1 of a carrier at level 1 with a 500 ms drop to 0.1 from bin dropAt (an MSF
// minute mark); the bins before knownFrom empty, as after a jump to the line.
void FillMark(Dcf77DecoderState& s, int64_t n, int64_t dropAt, int64_t knownFrom)
{
  for (int64_t b = 0; b < n; ++b)
    s.BinMean[b % kDcf77EnvBinRing] =
        b < knownFrom ? 0.0 : (b >= dropAt && b < dropAt + 50 ? 0.1 : 1.0);
  s.BinCount = n;
  s.BinKnownFrom = knownFrom;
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
    Dcf77DecoderState s;
    FillMark(s, 250, c.dropAt, c.knownFrom);
    EXPECT_NEAR(Dcf77Envelope_LevelAround(s, c.bin, 0.1), c.level, 1e-9)
        << c.knownFrom << " " << c.dropAt << " " << c.bin;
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
    Dcf77DecoderState s;
    Dcf77Envelope_ResetDropLevels(s);
    const auto bin = [&](int64_t b) {
      return b < 300 && b % 100 >= 20 && b % 100 < 30 ? c.depths[b / 100] : 1.0;
    };
    int seconds = 0;
    for (int64_t b = 0; b < 308; ++b) {  // each bin judged once the 80 ms after it are in
      s.BinMean[b % kDcf77EnvBinRing] = bin(b);
      s.BinCount = b + 1;
      if (b >= 8) seconds += Dcf77Envelope_MeasureDrop(s, b - 8, 1.0) ? 1 : 0;
    }
    EXPECT_EQ(seconds, 3);
    EXPECT_NEAR(s.DropLevel, c.level, 1e-9) << c.depths[0] << " " << c.depths[1];
  }
}

}  // namespace
