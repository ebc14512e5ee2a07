// The minute check of the time decoder: which decoded minutes are valid.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "digimode/Dcf77MinuteCheck.h"

namespace {

constexpr double kSecondLen = 1000;  // samples a second
constexpr double kT0 = 1.78e9;               // a whole minute (UTC)

// A minute decoded at each mark (a minute apart, positions from 0 unless `pos` is set); `runOn`
// the UTC the run-on time gives its mark (none: no valid minute before).
struct MinuteIn {
  double utc;
  std::optional<double> runOn;
  int station = 1;
  double pos = -1;  // seconds from the first mark (-1: a minute after the one before)
  double leapIn = 0;
};

struct Verdicts {
  std::vector<bool> valid, confirmed;
};

Verdicts JudgeAll(const std::vector<MinuteIn>& minutes)
{
  CDcf77MinuteCheck check;
  check.Reset();
  Verdicts v;
  bool runOnConfirmed = false;
  for (size_t i = 0; i < minutes.size(); ++i) {
    const MinuteIn& m = minutes[i];
    const double seconds = m.pos >= 0 ? m.pos : 60.0 * static_cast<double>(i);
    const auto pos = static_cast<int64_t>(seconds * kSecondLen);
    const Dcf77MinuteVerdict r =
        check.Judge({m.utc, m.station, pos, m.leapIn}, kSecondLen, m.runOn, runOnConfirmed);
    v.valid.push_back(r.valid);
    v.confirmed.push_back(r.confirmed);
    if (r.valid) runOnConfirmed = r.confirmed;
  }
  return v;
}

// A minute that agrees with the run-on time is valid; one that disagrees by whole minutes is
// held, and valid once the next minute agrees with it (a time that jumps); with nothing to run
// on from, the first is valid.
TEST(Dcf77MinuteCheck, AMinuteThatDisagreesWaitsForTheNextToAgree)
{
  const struct {
    const char* name;
    std::vector<MinuteIn> minutes;
    std::vector<bool> valid;
  } cases[] = {
      {"first", {{kT0, std::nullopt}}, {true}},
      {"agrees", {{kT0, std::nullopt}, {kT0 + 60, kT0 + 60}}, {true, true}},
      {"jump_confirmed", {{kT0 + 3600, kT0}, {kT0 + 3660, kT0 + 60}}, {false, true}},
      {"one_wrong", {{kT0 + 300, kT0}, {kT0 + 60, kT0 + 60}}, {false, true}},
      {"two_jumps", {{kT0 + 300, kT0}, {kT0 + 720, kT0 + 60}, {kT0 + 780, kT0 + 120}},
       {false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JudgeAll(c.minutes).valid, c.valid);
  }
}

// An even number of bit errors in one field passes the parity, so a valid minute is confirmed
// only when the minute before it passed every check and agrees (same station, its mark a
// minute before, 61 s with an announced leap second), or when it agrees with the run-on time
// of a confirmed minute. The first minute after a reset never is; a wrong first minute is
// valid but unconfirmed, and the pair after it confirms itself.
TEST(Dcf77MinuteCheck, AMinuteIsConfirmedByTheMinuteBeforeIt)
{
  const std::optional<double> none;
  const struct {
    const char* name;
    std::vector<MinuteIn> minutes;
    std::vector<bool> valid, confirmed;
  } cases[] = {
      {"first_alone", {{kT0, none}}, {true}, {false}},
      {"pair", {{kT0, none}, {kT0 + 60, kT0 + 60}}, {true, true}, {false, true}},
      {"wrong_first", {{kT0 + 300, none}, {kT0 + 60, kT0 + 360}, {kT0 + 120, kT0 + 420}},
       {true, false, true}, {false, false, true}},
      {"gap_then_pair", {{kT0, none}, {kT0 + 120, kT0 + 120, 1, 120}, {kT0 + 180, kT0 + 180, 1, 180}},
       {true, true, true}, {false, false, true}},
      {"chain_of_trust", {{kT0, none}, {kT0 + 60, kT0 + 60}, {kT0 + 240, kT0 + 240, 1, 240}},
       {true, true, true}, {false, true, true}},
      {"other_station", {{kT0, none}, {kT0 + 60, kT0 + 60, 3}}, {true, true}, {false, false}},
      {"leap_61s", {{kT0, none, 1, 0, 60}, {kT0 + 60, kT0 + 60, 1, 61}}, {true, true}, {false, true}},
      {"61s_unannounced", {{kT0, none}, {kT0 + 60, kT0 + 60, 1, 61}}, {true, true}, {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Verdicts v = JudgeAll(c.minutes);
    EXPECT_EQ(v.valid, c.valid);
    EXPECT_EQ(v.confirmed, c.confirmed);
  }
}

}  // namespace
