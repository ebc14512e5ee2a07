// The second lock: the second's length fitted from the starts of the second pulses, and the
// phase loop that steps by it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "digimode/Dcf77SecondLock.h"

namespace {

struct FitCase {
  const char* name;
  double rateError;  // the card's: samples per second = R x (1 + rateError)
  double jitter;     // standard deviation of a pulse start, samples
};

class Dcf77SecondFitTest : public ::testing::TestWithParam<FitCase> {};

// Pulses a second apart as a card off by the rate error counts them: the fitted length follows
// within a tenth of a millisecond a second, and whole-sample steps keep the fraction over a
// minute.
TEST_P(Dcf77SecondFitTest, TheLengthFollowsTheCardsRate)
{
  const FitCase& c = GetParam();
  const double R = 11025, len = R * (1 + c.rateError);
  Dcf77SecondFit f;
  Dcf77Fit_Reset(f, R);
  std::mt19937 rng(5);
  std::normal_distribution<double> jitter(0, c.jitter > 0 ? c.jitter : 1e-9);
  for (int i = 0; i < 30; ++i)
    EXPECT_TRUE(Dcf77Fit_AddPulse(f, 1000 + std::llround(i * len + jitter(rng)), i == 0)) << i;
  EXPECT_NEAR(Dcf77Fit_Length(f), len, 1.1);
  int64_t sum = 0;
  for (int i = 0; i < 60; ++i) sum += Dcf77Fit_Step(f);
  EXPECT_NEAR(static_cast<double>(sum), 60 * Dcf77Fit_Length(f), 1.0);
  EXPECT_EQ(Dcf77Fit_Samples(f, 60), std::llround(60 * Dcf77Fit_Length(f)));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Dcf77SecondFitTest,
    ::testing::Values(FitCase{"exact", 0, 0}, FitCase{"plus_0_2", 0.002, 0},
                      FitCase{"minus_0_5", -0.005, 0}, FitCase{"plus_0_5_jitter", 0.005, 20},
                      FitCase{"minus_0_2_jitter", -0.002, 20}),
    [](const auto& info) { return std::string(info.param.name); });

// Before any fit the nominal rate stands; pulses that do not lie a whole number of seconds
// from the last one (noise, an MSF B bit 200 ms after its mark) are left out and do not move
// the length; a seed off the grid starts the fit afresh.
TEST(Dcf77SecondFit, PulsesOffTheWholeSecondsAreLeftOut)
{
  const double R = 11025, len = R * 1.003;
  Dcf77SecondFit f;
  Dcf77Fit_Reset(f, R);
  EXPECT_EQ(Dcf77Fit_Length(f), R);
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(Dcf77Fit_AddPulse(f, std::llround(i * len), i == 0));
    EXPECT_FALSE(Dcf77Fit_AddPulse(f, std::llround(i * len + 0.2 * R), false)) << i;
    EXPECT_FALSE(Dcf77Fit_AddPulse(f, std::llround(i * len + 0.55 * R), false)) << i;
  }
  EXPECT_NEAR(Dcf77Fit_Length(f), len, 0.5);
  // A seed half a second off: the old pulses are forgotten, the length stays until a new fit.
  EXPECT_TRUE(Dcf77Fit_AddPulse(f, std::llround(12.5 * len), true));
  EXPECT_EQ(f.Count, 1);
  EXPECT_NEAR(Dcf77Fit_Length(f), len, 0.5);
  // A rate change: the length scales with it.
  Dcf77Fit_Rescale(f, 4);
  EXPECT_NEAR(Dcf77Fit_Length(f), 4 * len, 2);
}

}  // namespace

namespace {

// The phase: the first pulse seeds it; one on the mark moves it an eighth of the way (and a
// sample more) and counts towards the lock; pulses off the mark wear the count down, and the
// next one off the mark once it is 0 seeds the phase there.
TEST(Dcf77SecondLock, PulsesOnTheMarkLockItAndPulsesOffItWearItDown)
{
  constexpr int64_t R = 11025, P = 11;  // 1 kHz carrier
  CDcf77SecondLock lock;
  lock.Reset(R);
  lock.Pulse(5000, R, P);
  EXPECT_EQ(lock.Phase(), 5000);
  EXPECT_TRUE(lock.OnPhase());
  lock.Pulse(5040, R, P);  // 40 samples late: within 8 carrier periods
  EXPECT_EQ(lock.Phase(), 5000 + 5 + 1);
  EXPECT_FALSE(lock.Locked());
  EXPECT_GT(lock.Accuracy(), 0);
  lock.Pulse(lock.Phase(), R, P);
  EXPECT_FALSE(lock.Locked());
  lock.Pulse(lock.Phase(), R, P);
  EXPECT_TRUE(lock.Locked());  // three on the mark
  EXPECT_TRUE(lock.MarkOnLock());
  for (int i = 0; i < 2; ++i) lock.Pulse(lock.Phase(), R, P);
  // Off the mark (600 samples, 54 ms): the count falls, the phase stays.
  const int64_t held = lock.Phase();
  for (int i = 0; i < 5; ++i) {
    lock.Pulse(held + 600, R, P);
    EXPECT_FALSE(lock.MarkOnLock());
  }
  EXPECT_FALSE(lock.Locked());
  EXPECT_EQ(lock.Phase(), held);
  lock.Pulse(held + 3000, R, P);  // none left on the mark: seeds the phase anew
  EXPECT_EQ(lock.Phase(), held + 3000);
  EXPECT_TRUE(lock.OnPhase());
}

// The mark moves on by the fitted second 700 ms after it, never before; catching up to a
// sample takes it to the mark at most 700 ms before that sample.
TEST(Dcf77SecondLock, TheMarkMovesOnSevenHundredMillisecondsAfterIt)
{
  constexpr int64_t R = 8000, P = 8, k700 = 5600;
  CDcf77SecondLock lock;
  lock.Reset(R);
  for (int i = 0; i < 12; ++i) {  // a card 0.2 % fast
    const int64_t pos = 1000 + i * 8016;
    lock.CatchUp(pos, k700);
    lock.Pulse(pos, R, P);
  }
  ASSERT_TRUE(lock.Locked());
  ASSERT_NEAR(lock.Length(), 8016, 0.01);
  const int64_t mark = lock.Phase();
  EXPECT_FALSE(lock.Advance(mark + k700, k700));
  EXPECT_TRUE(lock.Advance(mark + k700 + 1, k700));
  EXPECT_NEAR(lock.Phase(), mark + 8016, 1);
  lock.CatchUp(mark + 5 * 8016 + 100, k700);
  EXPECT_NEAR(lock.Phase(), mark + 5 * 8016, 1);
  const Dcf77SecondView v = lock.View();
  EXPECT_EQ(v.SecondsSince(mark), 5);
  EXPECT_EQ(v.Samples(60), 60 * 8016);
}

}  // namespace
