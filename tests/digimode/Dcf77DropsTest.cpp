// The drop stage of the time decoder: drop classes by length and the lengths each station keys.
#include <gtest/gtest.h>

#include "digimode/Dcf77Drops.h"

namespace {

constexpr int64_t kR = 44100;  // 150 ms = 6615, 700 ms = 30870 samples

TEST(Dcf77Drops, ClassesAtTheirBoundaries)
{
  const struct {
    int64_t len;
    Dcf77DropClass cls;
  } cases[] = {{1, Dcf77DropClass::Short},     {6614, Dcf77DropClass::Short},
               {6615, Dcf77DropClass::Long},   {19844, Dcf77DropClass::Long},
               {19845, Dcf77DropClass::Mark},  {30870, Dcf77DropClass::Mark},
               {30871, Dcf77DropClass::TooLong}};
  for (const auto& c : cases) EXPECT_EQ(Dcf77Drops_Classify(c.len, kR), c.cls) << c.len;
}

// 100 and 200 ms for both layouts, 300 ms only where MSF may be sending; 40 ms either side.
TEST(Dcf77Drops, KeyedLengthsOfEachStation)
{
  const struct {
    int64_t ms10;  // tenths of a millisecond
    bool dcf, msf;
  } cases[] = {{1000, true, true},  {600, false, false}, {650, true, true},   {1500, false, false},
               {2000, true, true},  {2350, true, true},  {3000, false, true}, {2700, false, true},
               {3450, false, false}, {5000, false, false}};
  for (const auto& c : cases) {
    const int64_t len = kR * c.ms10 / 10000;
    EXPECT_EQ(Dcf77Drops_ClearLength(len, kR, true), c.dcf) << c.ms10;
    EXPECT_EQ(Dcf77Drops_ClearLength(len, kR, false), c.msf) << c.ms10;
  }
}

}  // namespace
