// The run-on time: the stage that counts on from the last valid minute, and the decoded time run
// on from the last audio that reached the decoder (Dcf77Dec_GetRunOnTime), with the precise
// clock's counter under the test's control.
#include <gtest/gtest.h>

#include <cmath>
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

// A valid minute is published with the second after it; from then the offset counts seconds
// from its mark, and a later mark is given the UTC a whole number of minutes on.
TEST(Dcf77RunOnStage, CountsOnFromTheLastValidMinute)
{
  CDcf77RunOn r;
  r.Reset();
  EXPECT_FALSE(r.Predict(1000, 60000).has_value());
  r.Accept(1.78e9, 1, 1, 5000);
  EXPECT_TRUE(r.Pending());
  EXPECT_FALSE(r.HasValidTime());
  EXPECT_EQ(r.Predict(5000 + 3 * 60000 + 20, 60000), 1.78e9 + 180);
  EXPECT_TRUE(r.TakePending());
  EXPECT_FALSE(r.TakePending());
  EXPECT_TRUE(r.HasValidTime());
  EXPECT_DOUBLE_EQ(r.Offset(5000 + 2500, 1000), 2.5);
  r.Recount(105000, 2.0);  // the rate doubled at sample 105,000: the mark keeps its time
  EXPECT_DOUBLE_EQ(r.Offset(105000, 2000), 100.0);
  r.Reset();
  EXPECT_FALSE(r.HasValidTime());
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
