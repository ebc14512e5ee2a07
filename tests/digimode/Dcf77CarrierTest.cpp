// The carrier search of the time decoder: which tone of the receiver's audio is the carrier.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "digimode/Dcf77Carrier.h"

namespace {

constexpr double kRate = 11025;

// Collects one search's samples: a steady tone (steadyAmp at steadyHz) and a keyed one whose
// level drops to nothing for 100 ms from keyedFrom seconds into the collection (none when
// keyedFrom is below 0), then runs the search.
void Collect(CDcf77CarrierSearch& s, double steadyHz, double steadyAmp, double keyedHz,
             double keyedAmp, double keyedFrom)
{
  std::vector<double> x(CDcf77CarrierSearch::SearchLength(kRate));
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = i / kRate;
    const bool off = keyedFrom >= 0 && t >= keyedFrom && t < keyedFrom + 0.1;
    x[i] = steadyAmp * std::sin(2 * M_PI * steadyHz * t) +
           (off ? 0.0 : keyedAmp * std::sin(2 * M_PI * keyedHz * t + 0.3));
  }
  s.SearchCollected(x.data(), kRate);
}

TEST(Dcf77Carrier, SearchLengthIsAPowerOfTwoUpToFourTenthsOfASecond)
{
  EXPECT_EQ(CDcf77CarrierSearch::SearchLength(11025), 4096);
  EXPECT_EQ(CDcf77CarrierSearch::SearchLength(44100), 16384);
  EXPECT_EQ(CDcf77CarrierSearch::SearchLength(1000), 256);
  EXPECT_EQ(CDcf77CarrierSearch::SearchLength(1e6), kDcf77SearchMaxLen);
}

// Without a drop seen the strongest clear line is taken; once the weaker line is seen to drop
// it is the carrier, though the steady one stays stronger. A silent collection changes nothing.
TEST(Dcf77Carrier, TheLineSeenToDropIsTheCarrierNotTheStrongerSteadyOne)
{
  CDcf77CarrierSearch s;
  Collect(s, 1500, 3000, 1000, 1000, -1);
  EXPECT_NEAR(s.Hz(), 1500, 3);
  Collect(s, 1500, 3000, 1000, 1000, 0.1);
  EXPECT_NEAR(s.Hz(), 1000, 3);
  Collect(s, 1500, 0, 1000, 0, -1);
  EXPECT_NEAR(s.Hz(), 1000, 3);
}

// A line that has shown keying stays the carrier while it is there, though the collections that
// follow hold none of its drops (most of them do not) and the steady line stays stronger; a
// search that misses the keyed line keeps the frequency, and only three in a row without it
// (the station gone) give the strongest line back.
TEST(Dcf77Carrier, ALineThatHasShownKeyingStaysTheCarrierWhileItIsThere)
{
  CDcf77CarrierSearch s;
  s.Reset();
  Collect(s, 1400, 3000, 1000, 1000, -1);
  ASSERT_NEAR(s.Hz(), 1400, 3);
  Collect(s, 1400, 3000, 1000, 1000, 0.1);
  ASSERT_NEAR(s.Hz(), 1000, 3);
  for (int i = 0; i < 12; ++i) {
    Collect(s, 1400, 3000, 1000, 1000, -1);
    EXPECT_NEAR(s.Hz(), 1000, 3) << i;
  }
  // Gone: the averaged spectrum holds it for a couple of searches more, then three searches
  // miss it.
  int searches = 0;
  while (std::fabs(s.Hz() - 1400) > 3 && searches < 10) {
    Collect(s, 1400, 3000, 1000, 0, -1);
    ++searches;
  }
  EXPECT_GE(searches, 3);
  EXPECT_LE(searches, 6);
}

// Exact silence before the signal (a muted input) is not collected: the first collection
// begins with the signal's first sample, and the line is found as soon as it is complete.
TEST(Dcf77Carrier, TheFirstCollectionBeginsWithTheSignalAfterSilence)
{
  const int len = CDcf77CarrierSearch::SearchLength(kRate);
  const int64_t silence = static_cast<int64_t>(1.3 * kRate);
  std::vector<double> x(silence + 2 * static_cast<int64_t>(kRate), 0.0);
  for (size_t i = silence; i < x.size(); ++i)
    x[i] = 10000 * std::sin(2 * M_PI * 1000 * (i - silence + 1) / kRate);
  CDcf77CarrierSearch s;
  s.Reset();
  s.SetRate(kRate, 0);
  int64_t foundAt = -1;
  for (int64_t pos = 0; pos < static_cast<int64_t>(x.size()) && foundAt < 0;) {
    const int n = static_cast<int>(std::min<int64_t>(4096, x.size() - pos));
    const int take = s.Feed(x.data() + pos, n, pos);
    pos += take;
    if (std::fabs(s.Hz() - 1000) < 10) foundAt = pos;
  }
  EXPECT_EQ(s.CollectedFrom(), silence);
  EXPECT_EQ(foundAt, silence + len);
}

}  // namespace
