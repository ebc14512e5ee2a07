// The run-on time: the stage that counts on from the last valid minute, and the decoded time run
// on from the last audio that reached the decoder (Dcf77Dec_GetRunOnTime), with the precise
// clock's counter under the test's control.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "digimode/Dcf77Dec.h"
#include "digimode/Dcf77RunOn.h"
#include "digimode/DigimodeHooks.h"
#include "engine/PreciseClock.h"
#include "engine/SampleRates.h"
#include "platform/PerfCounter.h"
#include "tests/digimode/TimeSignalGen.h"

namespace {

constexpr double kRate = 11025;

// The pulses of a minute closing at `closing` on a card counting `len` samples a second, each
// start off by Gaussian jitter of `jitter` samples; `count` of the 59 DCF77 pulses.
Dcf77MinutePulses Pulses(int64_t closing, double len, double jitter, std::mt19937& rng,
                         int count = 59)
{
  std::normal_distribution<double> noise(0, jitter);
  Dcf77MinutePulses p;
  p.closingPos = closing;
  for (int i = 0; i < count; ++i)
    p.at[i] = closing - std::llround((60 - i) * len) + std::llround(noise(rng));
  return p;
}

// The run-on time counts with the second's length the valid minutes' pulses measured: a minute
// of pulses with 5 samples of jitter gives it within a few parts in a million, whatever the
// lock's length then; too few pulses leave the lock's. Minutes more than ten minutes before the
// newest leave the fit (a card whose rate moved). A valid minute is published with the second
// after it, and a later mark is given the UTC a whole number of minutes on.
TEST(Dcf77RunOnStage, CountsWithTheLengthThePulsesOfTheValidMinutesMeasured)
{
  std::mt19937 rng(3);
  const double len = 8024;  // a card 0.3 % fast at 8,000 Hz
  CDcf77RunOn r;
  r.Reset();
  EXPECT_FALSE(r.Predict(1000).has_value());
  const int64_t mark = 600000;
  r.Accept({1.78e9, 1, 1, mark, 0, false}, Pulses(mark, len, 5, rng), 8046);
  EXPECT_NEAR(r.Length(), len, 0.1);
  EXPECT_NEAR(r.Offset(mark + std::llround(600 * len)), 600, 0.008);
  EXPECT_TRUE(r.Pending());
  EXPECT_FALSE(r.HasValidTime());
  EXPECT_EQ(r.Predict(mark + std::llround(180 * len) + 50), 1.78e9 + 180);
  EXPECT_TRUE(r.TakePending());
  EXPECT_FALSE(r.TakePending());
  EXPECT_TRUE(r.HasValidTime());

  // The rate doubled at `now`: the mark keeps its time, the length doubles.
  const int64_t now = mark + std::llround(100 * len);
  const double before = r.Offset(now);
  r.Recount(now, 2.0);
  EXPECT_NEAR(r.Offset(now), before, 1e-6);
  EXPECT_NEAR(r.Length(), 2 * len, 0.2);

  // Eleven minutes later the card counts 8,016: the old minute leaves the fit.
  CDcf77RunOn s;
  s.Reset();
  s.Accept({1.78e9, 1, 1, mark, 0, false}, Pulses(mark, len, 5, rng), len);
  const int64_t later = mark + std::llround(660 * len);
  s.Accept({1.78e9 + 660, 1, 1, later, 0, false}, Pulses(later, 8016, 5, rng), 8016.5);
  EXPECT_NEAR(s.Length(), 8016, 0.1);

  // Ten pulses are too few: the lock's length.
  CDcf77RunOn t;
  t.Reset();
  t.Accept({1.78e9, 1, 1, mark, 0, false}, Pulses(mark, len, 5, rng, 10), 8020);
  EXPECT_EQ(t.Length(), 8020);
}

// An announced leap second: from its start the UTC repeats the second before it.
TEST(Dcf77RunOnStage, ALeapSecondRepeatsTheSecondBeforeIt)
{
  const double utc = 1.78e9;
  EXPECT_DOUBLE_EQ(Dcf77_RunOnUtc(utc, 59.9, 60), utc + 59.9);
  EXPECT_DOUBLE_EQ(Dcf77_RunOnUtc(utc, 60.0, 60), utc + 59.0);
  EXPECT_DOUBLE_EQ(Dcf77_RunOnUtc(utc, 61.5, 60), utc + 60.5);
  EXPECT_DOUBLE_EQ(Dcf77_RunOnUtc(utc, 61.5, 0), utc + 61.5);
}

class Dcf77RunOnTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ResetPreciseClock();
    SetPerformanceCounterSource([this] { return static_cast<int64_t>(std::llround(clock * 1e6)); },
                                1000000);
    g_PerfCounterPeriod = 1e-6;
    g_PerfCounterTimeOffset = 0.0;
    m_savedRate = g_ProcessingSampleRate;
    g_ProcessingSampleRate = kRate;
    Dcf77Dec_Reset(0);
  }
  void TearDown() override
  {
    SetPerformanceCounterSource({}, 0);
    ResetPreciseClock();
    g_ProcessingSampleRate = m_savedRate;
  }

  // Blocks of the signal as the audio thread passes them: stamped on the clock, which runs
  // `clockAhead` seconds ahead of the transmitted time, each stamp off by up to `jitter` seconds
  // (a busy thread reads the clock late or early).
  void Feed(CTimeSignalGen& gen, double until, double clockAhead, double jitter = 0)
  {
    std::vector<double> block(1103);
    int k = 0;
    while (gen.Now() < until) {
      const double t0 = gen.Now() + clockAhead + jitter * std::sin(k++ * 2.3);
      gen.Generate(block.data(), static_cast<int>(block.size()));
      clock = gen.Now() + clockAhead;
      Dcf77Dec_ProcessSamples(block.data(), static_cast<int>(block.size()), t0);
    }
  }

  Dcf77RunOnTime RunOn()
  {
    Dcf77RunOnTime r;
    EXPECT_TRUE(Dcf77Dec_GetRunOnTime(&r));
    return r;
  }

  double clock = 0;

private:
  double m_savedRate = 0;
};

// After the audio stops the time runs on from the last audio at the clock's pace: its distance to
// the clock stays, whether the audio thread stopped or passes digital silence paced by a clock
// that runs slower or faster than the samples count (an output card's).
TEST_F(Dcf77RunOnTest, AfterTheAudioStopsTheTimeKeepsItsDistanceToTheClock)
{
  struct Case {
    const char* name;
    double pace;  // 0: no blocks at all; else clock seconds per second of silent samples
  };
  const Case cases[] = {{"thread_stopped", 0}, {"silence_paced_slow", 1.003},
                        {"silence_paced_fast", 0.997}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dcf77Dec_Reset(0);
    TimeSignalOptions o;
    o.startUtc = CalendarToUnixSeconds(2026, 3, 4, 10, 0, 20.4);
    CTimeSignalGen gen(o);
    const double ahead = 0.37;
    Feed(gen, o.startUtc + 130, ahead);
    const Dcf77RunOnTime atStop = RunOn();
    const double truthAtStop = gen.Now();
    EXPECT_NEAR(atStop.AudioTime, truthAtStop, 0.01);
    EXPECT_NEAR(atStop.Time, truthAtStop, 0.01);
    EXPECT_NEAR(atStop.SinceAudio, 0, 1e-6);

    const std::vector<double> zeros(1103, 0.0);
    const double stopClock = clock;
    for (int minute = 1; minute <= 4; ++minute) {
      while (clock < stopClock + 60 * minute) {
        if (c.pace > 0) {
          const double t0 = clock;
          clock += zeros.size() / kRate * c.pace;
          Dcf77Dec_ProcessSamples(zeros.data(), static_cast<int>(zeros.size()), t0);
        } else {
          clock += 0.1;
        }
      }
      const Dcf77RunOnTime r = RunOn();
      EXPECT_NEAR(r.Time - clock, atStop.Time - stopClock, 1e-5) << minute;
      EXPECT_DOUBLE_EQ(r.AudioTime, atStop.AudioTime);
      EXPECT_NEAR(r.SinceAudio, clock - stopClock, 1e-5);
      EXPECT_NEAR(r.Age, atStop.Age + (clock - stopClock), 1e-5);
    }
  }
}

// While the audio flows the time is counted in its samples: stamps that jitter by 20 ms move
// the time of the last audio by none of it.
TEST_F(Dcf77RunOnTest, WhileAudioFlowsTheTimeIsCountedInSamples)
{
  TimeSignalOptions o;
  o.startUtc = CalendarToUnixSeconds(2026, 3, 4, 11, 0, 20.4);
  CTimeSignalGen gen(o);
  Feed(gen, o.startUtc + 101, 0.0, 0.02);
  double worst = 0;
  for (int k = 0; k < 100; ++k) {
    Feed(gen, gen.Now() + 0.25, 0.0, 0.02);
    worst = std::max(worst, std::fabs(RunOn().AudioTime - gen.Now()));
  }
  EXPECT_LT(worst, 0.005);
}

// The carrier lost for ten minutes while the noise goes on (a receiver that lost the station),
// 8,000 Hz, 10 dB, cards exact and 0.3 % off: the run-on time counts the samples with the
// second's length the valid minutes' pulses measured, not the lock's, which follows the noise;
// it stays within 10 ms of the true time until the next minute decodes.
TEST_F(Dcf77RunOnTest, TheRunOnTimeHoldsWhileTheCarrierIsLost)
{
  g_ProcessingSampleRate = 8000;
  for (double rateError : {0.0, 0.003, -0.003}) {
    SCOPED_TRACE(rateError);
    Dcf77Dec_Reset(0);
    TimeSignalOptions o = BeatNoteOptions(TimeStation::Dcf77, 10, 2);
    o.rate = 8000;
    o.rateError = rateError;
    o.startUtc = CalendarToUnixSeconds(2026, 5, 11, 14, 23, 37.21);
    o.carrierLostFrom = 140;
    o.carrierLostSeconds = 600;
    CTimeSignalGen gen(o);
    Feed(gen, o.startUtc + 100, 0.0);
    ASSERT_TRUE(RunOn().HasValidTime);
    double worst = 0;
    while (gen.Now() < o.startUtc + 760) {
      Feed(gen, gen.Now() + 5, 0.0);
      worst = std::max(worst, std::fabs(RunOn().Time - gen.Now()));
    }
    EXPECT_LT(worst, 0.010);
  }
}

// A leap second at the end of 30 June, announced by DCF77 in bit 19: the run-on time repeats
// the second before it, as the UTC does, and is never ahead, whether the last valid minute is
// the one before the leap second or ten minutes older (the signal lost meanwhile).
TEST_F(Dcf77RunOnTest, TheRunOnTimeNeverRunsAheadAroundALeapSecond)
{
  const double leap = CalendarToUnixSeconds(2026, 7, 1, 0, 0, 0);
  for (double lostBefore : {0.0, 600.0}) {
    SCOPED_TRACE(lostBefore);
    Dcf77Dec_Reset(0);
    TimeSignalOptions o = BeatNoteOptions(TimeStation::Dcf77, 10, 3);
    o.leapSecondUtc = leap;
    o.startUtc = leap - 200 - lostBefore + 0.47;
    o.carrierLostFrom = lostBefore > 0 ? 150 : -1;
    o.carrierLostSeconds = lostBefore + 100;
    CTimeSignalGen gen(o);
    Feed(gen, o.startUtc + 130, 0.0);
    ASSERT_TRUE(RunOn().HasValidTime);
    double worst = 0;
    while (gen.Now() < leap + 70) {
      Feed(gen, gen.Now() + 0.1, 0.0);
      worst = std::max(worst, std::fabs(RunOn().Time - gen.Now()));
    }
    EXPECT_LT(worst, 0.010);
  }
}

// Before any valid minute (and after a reset) there is no run-on time; whether audio arrived is
// known all the same.
TEST_F(Dcf77RunOnTest, NoValidMinuteGivesNoTime)
{
  EXPECT_FALSE(Dcf77Dec_GetRunOnTime(nullptr));
  TimeSignalOptions o;
  o.startUtc = CalendarToUnixSeconds(2026, 3, 4, 12, 0, 20.4);
  CTimeSignalGen gen(o);
  Feed(gen, o.startUtc + 30, 0.0);
  Dcf77RunOnTime r;
  EXPECT_FALSE(Dcf77Dec_GetRunOnTime(&r));
  EXPECT_TRUE(r.HadAudio);
  EXPECT_LT(r.SinceAudio, 0.2);
  EXPECT_FALSE(r.HasValidTime);
  Feed(gen, o.startUtc + 101, 0.0);
  EXPECT_TRUE(Dcf77Dec_GetRunOnTime(&r));
  Dcf77Dec_Reset(0);
  const std::vector<double> zeros(100, 0.0);
  Dcf77Dec_ProcessSamples(zeros.data(), 100, clock);
  EXPECT_FALSE(Dcf77Dec_GetRunOnTime(&r));
}

}  // namespace
