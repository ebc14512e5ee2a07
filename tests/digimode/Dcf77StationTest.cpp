// The station choice of the time decoder: giving way to the other station's marks.
#include <gtest/gtest.h>

#include <vector>

#include "digimode/Dcf77Station.h"

namespace {

constexpr int64_t kR = 1000, kMinute = 60 * kR;

// Marks of the other station at the given positions (all on the locked second): whether the
// decided one gives way at each. Before any valid minute of the decided station the second mark
// of a chain a whole number of minutes (within 40 ms) after the first is enough; once it has
// given a valid minute, the chain must run for three minutes; a mark off the chain starts it
// again.
TEST(Dcf77StationChoice, TheOtherStationsMarksAWholeNumberOfMinutesApartTakeOver)
{
  const struct {
    const char* name;
    bool validBefore;
    std::vector<int64_t> marks;
    std::vector<bool> givesWay;
  } cases[] = {
      {"no_valid_minute", false, {0, kMinute}, {false, true}},
      {"two_minutes_gap", false, {0, 2 * kMinute + 30}, {false, true}},
      {"off_by_50ms", false, {0, kMinute + 50}, {false, false}},
      {"half_minute", false, {0, kMinute / 2, kMinute / 2 + kMinute}, {false, false, true}},
      {"after_valid", true, {0, kMinute, 2 * kMinute, 3 * kMinute}, {false, false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDcf77StationChoice choice;
    choice.Reset();
    choice.Decide(DCF77_STATION_DCF77);
    if (c.validBefore) choice.ValidMinute();
    for (size_t i = 0; i < c.marks.size(); ++i)
      EXPECT_EQ(choice.OtherFits(true, 100000 + c.marks[i], kMinute, kR), c.givesWay[i]) << i;
  }
}

// Marks off the locked second never count; a valid minute of the decided station breaks the
// chain.
TEST(Dcf77StationChoice, MarksOffTheLockAndValidMinutesBreakTheChain)
{
  CDcf77StationChoice choice;
  choice.Reset();
  choice.Decide(DCF77_STATION_MSF);
  EXPECT_FALSE(choice.DcfLayout());
  EXPECT_FALSE(choice.OtherFits(true, 100000, kMinute, kR));
  EXPECT_FALSE(choice.OtherFits(false, 100000 + kMinute, kMinute, kR));
  choice.ValidMinute();
  EXPECT_FALSE(choice.OtherFits(true, 100000 + 2 * kMinute, kMinute, kR));
  choice.Decide(DCF77_STATION_DCF77);
  EXPECT_TRUE(choice.DcfLayout());
  EXPECT_EQ(choice.Station(), DCF77_STATION_DCF77);
}

}  // namespace
