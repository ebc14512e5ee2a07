// The frame stage of the time decoder: DCF77 and MSF frames turned into date and time.
#include <gtest/gtest.h>

#include "digimode/Dcf77Frame.h"
#include "tests/digimode/TimeSignalGen.h"

namespace {

struct FrameCase {
  const char* name;
  TimeStation station;
  double minuteUtc;  // the minute whose frame is sent (it announces the next one)
  int flip;          // a bit flipped (-1: none)
  bool ok;
};

class Dcf77FrameTest : public ::testing::TestWithParam<FrameCase> {};

// A frame as the station sends it decodes to the minute it announces; a flipped bit is caught
// by the parity, the fixed bits or the ranges.
TEST_P(Dcf77FrameTest, DecodesTheAnnouncedMinuteAndCatchesAFlippedBit)
{
  const FrameCase& c = GetParam();
  TimeFrame f = timesig::MakeFrame(c.station, c.minuteUtc, 3);
  if (c.flip >= 0) f.a[c.flip] ^= 1;
  const bool msf = c.station == TimeStation::Msf;
  const Dcf77FrameTime d = msf ? Dcf77Frame_DecodeMsf(f.a.data(), f.b.data(), true)
                               : Dcf77Frame_DecodeDcf77(f.a.data(), true);
  EXPECT_EQ(d.ok, c.ok);
  if (c.ok) {
    EXPECT_EQ(CalendarToUnixSeconds(d.year, d.month, d.day, d.hour - d.zone, d.minute, 0),
              c.minuteUtc + 60);
  }
  // A minute whose pulses were not all there is never ok.
  const Dcf77FrameTime incomplete = msf ? Dcf77Frame_DecodeMsf(f.a.data(), f.b.data(), false)
                                        : Dcf77Frame_DecodeDcf77(f.a.data(), false);
  EXPECT_FALSE(incomplete.ok);
}

const double kSummer = CalendarToUnixSeconds(2026, 7, 14, 21, 59, 0);
const double kWinter = CalendarToUnixSeconds(2026, 12, 31, 22, 59, 0);

INSTANTIATE_TEST_SUITE_P(
    Frames, Dcf77FrameTest,
    ::testing::Values(FrameCase{"dcf_summer", TimeStation::Dcf77, kSummer, -1, true},
                      FrameCase{"dcf_new_year", TimeStation::Dcf77, kWinter, -1, true},
                      FrameCase{"dcf_minute_bit", TimeStation::Dcf77, kSummer, 23, false},
                      FrameCase{"dcf_start_bit", TimeStation::Dcf77, kSummer, 20, false},
                      FrameCase{"dcf_zone_bit", TimeStation::Dcf77, kWinter, 17, false},
                      FrameCase{"msf_summer", TimeStation::Msf, kSummer, -1, true},
                      FrameCase{"msf_new_year", TimeStation::Msf, kWinter, -1, true},
                      FrameCase{"msf_hour_bit", TimeStation::Msf, kSummer, 42, false},
                      FrameCase{"msf_identifier", TimeStation::Msf, kWinter, 52, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Pulses per second: DCF77 0..58 (59 none), MSF 1..59; a DCF77 minute with an announced leap
// second has a pulse at 59 too, a 0 bit.
TEST(Dcf77Frame, PulsesOfAMinuteAndOfAMinuteWithALeapSecond)
{
  uint8_t pulses[60] = {};
  int32_t bits[60] = {};
  for (int i = 0; i <= 58; ++i) pulses[i] = 1;
  EXPECT_TRUE(Dcf77Frame_PulsesComplete(pulses, bits, false, false));
  EXPECT_FALSE(Dcf77Frame_PulsesComplete(pulses, bits, false, true));
  EXPECT_FALSE(Dcf77Frame_PulsesComplete(pulses, bits, true, false));
  pulses[59] = 1;
  EXPECT_FALSE(Dcf77Frame_PulsesComplete(pulses, bits, false, false));
  EXPECT_TRUE(Dcf77Frame_PulsesComplete(pulses, bits, false, true));
  bits[59] = 1;
  EXPECT_FALSE(Dcf77Frame_PulsesComplete(pulses, bits, false, true));
  pulses[0] = 0;
  EXPECT_TRUE(Dcf77Frame_PulsesComplete(pulses, bits, true, false));
  EXPECT_FALSE(Dcf77Frame_PulsesComplete(pulses, bits, true, true));
  pulses[30] = 2;
  EXPECT_FALSE(Dcf77Frame_PulsesComplete(pulses, bits, true, false));
}

}  // namespace
