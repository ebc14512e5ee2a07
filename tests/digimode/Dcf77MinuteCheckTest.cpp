// The minute check of the time decoder: which decoded minutes are valid.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "digimode/Dcf77MinuteCheck.h"

namespace {

constexpr double kMinuteLen = 60 * 1000.0;  // samples a minute
constexpr double kT0 = 1.78e9;               // a whole minute (UTC)

// A minute decoded at each mark (a minute apart, positions from 0); `runOn` the UTC the run-on
// time gives each mark (none: no valid minute before), or the minute's own UTC plus an offset.
struct MinuteIn {
  double utc;
  std::optional<double> runOn;
};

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
      {"agrees", {{kT0, kT0}, {kT0 + 60, kT0 + 60}}, {true, true}},
      {"jump_confirmed", {{kT0 + 3600, kT0}, {kT0 + 3660, kT0 + 60}}, {false, true}},
      {"one_wrong", {{kT0 + 300, kT0}, {kT0 + 60, kT0 + 60}}, {false, true}},
      {"two_jumps", {{kT0 + 300, kT0}, {kT0 + 720, kT0 + 60}, {kT0 + 780, kT0 + 120}},
       {false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDcf77MinuteCheck check;
    check.Reset();
    for (size_t i = 0; i < c.minutes.size(); ++i) {
      const auto pos = static_cast<int64_t>(i * kMinuteLen);
      EXPECT_EQ(check.Judge(c.minutes[i].utc, pos, kMinuteLen, c.minutes[i].runOn), c.valid[i])
          << i;
    }
  }
}

}  // namespace
