// The time-signal decoder against generated DCF77 and MSF signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "digimode/Dcf77Dec.h"
#include "digimode/DigimodeHooks.h"
#include "engine/PreciseClock.h"
#include "engine/SampleRates.h"
#include "engine/SndConfig.h"
#include "platform/PerfCounter.h"
#include "tests/digimode/TimeSignalGen.h"

namespace {

const std::vector<int> kMixedBlocks = {4096, 17, 1000, 333, 4096, 1, 2048, 700};

int ExpectedWeekday(TimeStation st, double utcMinute, int zone)
{
  const time_t t = static_cast<time_t>(utcMinute + zone * 3600);
  tm g{};
  gmtime_r(&t, &g);
  return st == TimeStation::Dcf77 ? (g.tm_wday == 0 ? 7 : g.tm_wday) : g.tm_wday;
}

struct ReceiveCase {
  const char* name;
  TimeStation station;
  double rate;
  double snrDb;
  double startUtc;
  int zone;  // expected zone hours
  double carrierHz = 650;
  double carrierSetting = 0;  // CarrierHzSetting: 0 lets the decoder find the carrier
};

class Dcf77ReceiveTest : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(Dcf77ReceiveTest, DecodesDateTimeAndZoneAfterTheFirstFullMinute)
{
  const ReceiveCase& c = GetParam();
  TimeSignalOptions o;
  o.station = c.station;
  o.rate = c.rate;
  o.snrDb = c.snrDb;
  o.startUtc = c.startUtc;
  o.carrierHz = c.carrierHz;
  CTimeSignalGen gen(o);
  Dcf77DecoderState dec;
  dec.CarrierHzSetting = c.carrierSetting;
  const std::vector<DecodedMinute> minutes = RunTimeSignal(gen, dec, c.rate, 200, kMixedBlocks);

  int valid = 0;
  double firstValid = -1;
  for (const DecodedMinute& m : minutes) {
    if (!m.snap.Valid) continue;
    ++valid;
    if (firstValid < 0) firstValid = m.atSeconds;
    EXPECT_EQ(m.decodedUtc, m.truthUtc) << m.atSeconds;
    EXPECT_EQ(m.snap.Station, c.station == TimeStation::Dcf77 ? 1 : 3);
    EXPECT_EQ(m.snap.ZoneHours, c.zone);
    EXPECT_EQ(m.snap.Weekday, ExpectedWeekday(c.station, m.truthUtc, c.zone));
  }
  // The first minute mark comes within 60 s; the minute after it is complete.
  EXPECT_GE(valid, 2);
  EXPECT_GT(firstValid, 0);
  EXPECT_LE(firstValid, 121.0);
}

// 2026-03-18 13:47:23.4 UTC (winter), 2026-07-01 22:00:10.7 UTC (summer; local midnight for
// DCF77 so the UTC date is the day before the transmitted one).
const double kWinter = CalendarToUnixSeconds(2026, 3, 18, 13, 47, 23.4);
const double kSummerMidnight = CalendarToUnixSeconds(2026, 6, 30, 22, 0, 10.7);

INSTANTIATE_TEST_SUITE_P(
    Stations, Dcf77ReceiveTest,
    ::testing::Values(
        ReceiveCase{"dcf_11025", TimeStation::Dcf77, 11025, INFINITY, kWinter, 1},
        ReceiveCase{"dcf_44100", TimeStation::Dcf77, 44100, INFINITY, kSummerMidnight, 2},
        ReceiveCase{"dcf_div2", TimeStation::Dcf77, 5512.5, INFINITY, kWinter, 1},
        ReceiveCase{"dcf_noise", TimeStation::Dcf77, 11025, 30, kSummerMidnight, 2},
        ReceiveCase{"msf_11025", TimeStation::Msf, 11025, INFINITY, kWinter, 0},
        ReceiveCase{"msf_44100", TimeStation::Msf, 44100, INFINITY, kSummerMidnight, 1},
        ReceiveCase{"msf_div2", TimeStation::Msf, 5512.5, INFINITY, kSummerMidnight, 1},
        ReceiveCase{"msf_noise", TimeStation::Msf, 11025, 30, kWinter, 0},
        // A receiver's audio: the carrier a few dB above the noise in 2,500 Hz, anywhere in
        // the audio band; found by the decoder or set.
        ReceiveCase{"dcf_15db", TimeStation::Dcf77, 11025, 15, kWinter, 1},
        ReceiveCase{"dcf_6db_2400hz", TimeStation::Dcf77, 22050, 6, kSummerMidnight, 2, 2400},
        ReceiveCase{"msf_10db_1234hz", TimeStation::Msf, 11025, 10, kSummerMidnight, 1, 1234},
        ReceiveCase{"msf_3db_set_900hz", TimeStation::Msf, 11025, 3, kWinter, 0, 900, 900}),
    [](const auto& info) { return std::string(info.param.name); });


TEST(Dcf77Decoder, HourZeroOfSummerTimeLiesOnThePreviousUtcDay)
{
  TimeSignalOptions o;
  o.rate = 11025;
  o.startUtc = kSummerMidnight;  // 00:00:10.7 CEST on 1 July
  CTimeSignalGen gen(o);
  Dcf77DecoderState dec;
  const auto minutes = RunTimeSignal(gen, dec, o.rate, 125, kMixedBlocks);
  ASSERT_FALSE(minutes.empty());
  const DecodedMinute& m = minutes.back();
  ASSERT_TRUE(m.snap.Valid);
  EXPECT_EQ(m.snap.Hour, 0);
  EXPECT_EQ(m.snap.Day, 1);
  EXPECT_EQ(m.snap.Month, 7);
  EXPECT_EQ(m.snap.Year, 2026);
  EXPECT_EQ(m.snap.ZoneHours, 2);
  // 22:02 UTC on 30 June, plus the time since the second began.
  const double t = Dcf77Dec_SnapshotTime(m.snap, m.snap.LastSecondTime + 0.25);
  EXPECT_DOUBLE_EQ(t, CalendarToUnixSeconds(2026, 6, 30, 22, 2, m.snap.Second + 0.25));
}

// Event characters: "m" at each minute mark, then one character per drop: the bit of each
// second pulse (for MSF the A bit), and for an MSF second with A = 0 and B = 1 a second "0" for
// the B bit's own short off-time.
TEST(Dcf77Decoder, EventsAreMinuteMarksAndTheBitsOfTheFrame)
{
  for (TimeStation st : {TimeStation::Dcf77, TimeStation::Msf}) {
    SCOPED_TRACE(st == TimeStation::Dcf77 ? "DCF77" : "MSF");
    TimeSignalOptions o;
    o.station = st;
    o.rate = 11025;
    o.startUtc = kWinter;
    CTimeSignalGen gen(o);
    Dcf77DecoderState dec;
    std::string events;
    std::vector<double> markTimes;
    RunTimeSignal(gen, dec, o.rate, 130, {1500}, [&] {
      while (char c = Dcf77Dec_PopEvent(dec)) {
        events += c;
        if (c == 'm') markTimes.push_back(gen.Now());
      }
    });
    ASSERT_GE(markTimes.size(), 2u);
    // The characters between the first two marks are the frame of the first full minute.
    const size_t m1 = events.find('m');
    const size_t m2 = events.find('m', m1 + 1);
    const double minute = std::floor(markTimes[0] / 60) * 60;
    const TimeFrame f = timesig::MakeFrame(st, minute, o.seed);
    std::string expected;
    if (st == TimeStation::Dcf77)
      for (int i = 0; i <= 58; ++i) expected += f.a[i] ? '1' : '0';
    else
      for (int i = 1; i <= 59; ++i) expected += f.a[i] ? "1" : f.b[i] ? "00" : "0";
    EXPECT_EQ(events.substr(m1 + 1, m2 - m1 - 1), expected);
    if (st == TimeStation::Msf) {
      EXPECT_NE(expected.find("00"), std::string::npos);  // a B bit's drop was posted
    }
  }
}

struct LeadInCase {
  const char* name;
  TimeStation station;
  double silenceSeconds;  // digital silence before the signal
  double snrDb;
};

class Dcf77LeadInTest : public ::testing::TestWithParam<LeadInCase> {};

// Silence before the signal (receiver muted, device just opened) is no minute mark: the
// station is decided by the signal that follows and its minutes decode.
TEST_P(Dcf77LeadInTest, SilenceBeforeTheSignalDecidesNothing)
{
  const LeadInCase& c = GetParam();
  Dcf77DecoderState dec;
  const std::vector<double> silence(static_cast<size_t>(c.silenceSeconds * 11025), 0.0);
  for (size_t i = 0; i < silence.size(); i += 4096) {
    const int n = static_cast<int>(std::min<size_t>(4096, silence.size() - i));
    Dcf77Dec_Process(dec, silence.data() + i, n, kWinter - c.silenceSeconds + i / 11025.0, 11025);
  }
  EXPECT_EQ(dec.Station.load(), 0);
  TimeSignalOptions o;
  o.station = c.station;
  o.startUtc = kWinter;
  o.snrDb = c.snrDb;
  CTimeSignalGen gen(o);
  const auto minutes = RunTimeSignal(gen, dec, o.rate, 130, kMixedBlocks);
  EXPECT_EQ(dec.Station.load(), c.station == TimeStation::Dcf77 ? 1 : 3);
  int valid = 0;
  for (const DecodedMinute& m : minutes) {
    if (!m.snap.Valid) continue;
    ++valid;
    EXPECT_EQ(m.decodedUtc, m.truthUtc);
  }
  EXPECT_GE(valid, 1);
}

INSTANTIATE_TEST_SUITE_P(
    LeadIn, Dcf77LeadInTest,
    ::testing::Values(LeadInCase{"dcf_10s", TimeStation::Dcf77, 10, INFINITY},
                      LeadInCase{"dcf_30s_noise", TimeStation::Dcf77, 30, 20},
                      LeadInCase{"msf_10s", TimeStation::Msf, 10, INFINITY}),
    [](const auto& info) { return std::string(info.param.name); });

// Receiver audio as it comes: a 1 kHz beat note (the decoder starts looking at 650 Hz), white
// noise, a lead-in, fading, other beat notes. Fed in 4,096-sample blocks as the audio thread
// does.
const double kYearStart = CalendarToUnixSeconds(2026, 1, 1, 0, 0, 0);

TimeSignalOptions BeatNote(TimeStation station, double snrDb, uint32_t seed)
{
  return BeatNoteOptions(station, snrDb, seed);
}

struct HardSignalResult {
  std::vector<DecodedMinute> minutes;
  std::vector<int> stations;  // every station the decoder held, in order
  double carrierHzSoonAfterStart = 0;  // CarrierHz 2 s after the lead-in
  double carrierHzAtEnd = 0;
  int stationAtEnd = 0;
};

HardSignalResult RunHardSignal(const TimeSignalOptions& o, double seconds)
{
  CTimeSignalGen gen(o);
  Dcf77DecoderState dec;
  HardSignalResult r;
  const double soon = o.startUtc + o.silenceSeconds + 2;
  r.minutes = RunTimeSignal(gen, dec, o.rate, seconds, {4096}, [&] {
    const int st = dec.Station.load();
    if (r.stations.empty() || r.stations.back() != st) r.stations.push_back(st);
    if (r.carrierHzSoonAfterStart == 0 && gen.Now() >= soon) r.carrierHzSoonAfterStart = dec.Carrier.Hz();
  });
  r.carrierHzAtEnd = dec.Carrier.Hz();
  r.stationAtEnd = dec.Station.load();
  return r;
}

// Checks every valid minute against the truth (its date and time, and the time run on from its
// mark) and returns how many were valid.
int CheckValidMinutes(const HardSignalResult& r, TimeStation st, double* firstValidAt = nullptr)
{
  int valid = 0;
  for (const DecodedMinute& m : r.minutes) {
    if (!m.snap.Valid) continue;
    if (valid++ == 0 && firstValidAt) *firstValidAt = m.atSeconds;
    EXPECT_EQ(m.decodedUtc, m.truthUtc) << m.atSeconds;
    EXPECT_NEAR(m.timeError, 0, 0.05) << m.atSeconds;
    EXPECT_EQ(m.snap.Station, st == TimeStation::Dcf77 ? 1 : 3) << m.atSeconds;
  }
  return valid;
}

struct LeadInNoiseCase {
  const char* name;
  TimeStation station;
  double snrDb;
  double silenceSeconds;
  double signalStart;  // seconds into 2026 at which the signal begins
  uint32_t seed;
};

class Dcf77SilenceThenNoiseTest : public ::testing::TestWithParam<LeadInNoiseCase> {};

// Silence, then a noisy signal: noise drops before the carrier is found must not hold the
// phase off the second marks, and the carrier is found within two seconds of the signal's
// start (the tone search was not used up on the silence). The first full minute decodes.
TEST_P(Dcf77SilenceThenNoiseTest, PhaseLocksAndTheFirstFullMinuteDecodes)
{
  const LeadInNoiseCase& c = GetParam();
  TimeSignalOptions o = BeatNote(c.station, c.snrDb, c.seed);
  o.silenceSeconds = c.silenceSeconds;
  o.startUtc = kYearStart + c.signalStart - c.silenceSeconds;
  const HardSignalResult r = RunHardSignal(o, c.silenceSeconds + 150);
  EXPECT_NEAR(r.carrierHzSoonAfterStart, 1000, 3);
  double first = -1;
  EXPECT_GE(CheckValidMinutes(r, c.station, &first), 1);
  // A full minute begins within 60 s of the signal; it ends at most 120 s after it.
  EXPECT_LE(first - c.silenceSeconds, 121);
  EXPECT_EQ(r.stationAtEnd, c.station == TimeStation::Dcf77 ? 1 : 3);
}

INSTANTIATE_TEST_SUITE_P(
    LeadIn, Dcf77SilenceThenNoiseTest,
    ::testing::Values(
        LeadInNoiseCase{"dcf_10db_14s", TimeStation::Dcf77, 10, 14, 23556855.849, 2},
        LeadInNoiseCase{"dcf_6db_25s", TimeStation::Dcf77, 6, 25, 23556855.849, 2},
        LeadInNoiseCase{"dcf_3db_14s", TimeStation::Dcf77, 3, 14, 23556855.849, 2},
        LeadInNoiseCase{"dcf_6db_8s", TimeStation::Dcf77, 6, 8, 7913688.126, 3},
        LeadInNoiseCase{"msf_6db_20s", TimeStation::Msf, 6, 20, 23556855.849, 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct StationCase {
  const char* name;
  TimeStation station;
  double snrDb;
  double silenceSeconds;
  double unkeyedSeconds;
  int losePulseAfter;  // a pulse lost this many seconds after the start (-1: none)
  double seconds;      // run length
};

class Dcf77StationTest : public ::testing::TestWithParam<StationCase> {};

// The station is decided by a minute mark on the locked second only: a steady unkeyed
// carrier (a second without a drop) before MSF is no DCF77 minute mark. When MSF loses a pulse
// in its first minute, the gap does look like a DCF77 mark on the locked second; as no minute
// then decodes while MSF minute marks arrive a minute apart, the decision is revised without
// a reset.
TEST_P(Dcf77StationTest, StationFollowsTheMarksOnTheLockedSecond)
{
  const StationCase& c = GetParam();
  TimeSignalOptions o = BeatNote(c.station, c.snrDb, 1);
  o.silenceSeconds = c.silenceSeconds;
  o.unkeyedSeconds = c.unkeyedSeconds;
  const double signalStart = kYearStart + 4674687.933;
  o.startUtc = signalStart - c.silenceSeconds - c.unkeyedSeconds;
  if (c.losePulseAfter >= 0) {
    const double t = signalStart + c.losePulseAfter;
    o.faultMinuteUtc = std::floor(t / 60) * 60;
    o.losePulseSecond = static_cast<int>(t - o.faultMinuteUtc);
  }
  const HardSignalResult r = RunHardSignal(o, c.seconds);
  const int want = c.station == TimeStation::Dcf77 ? 1 : 3;
  EXPECT_GE(CheckValidMinutes(r, c.station), 1);
  EXPECT_EQ(r.stationAtEnd, want);
  if (c.losePulseAfter >= 0) {
    // The lost pulse did decide DCF77 first (what the case is about).
    EXPECT_EQ(r.stations, (std::vector<int>{0, 1, 3}));
  } else {
    EXPECT_EQ(r.stations, (std::vector<int>{0, want}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stations, Dcf77StationTest,
    ::testing::Values(StationCase{"msf_after_steady_carrier", TimeStation::Msf, 10, 0, 20, -1, 170},
                      StationCase{"dcf_after_steady_carrier", TimeStation::Dcf77, 10, 0, 20, -1, 170},
                      StationCase{"msf_3db_after_silence", TimeStation::Msf, 3, 14, 0, -1, 170},
                      StationCase{"msf_lost_pulse_revised", TimeStation::Msf, 10, 0, 0, 12, 260}),
    [](const auto& info) { return std::string(info.param.name); });

struct RetuneCase {
  const char* name;
  TimeStation from, to;
  double toCarrierHz;  // the beat note of the station tuned to
};

class Dcf77RetuneTest : public ::testing::TestWithParam<RetuneCase> {};

// The receiver is retuned to the other station after the first has given valid minutes: once
// the other station's marks have kept fitting on the locked second for about three minutes
// with no valid minute of the first, the decision follows them without a reset, and the new
// station's minutes decode.
TEST_P(Dcf77RetuneTest, AStationWithValidMinutesGivesWayWhenTheOtherOneKeepsComing)
{
  const RetuneCase& c = GetParam();
  TimeSignalOptions a = BeatNote(c.from, 10, 5);
  a.startUtc = kYearStart + 4674687.933;
  CTimeSignalGen genA(a);
  Dcf77DecoderState dec;
  HardSignalResult before;
  before.minutes = RunTimeSignal(genA, dec, a.rate, 240, {4096});
  ASSERT_GE(CheckValidMinutes(before, c.from), 2);
  ASSERT_EQ(dec.Station.load(), c.from == TimeStation::Dcf77 ? 1 : 3);

  TimeSignalOptions b = BeatNote(c.to, 10, 6);
  b.carrierHz = c.toCarrierHz;
  b.startUtc = genA.Now();
  CTimeSignalGen genB(b);
  HardSignalResult after;
  after.minutes = RunTimeSignal(genB, dec, b.rate, 540, {4096}, [&] {
    const int st = dec.Station.load();
    if (after.stations.empty() || after.stations.back() != st) after.stations.push_back(st);
  });
  const int want = c.to == TimeStation::Dcf77 ? 1 : 3;
  EXPECT_EQ(after.stations, (std::vector<int>{c.from == TimeStation::Dcf77 ? 1 : 3, want}));
  double first = -1;
  EXPECT_GE(CheckValidMinutes(after, c.to, &first), 3);
  // Three minutes of fitting marks begin with the first whole minute after the change; the
  // minute after the one that turns the station is the first to decode.
  EXPECT_GE(first, 0);
  EXPECT_LE(first, 6 * 60);
}

INSTANTIATE_TEST_SUITE_P(
    Retune, Dcf77RetuneTest,
    ::testing::Values(RetuneCase{"dcf_to_msf", TimeStation::Dcf77, TimeStation::Msf, 1000},
                      RetuneCase{"msf_to_dcf", TimeStation::Msf, TimeStation::Dcf77, 1000},
                      RetuneCase{"dcf_to_msf_other_note", TimeStation::Dcf77, TimeStation::Msf, 800}),
    [](const auto& info) { return std::string(info.param.name); });

struct InterfererCase {
  const char* name;
  TimeStation station;
  double snrDb;
  double interfererHz;
  double interfererDb;  // above the carrier
};

class Dcf77InterfererTest : public ::testing::TestWithParam<InterfererCase> {};

// Another beat note beside the time signal, steady and stronger than it: the decoder takes
// the line whose level drops once a second and decodes.
TEST_P(Dcf77InterfererTest, TheKeyedLineIsTakenNotTheStrongerSteadyTone)
{
  const InterfererCase& c = GetParam();
  TimeSignalOptions o = BeatNote(c.station, c.snrDb, 3);
  o.interfererHz = c.interfererHz;
  o.interfererDb = c.interfererDb;
  o.startUtc = kYearStart + 7913688.126;
  const HardSignalResult r = RunHardSignal(o, 150);
  EXPECT_NEAR(r.carrierHzAtEnd, 1000, 3);
  EXPECT_GE(CheckValidMinutes(r, c.station), 1);
  EXPECT_EQ(r.stationAtEnd, c.station == TimeStation::Dcf77 ? 1 : 3);
}

INSTANTIATE_TEST_SUITE_P(
    Interferers, Dcf77InterfererTest,
    ::testing::Values(InterfererCase{"dcf_600hz_10db", TimeStation::Dcf77, 10, 600, 10},
                      InterfererCase{"dcf_1500hz_3db", TimeStation::Dcf77, 3, 1500, 3},
                      InterfererCase{"dcf_2200hz_10db", TimeStation::Dcf77, 6, 2200, 10},
                      InterfererCase{"msf_1500hz_10db", TimeStation::Msf, 10, 1500, 10},
                      InterfererCase{"msf_600hz_3db", TimeStation::Msf, 6, 600, 3},
                      InterfererCase{"msf_2200hz_10db", TimeStation::Msf, 3, 2200, 10}),
    [](const auto& info) { return std::string(info.param.name); });

struct FadingCase {
  const char* name;
  TimeStation station;
  double period;
  double signalStart = 4674687.933;  // seconds into 2026 (first minute mark after 29..33 s)
  uint32_t seed = 1;
};

class Dcf77FadingTest : public ::testing::TestWithParam<FadingCase> {};

// 30 % fading with a period of a few seconds at 10 dB: every full minute decodes.
TEST_P(Dcf77FadingTest, EveryFullMinuteDecodesThroughFastFading)
{
  const FadingCase& c = GetParam();
  TimeSignalOptions o = BeatNote(c.station, 10, c.seed);
  o.fadeDepth = 0.3;
  o.fadePeriod = c.period;
  o.startUtc = kYearStart + c.signalStart;
  // Minute marks at about 30, 90, 150 and 210 s: the minute from the first mark on decodes,
  // and so does each after it.
  const HardSignalResult r = RunHardSignal(o, 215);
  double first = -1;
  EXPECT_GE(CheckValidMinutes(r, c.station, &first), 3);
  EXPECT_LT(first, 95);
  for (const DecodedMinute& m : r.minutes) {
    if (m.atSeconds >= first) {
      EXPECT_TRUE(m.snap.Valid) << m.atSeconds;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fading, Dcf77FadingTest,
    ::testing::Values(FadingCase{"dcf_5s", TimeStation::Dcf77, 5, 31204291.485, 4},
                      FadingCase{"dcf_3s", TimeStation::Dcf77, 3},
                      FadingCase{"dcf_2s", TimeStation::Dcf77, 2},
                      FadingCase{"msf_2s", TimeStation::Msf, 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct CarrierLevelCase {
  const char* name;
  TimeStation station;
  double snrDb;
  double fadeDepth;    // the carrier times 1 + fadeDepth sin(2 pi t / fadePeriod)
  double fadePeriod;
  double keyedLevel;   // the carrier's level in a drop (below 0: the station's own)
  double seconds;
  uint32_t seed;
};

class Dcf77CarrierLevelTest : public ::testing::TestWithParam<CarrierLevelCase> {};

// Each drop is judged against the carrier's level around it in the same second: 12 dB deep
// fading of a few seconds' period gives its first valid minute within three minutes, and a
// carrier keyed down only to 50 % at 0 dB gives at least 80 % of its complete minutes, as does
// any keying depth from 25 % (the carrier reduced to 75 %) to 100 % at 10 dB.
TEST_P(Dcf77CarrierLevelTest, DropsAreJudgedAgainstTheCarrierAroundThem)
{
  const CarrierLevelCase& c = GetParam();
  TimeSignalOptions o = BeatNote(c.station, c.snrDb, c.seed);
  o.fadeDepth = c.fadeDepth;
  o.fadePeriod = c.fadePeriod;
  o.keyedLevel = c.keyedLevel;
  o.startUtc = kYearStart + 4674687.933;
  const HardSignalResult r = RunHardSignal(o, c.seconds);
  double first = -1;
  const int valid = CheckValidMinutes(r, c.station, &first);
  // Minute marks at about 32 s and every minute after it; a minute ends at its next mark.
  const int complete = static_cast<int>((c.seconds - 32 - 61) / 60) + 1;
  EXPECT_GE(first, 0);
  EXPECT_LE(first, 180);
  EXPECT_GE(valid, complete * 0.8) << valid << " of " << complete;
}

INSTANTIATE_TEST_SUITE_P(
    CarrierLevel, Dcf77CarrierLevelTest,
    ::testing::Values(CarrierLevelCase{"dcf_fading_5s", TimeStation::Dcf77, 10, 0.6, 5, -1, 400, 1},
                      CarrierLevelCase{"dcf_fading_3s", TimeStation::Dcf77, 10, 0.6, 3, -1, 400, 1},
                      CarrierLevelCase{"dcf_fading_2s", TimeStation::Dcf77, 10, 0.6, 2, -1, 400, 1},
                      CarrierLevelCase{"msf_fading_3s", TimeStation::Msf, 10, 0.6, 3, -1, 400, 1},
                      CarrierLevelCase{"msf_fading_2s", TimeStation::Msf, 10, 0.6, 2, -1, 400, 1},
                      CarrierLevelCase{"dcf_shallow_0db", TimeStation::Dcf77, 0, 0, 20, 0.5, 900, 2},
                      CarrierLevelCase{"msf_shallow_0db", TimeStation::Msf, 0, 0, 20, 0.5, 900, 2},
                      // Keying depths from 25 % to 100 %, clean and at 10 dB.
                      CarrierLevelCase{"dcf_depth25", TimeStation::Dcf77, INFINITY, 0, 20, 0.75, 400, 1},
                      CarrierLevelCase{"dcf_depth30_10db", TimeStation::Dcf77, 10, 0, 20, 0.7, 400, 1},
                      CarrierLevelCase{"dcf_depth100_10db", TimeStation::Dcf77, 10, 0, 20, 0, 400, 1},
                      CarrierLevelCase{"msf_depth25", TimeStation::Msf, INFINITY, 0, 20, 0.75, 400, 1},
                      CarrierLevelCase{"msf_depth45_10db", TimeStation::Msf, 10, 0, 20, 0.55, 400, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct DriftCase {
  const char* name;
  TimeStation station;
  double driftHzPerMinute;
};

class Dcf77DriftTest : public ::testing::TestWithParam<DriftCase> {};

// A beat note drifting by a few hertz per minute (a receiver warming up) is followed without
// losing a minute: from the first valid minute on every minute decodes.
TEST_P(Dcf77DriftTest, EveryMinuteDecodesWhileTheBeatNoteDrifts)
{
  const DriftCase& c = GetParam();
  TimeSignalOptions o = BeatNote(c.station, 10, 1);
  o.driftHzPerMinute = c.driftHzPerMinute;
  o.startUtc = kYearStart + 4674687.933;
  // Minute marks at about 32 s and every minute after it; the beat note moves by 24 Hz.
  const HardSignalResult r = RunHardSignal(o, 12 * 60 + 40);
  double first = -1;
  EXPECT_GE(CheckValidMinutes(r, c.station, &first), 10);
  EXPECT_NEAR(r.carrierHzAtEnd, 1000 + 12.6 * c.driftHzPerMinute, 3);
  for (const DecodedMinute& m : r.minutes) {
    if (m.atSeconds >= first) {
      EXPECT_TRUE(m.snap.Valid) << m.atSeconds;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drift, Dcf77DriftTest,
    ::testing::Values(DriftCase{"dcf_up", TimeStation::Dcf77, 2},
                      DriftCase{"msf_down", TimeStation::Msf, -2}),
    [](const auto& info) { return std::string(info.param.name); });

struct LostMarkCase {
  const char* name;
  TimeStation station;
  double snrDb;
  int lostMarks;  // minute marks left out one after another
};

class Dcf77LostMarkTest : public ::testing::TestWithParam<LostMarkCase> {};

// A lost minute mark (DCF77: no drop at second 0, so 2.8 s or more pass without one; MSF: no
// 500 ms mark) is not taken to be the next drop, a second late: no minute is valid with a
// wrong time, and the minutes after the lost marks decode again.
TEST_P(Dcf77LostMarkTest, NoValidMinuteWithAWrongTimeAndTheNextOnesDecode)
{
  const LostMarkCase& c = GetParam();
  TimeSignalOptions o = BeatNote(c.station, c.snrDb, 1);
  o.startUtc = kYearStart + 4674687.933;
  // Minute marks at about 32 s and every minute after it; those of the fourth minute on are
  // lost.
  const double firstLost = std::floor(o.startUtc / 60) * 60 + 4 * 60;
  for (int i = 0; i < c.lostMarks; ++i) o.lostMarkMinutes.push_back(firstLost + 60 * i);
  const double lastLost = o.lostMarkMinutes.back();
  const HardSignalResult r = RunHardSignal(o, lastLost + 185 - o.startUtc);
  ASSERT_GE(CheckValidMinutes(r, c.station), 2);
  // The minute that begins a minute after the last lost mark, and the one after it.
  bool next = false, nextButOne = false;
  for (const DecodedMinute& m : r.minutes) {
    next |= m.snap.Valid && m.truthUtc == lastLost + 120;
    nextButOne |= m.snap.Valid && m.truthUtc == lastLost + 180;
  }
  EXPECT_TRUE(next);
  EXPECT_TRUE(nextButOne);
}

INSTANTIATE_TEST_SUITE_P(
    LostMarks, Dcf77LostMarkTest,
    ::testing::Values(LostMarkCase{"dcf_one", TimeStation::Dcf77, INFINITY, 1},
                      LostMarkCase{"dcf_two", TimeStation::Dcf77, INFINITY, 2},
                      LostMarkCase{"dcf_one_10db", TimeStation::Dcf77, 10, 1},
                      LostMarkCase{"dcf_two_10db", TimeStation::Dcf77, 10, 2},
                      LostMarkCase{"msf_one", TimeStation::Msf, INFINITY, 1},
                      LostMarkCase{"msf_two", TimeStation::Msf, INFINITY, 2},
                      LostMarkCase{"msf_one_10db", TimeStation::Msf, 10, 1},
                      LostMarkCase{"msf_two_10db", TimeStation::Msf, 10, 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
  const char* name;
  TimeStation station;
  int flipBit;
  int losePulse;
  double extraDropAt = -1;
  int minutesToRecover = 1;  // after the faulty minute, minutes until one is valid again
};

class Dcf77FaultTest : public ::testing::TestWithParam<FaultCase> {};

// A minute with a corrupted bit or a lost second pulse is not valid; the minutes around it are.
TEST_P(Dcf77FaultTest, FaultyMinuteIsNotValid)
{
  const FaultCase& c = GetParam();
  TimeSignalOptions o;
  o.station = c.station;
  o.rate = 11025;
  o.startUtc = kWinter;
  o.flipBit = c.flipBit;
  o.losePulseSecond = c.losePulse;
  o.extraDropAt = c.extraDropAt;
  // The frame sent during the third minute after the start is faulty; it is decoded at the
  // mark that begins the fourth.
  const double faulty = std::floor(kWinter / 60) * 60 + 180;
  o.faultMinuteUtc = faulty;
  CTimeSignalGen gen(o);
  Dcf77DecoderState dec;
  const auto minutes =
      RunTimeSignal(gen, dec, o.rate, (3 + c.minutesToRecover) * 60 + 40, kMixedBlocks);
  bool validBefore = false, validAfter = false;
  for (const DecodedMinute& m : minutes) {
    if (!m.snap.Valid) continue;
    EXPECT_EQ(m.decodedUtc, m.truthUtc) << m.atSeconds;
    EXPECT_NE(m.truthUtc, faulty + 60) << "the faulty minute counted as valid";
    validBefore |= m.truthUtc == faulty;
    validAfter |= m.truthUtc == faulty + 60 + 60 * c.minutesToRecover;
  }
  EXPECT_TRUE(validBefore);
  EXPECT_TRUE(validAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Dcf77FaultTest,
    ::testing::Values(FaultCase{"dcf_minute_bit", TimeStation::Dcf77, 25, -1},
                      FaultCase{"dcf_year_bit", TimeStation::Dcf77, 53, -1},
                      FaultCase{"dcf_start_bit", TimeStation::Dcf77, 20, -1},
                      FaultCase{"dcf_lost_pulse", TimeStation::Dcf77, -1, 30},
                      FaultCase{"msf_minute_bit", TimeStation::Msf, 47, -1},
                      FaultCase{"msf_identifier_bit", TimeStation::Msf, 55, -1},
                      FaultCase{"msf_lost_pulse", TimeStation::Msf, -1, 12},
                      // Interference late in second 59 must not end the DCF77 minute early
                      // (its bits are right, its time would be a second off); the pulse of
                      // second 0 a second after the minute's mark is where the next opens.
                      FaultCase{"dcf_drop_in_59", TimeStation::Dcf77, -1, -1, 59.5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Synthetic keying at 44,100 Hz, fed as the carrier presence of each sample (what the envelope
// detector delivers). With k20 = 882 the debounced state follows the raw one by 2 x k20 samples
// at both edges, so a drop of L samples ends with a StateDuration of L - 1, and so does a
// carrier-present time of M samples with M - 1.
constexpr double kRate = 44100;
constexpr int kK150 = 6615, kK700 = 30870, kR = 44100;

class Keyer {
public:
  void On(int n) { m_x.insert(m_x.end(), n, uint8_t{1}); }
  void Off(int n) { m_x.insert(m_x.end(), n, uint8_t{0}); }
  // A second that begins with a drop of `drop` samples.
  void Second(int drop)
  {
    Off(drop);
    On(kR - drop);
  }
  // Feeds what was keyed since the last call and returns the events it posted (read them).
  std::string Feed(Dcf77DecoderState& dec, bool read = true)
  {
    for (size_t i = m_fed; i < m_x.size(); i += 4096) {
      const int n = static_cast<int>(std::min<size_t>(4096, m_x.size() - i));
      Dcf77Dec_ProcessKeying(dec, m_x.data() + i, n, 1000.0 + i / kRate, kRate);
    }
    m_fed = m_x.size();
    std::string e;
    while (read && (e.size() < 100)) {
      const char c = Dcf77Dec_PopEvent(dec);
      if (!c) break;
      e += c;
    }
    return e;
  }

private:
  std::vector<uint8_t> m_x;
  size_t m_fed = 0;
};

struct DropCase {
  int stateDuration;  // at the end of the drop
  bool dcfKnown;      // the station was decided as DCF77 before
  char expected;      // 0: no event
};

// Up to 700 ms a long drop is the MSF minute mark; a longer one (a lost or silent signal) is
// no event at all.
TEST(Dcf77Decoder, DropLengthsAtTheClassBoundaries)
{
  const DropCase cases[] = {
      {kK150 - 1, false, '0'}, {kK150, false, '1'},    {3 * kK150 - 1, false, '1'},
      {3 * kK150, false, 'm'}, {3 * kK150, true, '1'}, {kK150 - 1, true, '0'},
      {kK150, true, '1'},      {kK700, false, 'm'},    {kK700 + 1, false, 0},
      {9 * kR, false, 0},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stateDuration << (c.dcfKnown ? " DCF77" : ""));
    Dcf77DecoderState dec;
    Keyer k;
    k.On(kR);
    for (int i = 0; i < 3; ++i) k.Second(4410);
    if (c.dcfKnown) {
      k.On(kR);  // a second without a drop: the DCF77 minute mark after 100,000 samples
      k.Second(4410);
    }
    k.Feed(dec);
    ASSERT_EQ(dec.Station.load(), c.dcfKnown ? 1 : 0);
    k.Off(c.stateDuration + 1);
    k.On(kR);
    EXPECT_EQ(k.Feed(dec), c.expected ? std::string(1, c.expected) : std::string());
  }
}

TEST(Dcf77Decoder, CarrierPresentForOneSecondIsTheDcf77MinuteMark)
{
  for (int present : {kR, kR - 1}) {
    SCOPED_TRACE(present);
    Dcf77DecoderState dec;
    Keyer k;
    k.On(kR);
    for (int i = 0; i < 5; ++i) k.Second(4410);  // drops at 1 .. 5 s: the phase is locked
    k.Off(4410);
    k.On(kR - 2 * 4410 - 1);
    k.Off(4410);  // a drop 100 ms before the mark at 7 s (noise)
    k.On(present + 1);  // up to the expected mark at 8 s (R) or one sample before it
    k.Feed(dec);
    k.Off(4410);
    k.On(kR);
    const std::string e = k.Feed(dec);
    EXPECT_EQ(e, present == kR ? "m0" : "0") << e;
    EXPECT_EQ(dec.Station.load(), present == kR ? 1 : 0);
  }
}

// Only a minute mark on the locked second decides the station: the carrier present for a
// second and more, ending with a drop off the expected mark, is counted as a minute mark but
// decides nothing, nor does one before the phase is locked.
TEST(Dcf77Decoder, AMinuteMarkOffTheLockedSecondDecidesNoStation)
{
  {
    SCOPED_TRACE("off the mark");
    Dcf77DecoderState dec;
    Keyer k;
    k.On(kR);
    for (int i = 0; i < 5; ++i) k.Second(4410);
    k.Feed(dec);
    const int before = dec.MinutesDecoded.load();
    k.Off(4410);
    k.On(kR + kR / 2);  // the next drop comes half a second after the expected mark
    k.Off(4410);
    k.On(kR);
    EXPECT_EQ(k.Feed(dec), "0m0");
    EXPECT_EQ(dec.MinutesDecoded.load(), before + 1);
    EXPECT_EQ(dec.Station.load(), 0);
  }
  {
    SCOPED_TRACE("not locked");
    Dcf77DecoderState dec;
    Keyer k;
    k.On(3 * kR);  // past 100,000 samples
    k.Second(4410);  // seeds the phase
    k.On(kR);
    k.Second(4410);  // on the mark, but only the first one
    k.Feed(dec);
    EXPECT_EQ(dec.MinutesDecoded.load(), 2);  // after 3 s and after 5 s
    EXPECT_EQ(dec.Station.load(), 0);
  }
}

// A 500 ms drop on the locked second decides MSF; when DCF77 keying follows and no minute
// decodes, its minute marks a minute apart on the locked second turn the decision to DCF77
// without a reset (and a single one does not).
TEST(Dcf77Decoder, AnMsfDecisionGivesWayToDcf77MarksAMinuteApart)
{
  Dcf77DecoderState dec;
  Keyer k;
  k.On(kR);
  for (int i = 0; i < 4; ++i) k.Second(4410);
  k.Second(22050);  // the MSF minute mark at 5 s
  k.Feed(dec);
  ASSERT_EQ(dec.Station.load(), 3);
  std::vector<int> stations;
  for (int minute = 0; minute < 3; ++minute) {
    for (int sec = 0; sec < 59; ++sec) k.Second(sec % 3 == 1 ? 8820 : 4410);
    k.On(kR);  // second 59: no drop
    k.Feed(dec);
    stations.push_back(dec.Station.load());
  }
  k.Second(4410);  // the mark that ends the third minute
  k.Feed(dec);
  stations.push_back(dec.Station.load());
  // Marks at the first drop of the second and third minutes (the first minute began without
  // one): the first is remembered, the second a minute later turns the station.
  EXPECT_EQ(stations, (std::vector<int>{3, 3, 1, 1}));
}

// MSF second `sec` of frame f, keyed: its pulse (not its B bit) begins `late` samples into it.
void KeyMsfSecond(Keyer& k, const TimeFrame& f, int sec, int late)
{
  constexpr int kTenth = kR / 10;
  if (sec == 0) {
    k.Second(5 * kTenth);
    return;
  }
  const int pulse = f.a[sec] ? 2 * kTenth : kTenth;
  k.On(late);
  if (f.a[sec] && f.b[sec]) {
    k.Off(3 * kTenth - late);
  } else if (f.b[sec]) {
    k.Off(kTenth);
    k.On(kTenth - late);
    k.Off(kTenth);
  } else {
    k.Off(pulse);
    k.On(3 * kTenth - late - pulse);
  }
  k.On(7 * kTenth);
}

// Before the lock, noise that moves a pulse's start beyond the lock's window (15 ms) would
// seed the phase on the B bit 200 ms into the second (the DUT1 bits of seconds 1 and 2) and
// count it as a second pulse of that second: the first complete MSF minute would be lost.
TEST(Dcf77Decoder, BeforeTheLockAnMsfBBitAfterAPulseMovedByNoiseIsNoPulse)
{
  for (const int late : {0, kR * 15 / 1000}) {
    SCOPED_TRACE(late);
    const double minute = std::floor((kYearStart + 3000000) / 60) * 60;
    const TimeFrame frame = timesig::MakeFrame(TimeStation::Msf, minute, 7);
    ASSERT_EQ(frame.b[1] + frame.b[2], 2);
    Dcf77DecoderState dec;
    Keyer k;
    k.On(kR / 2);
    KeyMsfSecond(k, timesig::MakeFrame(TimeStation::Msf, minute - 60, 7), 59, late);
    for (int sec = 0; sec < 60; ++sec) KeyMsfSecond(k, frame, sec, sec == 1 || sec == 2 ? late : 0);
    KeyMsfSecond(k, frame, 0, 0);  // the mark that ends the minute
    k.Feed(dec);
    const Dcf77DecodedTime d = Dcf77Dec_ReadSnapshot(dec);
    EXPECT_TRUE(d.Valid);
    EXPECT_EQ(DecodedMinuteUtc(d), minute + 60);
  }
}

TEST(Dcf77Decoder, MinuteMarksWithinTheFirst100000SamplesLeaveTheStationUnknown)
{
  Dcf77DecoderState dec;
  Keyer k;
  k.On(4410);
  k.Off(4410);
  k.On(kR + 1);  // DCF77 minute mark at about 54,000 samples
  k.Off(4410);
  k.On(4410);
  k.Feed(dec);
  EXPECT_EQ(dec.Station.load(), 0);
  EXPECT_EQ(dec.MinutesDecoded.load(), 1);
  EXPECT_EQ(dec.TimeState.load(), 2);
  EXPECT_FALSE(Dcf77Dec_ReadSnapshot(dec).Valid);
}

TEST(Dcf77Decoder, TheTenthUnreadEventIsDropped)
{
  Dcf77DecoderState dec;
  Keyer k;
  k.On(20000);
  k.Feed(dec);  // the first carrier-present edge posts a "0"
  for (int i = 0; i < 10; ++i) k.Second(i < 6 ? 4410 : 8820);
  k.Feed(dec, false);
  // Nine characters wait: the first nine drops ("0" x 6, "1" x 3); the tenth is dropped.
  std::string e;
  while (char c = Dcf77Dec_PopEvent(dec)) e += c;
  EXPECT_EQ(e, "000000111");
}

TEST(Dcf77Decoder, SecondCountsToFiftyNineBeforeTheDcf77Mark)
{
  TimeSignalOptions o;
  o.startUtc = kWinter;
  CTimeSignalGen gen(o);
  Dcf77DecoderState dec;
  int maxSecond = -1;
  int lastSerial = 0;
  std::vector<int> maxima;
  RunTimeSignal(gen, dec, o.rate, 190, {500}, [&] {
    const Dcf77DecodedTime d = Dcf77Dec_ReadSnapshot(dec);
    if (d.MinuteSerial != lastSerial) {
      if (lastSerial > 0) maxima.push_back(maxSecond);
      lastSerial = d.MinuteSerial;
      maxSecond = -1;
    }
    maxSecond = std::max(maxSecond, d.Second);
  });
  ASSERT_GE(maxima.size(), 2u);
  for (int m : maxima) EXPECT_EQ(m, 59);
}

TEST(Dcf77Decoder, GlobalEntriesCountAtTheProcessingRateAndTakeTheResetRequest)
{
  const double savedRate = g_ProcessingSampleRate;
  const int savedNominal = SndConfig.SampleRate;
  SndConfig.SampleRate = 11025;
  g_ProcessingSampleRate = 5512.5;  // divisor 2
  Dcf77Dec_Reset(0);
  std::vector<double> on(5512), off(1102, 0.0);  // a 200 ms drop at 5,512.5 Hz
  for (size_t i = 0; i < on.size(); ++i) on[i] = 20000.0 * std::sin(2 * M_PI * 650 * i / 5512.5);
  Dcf77Dec_ProcessSamples(on.data(), 3000, 0);
  while (Dcf77Dec_GetEventChar()) {
  }
  Dcf77Dec_ProcessSamples(off.data(), 1102, 0);
  Dcf77Dec_ProcessSamples(on.data(), 5512, 0);
  EXPECT_EQ(Dcf77Dec_GetEventChar(), '1');  // 200 ms; against 11,025 Hz it would read 100 ms
  EXPECT_EQ(Dcf77Dec_GetEventChar(), 0);

  // A reset is a request: the next block carries it out before its samples.
  const int64_t before = g_Dcf77Decoder.SampleCounter;
  Dcf77Dec_Reset(0);
  EXPECT_EQ(g_Dcf77Decoder.SampleCounter, before);
  Dcf77Dec_ProcessSamples(on.data(), 100, 0);
  EXPECT_EQ(g_Dcf77Decoder.SampleCounter, 100);

  // Rates below 1 Hz and empty blocks do nothing.
  g_ProcessingSampleRate = 0.5;
  Dcf77Dec_ProcessSamples(on.data(), 100, 0);
  g_ProcessingSampleRate = 5512.5;
  Dcf77Dec_ProcessSamples(on.data(), 0, 0);
  Dcf77Dec_ProcessSamples(nullptr, 100, 0);
  EXPECT_EQ(g_Dcf77Decoder.SampleCounter, 100);
  EXPECT_FALSE(Dcf77Dec_GetDecodedTime(nullptr));

  g_ProcessingSampleRate = savedRate;
  SndConfig.SampleRate = savedNominal;
}

// Minutes decoded from a signal, checked against the truth: no valid minute with a wrong date,
// time or run-on time; returns the UTC of each valid minute.
std::vector<double> ValidMinutesChecked(const std::vector<DecodedMinute>& minutes)
{
  std::vector<double> v;
  for (const DecodedMinute& m : minutes) {
    if (!m.snap.Valid) continue;
    EXPECT_EQ(m.decodedUtc, m.truthUtc) << m.atSeconds;
    EXPECT_NEAR(m.timeError, 0, 0.05) << m.atSeconds;
    v.push_back(m.truthUtc);
  }
  return v;
}

bool Has(const std::vector<double>& v, double utc)
{
  return std::find(v.begin(), v.end(), utc) != v.end();
}

const double kLeap = CalendarToUnixSeconds(2026, 7, 1, 0, 0, 0);

struct LeapCase {
  const char* name;
  TimeStation station;
  double snrDb;
  double rate;
};

class Dcf77LeapSecondTest : public ::testing::TestWithParam<LeapCase> {};

// A minute of 61 seconds (DCF77 announces it in bit 19 during the hour before, sends a 0 bit
// at second 59 and no drop at second 60): the mark after it is found where it is, so every
// minute after it is valid with the right time; the 61-second minute itself is valid with
// DCF77, whose announcement says it is coming.
TEST_P(Dcf77LeapSecondTest, EveryMinuteAfterTheLeapSecondIsValid)
{
  const LeapCase& c = GetParam();
  TimeSignalOptions o = BeatNote(c.station, c.snrDb, 3);
  o.rate = c.rate;
  o.startUtc = kLeap - 150 + 0.37;
  o.leapSecondUtc = kLeap;
  CTimeSignalGen gen(o);
  Dcf77DecoderState dec;
  const std::vector<double> valid =
      ValidMinutesChecked(RunTimeSignal(gen, dec, o.rate, 335, {4096}));
  EXPECT_TRUE(Has(valid, kLeap - 60));
  if (c.station == TimeStation::Dcf77) {
    EXPECT_TRUE(Has(valid, kLeap));
  }
  EXPECT_TRUE(Has(valid, kLeap + 60));
  EXPECT_TRUE(Has(valid, kLeap + 120));
}

INSTANTIATE_TEST_SUITE_P(
    Leap, Dcf77LeapSecondTest,
    ::testing::Values(LeapCase{"dcf_clean", TimeStation::Dcf77, INFINITY, 11025},
                      LeapCase{"dcf_10db", TimeStation::Dcf77, 10, 11025},
                      LeapCase{"dcf_3db_44100", TimeStation::Dcf77, 3, 44100},
                      LeapCase{"msf_clean", TimeStation::Msf, INFINITY, 11025}),
    [](const auto& info) { return std::string(info.param.name); });

// A lost pulse at second 58 and a drop on second 59 look like a DCF77 minute mark a second
// early: that minute is spoiled, but the pulse a second later on the locked second is taken as
// the mark, so the next minute decodes, and the ones after it.
TEST(Dcf77Decoder, AnEarlyMarkFromNoiseCostsNoMoreThanItsMinutes)
{
  TimeSignalOptions o = BeatNote(TimeStation::Dcf77, 10, 2);
  o.startUtc = kYearStart + 8123456.61;
  const double faulty = std::ceil(o.startUtc / 60) * 60 + 60;
  o.faultMinuteUtc = faulty;
  o.losePulseSecond = 58;
  o.extraDropAt = 59;
  CTimeSignalGen gen(o);
  Dcf77DecoderState dec;
  const std::vector<double> valid =
      ValidMinutesChecked(RunTimeSignal(gen, dec, o.rate, faulty + 250 - o.startUtc, {4096}));
  EXPECT_TRUE(Has(valid, faulty));
  EXPECT_TRUE(Has(valid, faulty + 120));
  EXPECT_TRUE(Has(valid, faulty + 180));
}

struct RateCase {
  const char* name;
  TimeStation station;
  double snrDb;
  double rateError;
};

class Dcf77RateErrorTest : public ::testing::TestWithParam<RateCase> {};

// A sound card whose rate is off by up to 0.5 %: the lock follows the length of the second,
// so every complete minute from the first decodes, its time run on right (the run-on time
// counts the station's seconds, not the card's).
TEST_P(Dcf77RateErrorTest, EveryMinuteDecodesWhateverTheCardsRate)
{
  const RateCase& c = GetParam();
  TimeSignalOptions o = BeatNote(c.station, c.snrDb, 4);
  o.rateError = c.rateError;
  o.startUtc = kYearStart + 5550000 + 12.25;
  const double firstEnd = std::ceil(o.startUtc / 60) * 60 + 60;
  CTimeSignalGen gen(o);
  Dcf77DecoderState dec;
  const std::vector<double> valid =
      ValidMinutesChecked(RunTimeSignal(gen, dec, o.rate, firstEnd + 245 - o.startUtc, {4096}));
  for (int m = 1; m <= 4; ++m) EXPECT_TRUE(Has(valid, firstEnd + 60 * m)) << m;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Dcf77RateErrorTest,
    ::testing::Values(RateCase{"dcf_plus_0_2", TimeStation::Dcf77, 10, 0.002},
                      RateCase{"dcf_minus_0_2", TimeStation::Dcf77, 10, -0.002},
                      RateCase{"dcf_plus_0_5", TimeStation::Dcf77, INFINITY, 0.005},
                      RateCase{"dcf_minus_0_5", TimeStation::Dcf77, 10, -0.005},
                      RateCase{"msf_plus_0_2", TimeStation::Msf, 10, 0.002}),
    [](const auto& info) { return std::string(info.param.name); });

struct WrongMinuteCase {
  const char* name;
  TimeStation station;
  std::vector<int> stretched;  // seconds whose drop lasts 300 ms
  std::vector<int> flipped;    // bits flipped (the minute passes every check)
};

class Dcf77WrongMinuteTest : public ::testing::TestWithParam<WrongMinuteCase> {};

// Two drops of 300 ms in one parity group (DCF77 sends only 100 and 200 ms), or two flipped
// bits in one (every check passes, the time is wrong by whole minutes): the minute is not
// valid, and the next one is.
TEST_P(Dcf77WrongMinuteTest, AMinuteWithAWrongTimeIsNotValid)
{
  const WrongMinuteCase& c = GetParam();
  TimeSignalOptions o = BeatNote(c.station, 20, 5);
  // The faulty frame announces 00:00 CET (23:00 UTC): the units of its minute and hour are 0,
  // so bits 21, 22, 29 and 30 are 0 and a pair read as 1 keeps the parity.
  const double midnightCet = kYearStart + 623 * 3600.0;
  o.startUtc = midnightCet - 240 + 5.5;
  const double faulty = midnightCet - 60;
  o.faultMinuteUtc = faulty;
  o.flipBits = c.flipped;
  if (!c.stretched.empty()) {
    o.stretchMinutes = {faulty};
    o.stretchSeconds = c.stretched;
  }
  CTimeSignalGen gen(o);
  Dcf77DecoderState dec;
  const std::vector<double> valid =
      ValidMinutesChecked(RunTimeSignal(gen, dec, o.rate, faulty + 130 - o.startUtc, {4096}));
  EXPECT_TRUE(Has(valid, faulty));
  EXPECT_FALSE(Has(valid, faulty + 60));
  EXPECT_TRUE(Has(valid, faulty + 120));
}

INSTANTIATE_TEST_SUITE_P(
    Wrong, Dcf77WrongMinuteTest,
    ::testing::Values(WrongMinuteCase{"dcf_minute_300ms", TimeStation::Dcf77, {21, 22}, {}},
                      WrongMinuteCase{"dcf_hour_300ms", TimeStation::Dcf77, {29, 30}, {}},
                      WrongMinuteCase{"dcf_flipped_pair", TimeStation::Dcf77, {}, {21, 22}},
                      WrongMinuteCase{"msf_flipped_pair", TimeStation::Msf, {}, {50, 51}}),
    [](const auto& info) { return std::string(info.param.name); });

// The station's time jumps (a retune to a transmitter whose time differs by an hour, just
// before a minute mark): the first whole minute of the new time waits, the next one confirms
// it.
TEST(Dcf77Decoder, ATimeThatJumpsIsValidOnceTheNextMinuteConfirmsIt)
{
  TimeSignalOptions o = BeatNote(TimeStation::Dcf77, INFINITY, 6);
  o.startUtc = kYearStart + 7000000 + 10.3;
  CTimeSignalGen before(o);
  Dcf77DecoderState dec;
  const double switchAt = std::ceil(o.startUtc / 60) * 60 + 179.5;
  ASSERT_FALSE(
      ValidMinutesChecked(RunTimeSignal(before, dec, o.rate, switchAt - o.startUtc, {4096}))
          .empty());
  o.startUtc = before.Now() + 3600;
  CTimeSignalGen after(o);
  const double firstMark = std::ceil(o.startUtc / 60) * 60;
  // The minute decoded at the first mark is the old station's; the runner's truth is the new
  // time from then on.
  std::vector<double> valid;
  for (const DecodedMinute& m :
       RunTimeSignal(after, dec, o.rate, firstMark + 125 - o.startUtc, {4096})) {
    if (!m.snap.Valid || m.truthUtc < firstMark + 60) continue;
    EXPECT_EQ(m.decodedUtc, m.truthUtc) << m.atSeconds;
    valid.push_back(m.truthUtc);
  }
  EXPECT_FALSE(Has(valid, firstMark + 60));
  EXPECT_TRUE(Has(valid, firstMark + 120));
}

// A steady tone 400 Hz above the carrier and 10 dB stronger, at 8,000 Hz with noise, the
// signal starting at phases of the second where the searches' collections seldom hold a drop:
// the line that showed keying stays the carrier, and every complete minute decodes.
TEST(Dcf77Decoder, ASteadyToneNeverTakesTheKeyedLinesPlace)
{
  const struct {
    TimeStation station;
    double phase;  // of the second at the first sample
  } cases[] = {{TimeStation::Dcf77, 0.0}, {TimeStation::Dcf77, 0.6}, {TimeStation::Msf, 0.0},
               {TimeStation::Msf, 0.1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.station == TimeStation::Dcf77 ? "DCF77" : "MSF");
    SCOPED_TRACE(c.phase);
    TimeSignalOptions o = BeatNote(c.station, 10, 7);
    o.rate = 8000;
    o.interfererHz = 1400;
    o.interfererDb = 10;
    o.startUtc = CalendarToUnixSeconds(2026, 5, 11, 14, 23, 37) + c.phase;
    CTimeSignalGen gen(o);
    Dcf77DecoderState dec;
    const std::vector<double> valid =
        ValidMinutesChecked(RunTimeSignal(gen, dec, o.rate, 330, {4096}));
    // The complete minutes end 82.8 s to 322.8 s after the start.
    EXPECT_EQ(valid.size(), 5u);
  }
}

struct StartCase {
  const char* name;
  TimeStation station;
  double snrDb;
  double second;  // second of the minute at the first sample
  double rate = 11025;
  double keyedLevel = -1;  // the carrier's level in a drop (below 0: the station's own)
  double silence = 0;      // seconds of digital silence (a muted input) before the signal
  double carrierSetting = 0;  // the carrier's frequency set (0: searched)
};

class Dcf77StartPhaseTest : public ::testing::TestWithParam<StartCase> {};

// A start a few seconds before a minute mark: the minute that mark opens is the first
// complete one, and it decodes (its opening mark confirmed by the lock its own seconds build).
TEST_P(Dcf77StartPhaseTest, TheFirstCompleteMinuteDecodes)
{
  const StartCase& c = GetParam();
  TimeSignalOptions o = BeatNote(c.station, c.snrDb, 7);
  o.rate = c.rate;
  o.keyedLevel = c.keyedLevel;
  o.silenceSeconds = c.silence;
  o.startUtc = kYearStart + 3000000 + c.second - c.silence;
  const double firstEnd = std::ceil((o.startUtc + c.silence) / 60) * 60 + 60;
  CTimeSignalGen gen(o);
  Dcf77DecoderState dec;
  dec.CarrierHzSetting = c.carrierSetting;
  const std::vector<double> valid =
      ValidMinutesChecked(RunTimeSignal(gen, dec, o.rate, firstEnd + 5 - o.startUtc, {4096}));
  EXPECT_TRUE(Has(valid, firstEnd));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, Dcf77StartPhaseTest,
    ::testing::Values(StartCase{"dcf_56", TimeStation::Dcf77, 10, 56},
                      StartCase{"dcf_57", TimeStation::Dcf77, 10, 57.3},
                      StartCase{"dcf_58", TimeStation::Dcf77, 10, 58},
                      StartCase{"dcf_59", TimeStation::Dcf77, INFINITY, 59},
                      StartCase{"msf_57", TimeStation::Msf, INFINITY, 57},
                      // The DUT1 B bits of seconds 1 and 2 come before the lock is firm.
                      StartCase{"msf_57_10db", TimeStation::Msf, 10, 57},
                      StartCase{"msf_59_10db", TimeStation::Msf, 10, 59},
                      // The mark comes as the carrier's line is found: the level before
                      // the line says nothing, the level after the mark stands alone.
                      StartCase{"msf_59_6_10db", TimeStation::Msf, 10, 59.6},
                      // No whole second without a drop before the mark: the first drop
                      // opens the minute.
                      StartCase{"dcf_59_4_10db", TimeStation::Dcf77, 10, 59.4},
                      StartCase{"dcf_59_6_10db", TimeStation::Dcf77, 10, 59.6},
                      // 8,000 Hz: the carrier found in the first 0.256 s is used from the first
                      // sample, so a mark 0.2 to 0.4 s after the start is seen.
                      StartCase{"dcf_59_6_8000", TimeStation::Dcf77, 10, 59.6, 8000},
                      StartCase{"dcf_59_8_8000", TimeStation::Dcf77, INFINITY, 59.8, 8000},
                      StartCase{"msf_59_65_8000", TimeStation::Msf, 10, 59.65, 8000},
                      // Shallow keying: the drop level of the first second measured sets the
                      // threshold at once; a window on a drop's edge, or within the MSF mark,
                      // is not taken for the carrier's level.
                      StartCase{"dcf_30pc_58", TimeStation::Dcf77, INFINITY, 58, 8000, 0.7},
                      StartCase{"dcf_25pc_57_10db", TimeStation::Dcf77, 10, 57, 8000, 0.75},
                      StartCase{"msf_45pc_58", TimeStation::Msf, INFINITY, 58, 8000, 0.55},
                      StartCase{"msf_45pc_57_10db", TimeStation::Msf, 10, 57, 8000, 0.55},
                      StartCase{"msf_30pc_56", TimeStation::Msf, INFINITY, 56, 11025, 0.7},
                      // A drop within the first second after a start at shallow keying: the
                      // look ahead sets the drop level before its first bin is judged (0.8 s
                      // after the start; 0.2 s, its window taken for the carrier's level before).
                      StartCase{"dcf_30pc_59_2_8000", TimeStation::Dcf77, INFINITY, 59.2, 8000, 0.7},
                      StartCase{"dcf_30pc_59_8_8000", TimeStation::Dcf77, INFINITY, 59.8, 8000, 0.7},
                      StartCase{"dcf_25pc_59_4_8000", TimeStation::Dcf77, INFINITY, 59.4, 8000, 0.75},
                      StartCase{"msf_45pc_59_2_8000", TimeStation::Msf, INFINITY, 59.2, 8000, 0.55},
                      StartCase{"msf_25pc_55_2_8000", TimeStation::Msf, INFINITY, 55.2, 8000, 0.75},
                      StartCase{"msf_45pc_59_8_8000_10db", TimeStation::Msf, 10, 59.8, 8000, 0.55},
                      // Noise on the rise after the start: the first drop still counts as the
                      // first with the carrier present from the start.
                      StartCase{"dcf_30pc_59_6_8000_10db", TimeStation::Dcf77, 10, 59.6, 8000, 0.7},
                      // The MSF mark's window at 0.75 of the carrier, the drop level at 0.66.
                      StartCase{"msf_30pc_58_2_8000_10db", TimeStation::Msf, 10, 58.2, 8000, 0.7},
                      // A pulse start moved by noise before the lock, then a B bit.
                      StartCase{"msf_25pc_59_8000_10db", TimeStation::Msf, 10, 59, 8000, 0.75},
                      // Noise keeps the carrier's windows uneven, the mark's is even.
                      StartCase{"msf_25pc_58_6_48000_10db", TimeStation::Msf, 10, 58.6, 48000, 0.75},
                      // After 15 s of silence (a file played while the decoder runs on a muted
                      // input) the signal starts as at a start: its carrier is found in the
                      // first collection, its levels from the look ahead.
                      StartCase{"dcf_59_2_8000_10db_after_silence", TimeStation::Dcf77, 10, 59.2,
                                8000, -1, 15},
                      StartCase{"dcf_30pc_59_8_8000_after_silence", TimeStation::Dcf77, INFINITY,
                                59.8, 8000, 0.7, 15},
                      StartCase{"msf_25pc_59_4_8000_10db_after_silence", TimeStation::Msf, 10, 59.4,
                                8000, 0.75, 15},
                      StartCase{"msf_45pc_59_8_8000_10db_after_silence", TimeStation::Msf, 10, 59.8,
                                8000, 0.55, 15},
                      // The carrier's frequency set, not searched: the silence is judged at
                      // it and is no drop.
                      StartCase{"dcf_30pc_59_6_8000_after_silence_set_hz", TimeStation::Dcf77,
                                INFINITY, 59.6, 8000, 0.7, 15, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
