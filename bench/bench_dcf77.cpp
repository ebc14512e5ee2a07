// Time-signal decoder under noise: an hour each of DCF77 and MSF at 11,025 Hz from a random
// second, clean and with white noise at 20 .. -6 dB (full tone power over the noise power in
// 2,500 Hz), then at 10 dB with 30 % sine fading of the carrier (period 20 s), fed in
// 4,096-sample blocks as the audio thread does. One line per station and level:
//   <dcf77|msf> snr=<dB>[ fading=30%] first_valid_after=<minutes> min, valid=<n>/<m>, wrong=<k>
// first_valid_after counts from the start (none: no valid minute); valid counts the valid
// minutes of the m complete minutes sent (those whose ending mark lies at least a second before
// the end of the run); wrong counts valid minutes whose date and time differ from the
// transmitted ones, or whose time run on from their mark is off by more than 50 ms. Then
// receiver audio as it comes, ten minutes each unless said otherwise, the carrier a 1 kHz beat
// note (the decoder starts looking at 650 Hz):
//   <dcf77|msf> snr=6 silence=15s seed=<1..3> ...   15 s of digital silence before the signal
//   <dcf77|msf> snr=10 interferer=+10dB ...         a steady 1,500 Hz tone 10 dB above it
//   <dcf77|msf> snr=10 fading=30% period=5s ...     30 % sine fading with a 5 s period
//   dcf77 snr=10 fading=60% period=<5|3|2>s ...     the carrier times 1 + 0.6 sin(2 pi t / T),
//   msf snr=10 fading=60% period=3s ...             12 dB from peak to trough
//   <dcf77|msf> snr=0 depth=50% ...                 an hour of a carrier keyed down only to 50 %
//   <dcf77|msf> snr=10 lost_marks=1/5 ...           30 minutes, every fifth minute mark left out
//   dcf77 snr=10 depth=30% ...                      keyed down only to 70 %
//   dcf77 snr=inf depth=25% ...                     keyed down only to 75 %, no noise
//   msf snr=10 depth=45% ...                        keyed down only to 55 %
//   dcf77 snr=10 drift=1Hz/min ...                  30 minutes, the beat note rising 1 Hz a minute
// each ending in first_valid_after=<minutes> min, valid=<n>/<m>, wrong=<k>. Then:
//   <dcf77|msf> snr=<10|inf> leap_second ...       an hour around a leap second at the end of
//                                                  30 June (DCF77 announces it in bit 19)
//   <dcf77|msf> snr=<dB> rate_error=<+-e>% ...     15 minutes from a card whose rate is off
//   dcf77 snr=20 stretched_300ms ...               30 minutes, in every third minute the drops
//                                                  of bits 21 and 22 last 300 ms
//   dcf77 snr=inf start_before_mark=3s ...         the first sample 3 s before a minute mark
// and a sweep, one line per case, each "sweep <station> <case> first_valid_after=..." (see
// Sweep(): noise, keying depth, start phase, rate error, leap second, a lost pulse beside an
// extra drop, stretched drops, a pair of flipped bits, lost marks, drift, fading, a second
// tone, silence, a change of station; first_valid_after of a station change counts from the
// change). A last line gives the decoder's cost:
//   decoder ns_per_sample=<ns>
// (10 minutes of DCF77 at 10 dB, generated beforehand, fed in 4,096-sample blocks).
// An argument runs only the lines that contain it (and the cost line).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "digimode/Dcf77Decoder.h"
#include "tests/digimode/TimeSignalGen.h"

namespace {

// Only the lines whose "<prefix><station> <label>" contains this text are run (all when null).
const char* g_only = nullptr;

bool Skip(const char* prefix, TimeStation st, const char* label)
{
  if (!g_only) return false;
  char line[160];
  std::snprintf(line, sizeof line, "%s%s %s", prefix, st == TimeStation::Dcf77 ? "dcf77" : "msf",
                label);
  return std::strstr(line, g_only) == nullptr;
}

struct Outcome {
  double firstValidMin = -1;  // minutes from the start of the counted part (-1: none)
  int valid = 0, complete = 0, wrong = 0;
};

// Counts the minutes decoded from `minutes` against a signal that began at signalStartUtc and
// ran to endUtc; valid and first_valid_after count only minutes decoded after countFromSeconds
// of the run (wrong counts all).
void Count(const std::vector<DecodedMinute>& minutes, double signalStartUtc, double endUtc,
           double countFromSeconds, Outcome& r)
{
  // Complete minutes: sent from their first second on, their ending mark a second before the
  // end. A minute counts by the UTC of its ending mark.
  const double lastEnd = endUtc - 1;
  const double firstEnd = std::ceil(signalStartUtc / 60) * 60 + 60;
  r.complete =
      lastEnd >= firstEnd ? static_cast<int>(std::floor((lastEnd - firstEnd) / 60)) + 1 : 0;
  for (const DecodedMinute& m : minutes) {
    if (!m.snap.Valid) continue;
    if (m.decodedUtc != m.truthUtc || std::fabs(m.timeError) > 0.05) ++r.wrong;
    if (m.atSeconds < countFromSeconds) continue;
    if (r.firstValidMin < 0) r.firstValidMin = (m.atSeconds - countFromSeconds) / 60;
    if (m.truthUtc >= firstEnd && m.truthUtc <= lastEnd) ++r.valid;
  }
}

// The line of one case; `more` (may be empty) follows wrong= as ", name=value" figures.
void Print(const char* prefix, TimeStation st, const char* label, const Outcome& r,
           const std::string& more = "")
{
  char firstText[16];
  if (r.firstValidMin >= 0)
    std::snprintf(firstText, sizeof firstText, "%.1f", r.firstValidMin);
  else
    std::snprintf(firstText, sizeof firstText, "none");
  std::printf("%s%s %s first_valid_after=%s min, valid=%d/%d, wrong=%d%s\n", prefix,
              st == TimeStation::Dcf77 ? "dcf77" : "msf", label, firstText, r.valid, r.complete,
              r.wrong, more.c_str());
  std::fflush(stdout);
}

// Decodes the given seconds of the signal from a reset decoder and prints its line:
//   <prefix><dcf77|msf> <label> first_valid_after=<minutes> min, valid=<n>/<m>, wrong=<k>
void DecodeAndReport(const TimeSignalOptions& o, double seconds, const char* label,
                     const char* prefix = "")
{
  if (Skip(prefix, o.station, label)) return;
  CTimeSignalGen gen(o);
  static Dcf77DecoderState dec;
  Dcf77Dec_ResetNow(dec);
  const auto minutes = RunTimeSignal(gen, dec, o.rate, seconds, {4096});
  Outcome r;
  Count(minutes, o.startUtc + o.silenceSeconds + o.unkeyedSeconds, o.startUtc + seconds, 0, r);
  Print(prefix, o.station, label, r);
}

// A receiver retuned: `first` for firstSeconds, then `then` (which starts where the first
// ended) for thenSeconds, into the same decoder. The line is that of the second station; its
// first_valid_after counts from the change.
void StationChange(const TimeSignalOptions& first, double firstSeconds, TimeSignalOptions then,
                   double thenSeconds, const char* label)
{
  if (Skip("sweep ", then.station, label)) return;
  static Dcf77DecoderState dec;
  Dcf77Dec_ResetNow(dec);
  CTimeSignalGen a(first);
  auto minutes = RunTimeSignal(a, dec, first.rate, firstSeconds, {4096});
  then.startUtc = a.Now();
  CTimeSignalGen b(then);
  for (DecodedMinute m : RunTimeSignal(b, dec, then.rate, thenSeconds, {4096})) {
    m.atSeconds += firstSeconds;
    minutes.push_back(m);
  }
  Outcome r;
  Count(minutes, then.startUtc, then.startUtc + thenSeconds, firstSeconds, r);
  Print("sweep ", then.station, label, r);
}

const double kInf = std::numeric_limits<double>::infinity();

// Receiver audio: a 1 kHz beat note at 11,025 Hz starting at a given second of 2026.
TimeSignalOptions Receiver(TimeStation st, double snr, double startUtc)
{
  TimeSignalOptions o = BeatNoteOptions(st, snr, 7);
  o.startUtc = startUtc;
  return o;
}

// Every n-th minute from the first whole one after startUtc, for `seconds`.
std::vector<double> EveryNthMinute(double startUtc, double seconds, int n)
{
  std::vector<double> v;
  const double first = std::ceil(startUtc / 60) * 60;
  for (double m = first + 60 * (n - 1); m < startUtc + seconds; m += 60 * n) v.push_back(m);
  return v;
}

// The run-on time as the window sees it while a signal is decoded: counted in samples to the
// end of each block, against the true time there; and the valid minutes from which "Set Clock"
// would set a wrong time.
struct RunOnWatch {
  double worst = 0;                 // largest |run-on time - true time|, seconds
  std::set<double> clockWrongFrom;  // UTC of the valid minutes "Set Clock" would use wrongly

  // The window's rule: a valid time, its minute at most 180 s old, confirmed by its neighbour.
  static bool ClockWouldSet(const Dcf77DecodedTime& d)
  {
    return d.HasValidTime && d.ValidOffsetAtEnd <= 180 && d.ValidConfirmed;
  }

  // After a block; truth is the true time at its end.
  void AfterBlock(const Dcf77DecodedTime& d, double truth)
  {
    if (!d.HasValidTime) return;
    const double error =
        std::fabs(Dcf77_RunOnUtc(d.ValidMinuteUtc, d.ValidOffsetAtEnd, d.ValidLeapIn) - truth);
    worst = std::max(worst, error);
    if (error > 0.05 && ClockWouldSet(d)) clockWrongFrom.insert(d.ValidMinuteUtc);
  }
};

// Decodes like DecodeAndReport while watching the run-on time, and prints the line with
// ", runon_error=<ms>ms" (runOn) and ", clock_wrong=<n>" (clock) after wrong=, then `more`.
// Returns the valid count.
int DecodeWatching(const TimeSignalOptions& o, double seconds, const char* label, bool runOn,
                   bool clock, const std::string& more = "", bool print = true)
{
  if (print && Skip("", o.station, label)) return 0;
  CTimeSignalGen gen(o);
  static Dcf77DecoderState dec;
  Dcf77Dec_ResetNow(dec);
  RunOnWatch watch;
  const auto minutes = RunTimeSignal(gen, dec, o.rate, seconds, {4096}, [&] {
    watch.AfterBlock(Dcf77Dec_ReadSnapshot(dec), gen.Now());
  });
  Outcome r;
  Count(minutes, o.startUtc + o.silenceSeconds + o.unkeyedSeconds, o.startUtc + seconds, 0, r);
  if (!print) return r.valid;
  std::string figures;
  char text[64];
  if (runOn) {
    std::snprintf(text, sizeof text, ", runon_error=%.0fms", watch.worst * 1000);
    figures += text;
  }
  if (clock) {
    std::snprintf(text, sizeof text, ", clock_wrong=%zu", watch.clockWrongFrom.size());
    figures += text;
  }
  Print("", o.station, label, r, figures + more);
  return r.valid;
}

// The first complete minute from starts every 0.2 s from 55.0 to 59.8 s into a minute, each
// run to a few seconds after it: one line, valid counting the starts whose first complete
// minute was valid, first_valid_after the latest of those minutes after its start. With
// `silence` seconds of digital silence (a muted input) before the signal, the decoder starts
// then and the times count from the signal's start.
void FirstMinuteSweep(TimeStation st, double snr, int depth, double rate, double silence = 0)
{
  char label[96], silenceText[24] = "";
  if (silence > 0) std::snprintf(silenceText, sizeof silenceText, " silence=%gs", silence);
  std::snprintf(label, sizeof label,
                "snr=%s rate=%.0f depth=%d%%%s first_minute start_second=55..59.8",
                std::isfinite(snr) ? "10" : "inf", rate, depth, silenceText);
  if (Skip("", st, label)) return;
  Outcome total;
  double latest = -1;
  const double minute = CalendarToUnixSeconds(2026, 9, 3, 7, 41, 0);
  for (int tenth = 550; tenth <= 598; tenth += 2) {
    TimeSignalOptions o = Receiver(st, snr, minute + tenth / 10.0 - silence);
    o.rate = rate;
    o.keyedLevel = 1 - depth / 100.0;
    o.silenceSeconds = silence;
    const double firstEnd = minute + 120;
    CTimeSignalGen gen(o);
    static Dcf77DecoderState dec;
    Dcf77Dec_ResetNow(dec);
    Outcome r;
    Count(RunTimeSignal(gen, dec, o.rate, firstEnd + 3 - o.startUtc, {4096}),
          o.startUtc + silence, firstEnd + 3, silence, r);
    total.valid += r.valid;
    total.complete += r.complete;
    total.wrong += r.wrong;
    latest = std::max(latest, r.firstValidMin);
  }
  total.firstValidMin = latest;
  Print("", st, label, total);
}

// The neighbours of the run-on time, the carrier search, "Set Clock", the start and the first
// minute: one line each.
void Neighbours()
{
  char label[96];
  const TimeStation both[] = {TimeStation::Dcf77, TimeStation::Msf};
  const double t0 = CalendarToUnixSeconds(2026, 5, 11, 14, 23, 0) + 37.21;
  // The carrier lost for ten minutes while the noise goes on, at 8,000 Hz: the run-on time
  // counts on by the second's length measured while the lock was firm.
  for (TimeStation st : both)
    for (double e : {0.0, 0.3, -0.3})
      for (uint32_t seed : {1u, 2u}) {
        TimeSignalOptions o = Receiver(st, 10, t0);
        o.rate = 8000;
        o.seed = seed;
        o.rateError = e / 100;
        o.carrierLostFrom = 140;
        o.carrierLostSeconds = 600;
        std::snprintf(label, sizeof label,
                      "snr=10 rate=8000 carrier_lost=600s rate_error=%+.1f%% seed=%u", e, seed);
        DecodeWatching(o, 900, label, true, false);
      }
  // A steady tone 400 Hz above the carrier at +6 and +10 dB, the signal starting at each tenth
  // of a second; no_tone_valid: the same case without the tone.
  for (TimeStation st : both)
    for (double rate : {8000.0, 48000.0})
      for (double db : {6.0, 10.0})
        for (int tenth = 0; tenth <= 9; ++tenth) {
          TimeSignalOptions o = Receiver(st, 10, std::floor(t0) + tenth / 10.0);
          o.rate = rate;
          std::snprintf(label, sizeof label, "snr=10 rate=%.0f tone=+%.0fdB@1400Hz phase=%.1f",
                        rate, db, tenth / 10.0);
          if (Skip("", st, label)) continue;
          const int without = DecodeWatching(o, 360, label, false, false, "", false);
          o.interfererHz = 1400;
          o.interfererDb = db;
          DecodeWatching(o, 360, label, false, false,
                         ", no_tone_valid=" + std::to_string(without));
        }
  // Two bit errors in one field (two 0 bits keyed 200 ms; parity and BCD hold) in the first
  // complete minute after the start, and in the fourth. The faulty frames announce 10:00 local
  // time: bits that add 5 to the units of the minute or the hour.
  for (TimeStation st : both) {
    const bool dcf = st == TimeStation::Dcf77;
    // 10:00 local is 09:00 UTC for DCF77 (CET), 10:00 UTC for MSF (GMT).
    const double tenLocal = CalendarToUnixSeconds(2026, 1, 20, dcf ? 9 : 10, 0, 0);
    const struct {
      const char* field;
      std::vector<int> bits;
    } fields[] = {{"minute", dcf ? std::vector<int>{21, 23} : std::vector<int>{49, 51}},
                  {"hour", dcf ? std::vector<int>{29, 31} : std::vector<int>{42, 44}}};
    for (const auto& f : fields)
      for (int before : {1, 4}) {
        TimeSignalOptions o = Receiver(st, kInf, tenLocal - 60 * before - 39.7);
        o.faultMinuteUtc = tenLocal - 60;
        o.flipBits = f.bits;
        std::snprintf(label, sizeof label, "snr=inf bit_errors=%d,%d(%s) in_minute=%d",
                      f.bits[0], f.bits[1], f.field, before);
        DecodeWatching(o, 600, label, false, true);
      }
  }
  // Starts 0.4 to 0.2 s before a minute mark at 8,000 Hz.
  for (TimeStation st : both)
    for (double snr : {kInf, 10.0})
      for (double at : {59.6, 59.65, 59.7, 59.75, 59.8}) {
        TimeSignalOptions o = Receiver(st, snr, std::floor(t0 / 60) * 60 + at);
        o.rate = 8000;
        std::snprintf(label, sizeof label, "snr=%s rate=8000 start_second=%g",
                      std::isfinite(snr) ? "10" : "inf", at);
        DecodeWatching(o, 300, label, false, false);
      }
  // The first minute at shallow keying, whatever the start before its mark, at 8,000 Hz and
  // 48,000 Hz.
  for (double rate : {8000.0, 48000.0})
    for (TimeStation st : both)
      for (double snr : {kInf, 10.0})
        for (int depth : {25, 30, 45}) FirstMinuteSweep(st, snr, depth, rate);
  // ... and after 15 s of silence (a file played while the decoder runs on a muted input).
  for (TimeStation st : both)
    for (double snr : {kInf, 10.0})
      for (int depth : {25, 30, 45, 100}) FirstMinuteSweep(st, snr, depth, 8000, 15);
  // A leap second: the run-on time at every block around it.
  {
    const double leap = CalendarToUnixSeconds(2026, 7, 1, 0, 0, 0);
    for (double rate : {8000.0, 11025.0})
      for (double snr : {kInf, 10.0}) {
        TimeSignalOptions o = Receiver(TimeStation::Dcf77, snr, leap - 300 + 0.47);
        o.rate = rate;
        o.leapSecondUtc = leap;
        std::snprintf(label, sizeof label, "snr=%s rate=%.0f leap_second",
                      std::isfinite(snr) ? "10" : "inf", rate);
        DecodeWatching(o, 600, label, true, false);
      }
  }
}

// The cases that show how the decoder copes with each kind of trouble, one line each.
void Sweep()
{
  const double t0 = CalendarToUnixSeconds(2026, 4, 14, 9, 12, 0) + 23.417;
  const double leap = CalendarToUnixSeconds(2026, 7, 1, 0, 0, 0);
  char label[80];
  const TimeStation both[] = {TimeStation::Dcf77, TimeStation::Msf};
  // Noise.
  for (TimeStation st : both)
    for (double snr : {20.0, 6.0, 0.0, -3.0}) {
      std::snprintf(label, sizeof label, "snr=%g", snr);
      DecodeAndReport(Receiver(st, snr, t0), 900, label, "sweep ");
    }
  // Keying depth (how far the carrier drops), clean and at 10 dB.
  for (TimeStation st : both)
    for (double snr : {kInf, 10.0})
      for (int depth : {15, 20, 25, 30, 40, 50, 70, 85, 100}) {
        TimeSignalOptions o = Receiver(st, snr, t0);
        o.keyedLevel = 1 - depth / 100.0;
        std::snprintf(label, sizeof label, "snr=%s depth=%d%%", std::isfinite(snr) ? "10" : "inf",
                      depth);
        DecodeAndReport(o, 600, label, "sweep ");
      }
  // Start phase: the first sample at a given second of the minute.
  for (TimeStation st : both)
    for (double at : {0.5, 10.0, 30.0, 50.0, 55.0, 56.0, 57.0, 58.0, 59.0, 59.6}) {
      const double start = std::floor(t0 / 60) * 60 + at;
      std::snprintf(label, sizeof label, "snr=10 start_second=%g", at);
      DecodeAndReport(Receiver(st, 10, start), 360, label, "sweep ");
    }
  // Sound-card rate error.
  for (TimeStation st : both)
    for (double e : {0.05, 0.1, 0.2, 0.3, 0.5, -0.05, -0.1, -0.2, -0.3, -0.5}) {
      TimeSignalOptions o = Receiver(st, 10, t0);
      o.rateError = e / 100;
      std::snprintf(label, sizeof label, "snr=10 rate_error=%+g%%", e);
      DecodeAndReport(o, 900, label, "sweep ");
    }
  // Leap second, at 10 dB, 3 dB and 44,100 Hz.
  for (TimeStation st : both)
    for (double snr : {kInf, 10.0, 3.0}) {
      TimeSignalOptions o = Receiver(st, snr, leap - 1500 + 0.29);
      o.leapSecondUtc = leap;
      std::snprintf(label, sizeof label, "snr=%s leap_second",
                    std::isfinite(snr) ? (snr > 5 ? "10" : "3") : "inf");
      DecodeAndReport(o, 1800, label, "sweep ");
    }
  {
    TimeSignalOptions o = Receiver(TimeStation::Dcf77, 10, leap - 1500 + 0.29);
    o.rate = 44100;
    o.leapSecondUtc = leap;
    DecodeAndReport(o, 1800, "snr=10 leap_second rate=44100", "sweep ");
  }
  // A lost pulse at second 58 and a drop on second 59 in every fourth minute.
  for (TimeStation st : both) {
    TimeSignalOptions o = Receiver(st, 10, t0);
    o.losePulseSecond = 58;
    o.extraDropAt = 59;
    // One minute only (the fault options name one minute).
    o.faultMinuteUtc = std::ceil(t0 / 60) * 60 + 120;
    DecodeAndReport(o, 900, "snr=10 lost58_drop59", "sweep ");
  }
  // Drops stretched to 300 ms, two in one parity group, every third minute.
  {
    const int groups[][2] = {{21, 22}, {29, 30}, {36, 37}};
    for (const auto& g : groups) {
      TimeSignalOptions o = Receiver(TimeStation::Dcf77, 20, t0);
      o.stretchMinutes = EveryNthMinute(t0, 1200, 3);
      o.stretchSeconds = {g[0], g[1]};
      std::snprintf(label, sizeof label, "snr=20 stretched_300ms bits=%d,%d", g[0], g[1]);
      DecodeAndReport(o, 1200, label, "sweep ");
    }
  }
  // Two bits of one parity group flipped: the minute passes every check with a wrong time.
  for (TimeStation st : both) {
    TimeSignalOptions o = Receiver(st, kInf, t0);
    o.faultMinuteUtc = std::ceil(t0 / 60) * 60 + 240;
    o.flipBits = st == TimeStation::Dcf77 ? std::vector<int>{21, 22} : std::vector<int>{50, 51};
    DecodeAndReport(o, 600, "snr=inf flipped_pair", "sweep ");
  }
  // Lost minute marks: every fifth, and two in a row.
  for (TimeStation st : both) {
    TimeSignalOptions o = Receiver(st, 10, t0);
    o.lostMarkMinutes = EveryNthMinute(t0, 1800, 5);
    DecodeAndReport(o, 1800, "snr=10 lost_marks=1/5", "sweep ");
    o.lostMarkMinutes = {std::ceil(t0 / 60) * 60 + 240, std::ceil(t0 / 60) * 60 + 300};
    DecodeAndReport(o, 900, "snr=10 lost_marks=2_in_a_row", "sweep ");
  }
  // Beat-note drift, fading, a second tone, silence before the signal.
  for (TimeStation st : both) {
    for (double drift : {1.0, 3.0}) {
      TimeSignalOptions o = Receiver(st, 10, t0);
      o.driftHzPerMinute = drift;
      std::snprintf(label, sizeof label, "snr=10 drift=%gHz/min", drift);
      DecodeAndReport(o, 1200, label, "sweep ");
    }
    for (double period : {20.0, 5.0, 2.0}) {
      TimeSignalOptions o = Receiver(st, 10, t0);
      o.fadeDepth = 0.6;
      o.fadePeriod = period;
      std::snprintf(label, sizeof label, "snr=10 fading=60%% period=%gs", period);
      DecodeAndReport(o, 600, label, "sweep ");
    }
    for (double db : {10.0, 20.0}) {
      TimeSignalOptions o = Receiver(st, 10, t0);
      o.interfererHz = 1500;
      o.interfererDb = db;
      std::snprintf(label, sizeof label, "snr=10 interferer=+%gdB", db);
      DecodeAndReport(o, 600, label, "sweep ");
    }
    TimeSignalOptions o = Receiver(st, 6, t0);
    o.silenceSeconds = 30;
    DecodeAndReport(o, 600, "snr=6 silence=30s", "sweep ");
  }
  // Station change: ten minutes of one, then the other.
  StationChange(Receiver(TimeStation::Dcf77, 10, t0), 600, Receiver(TimeStation::Msf, 10, 0), 900,
                "snr=10 after_dcf77");
  StationChange(Receiver(TimeStation::Msf, 10, t0), 600, Receiver(TimeStation::Dcf77, 10, 0), 900,
                "snr=10 after_msf");
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc > 1) g_only = argv[1];
  const double levels[] = {std::numeric_limits<double>::infinity(), 20, 10, 6, 3, 0, -3, -6};
  std::mt19937 rng(20261210);
  std::uniform_int_distribution<int> second(0, 365 * 86400);
  struct Level {
    double snr;
    double fade;
  };
  std::vector<Level> runs;
  for (double snr : levels) runs.push_back({snr, 0});
  runs.push_back({10, 0.3});
  for (TimeStation st : {TimeStation::Dcf77, TimeStation::Msf}) {
    for (const Level& run : runs) {
      const double snr = run.snr;
      TimeSignalOptions o;
      o.station = st;
      o.rate = 11025;
      o.snrDb = snr;
      o.fadeDepth = run.fade;
      o.fadePeriod = 20;
      o.seed = rng();
      // A random second of 2026, at a random point within it.
      o.startUtc = CalendarToUnixSeconds(2026, 1, 1, 0, 0, 0) + second(rng) + (rng() % 1000) / 1000.0;
      char label[48];
      if (std::isfinite(snr))
        std::snprintf(label, sizeof label, "snr=%g%s", snr, run.fade > 0 ? " fading=30%" : "");
      else
        std::snprintf(label, sizeof label, "snr=inf%s", run.fade > 0 ? " fading=30%" : "");
      DecodeAndReport(o, 3600, label);
    }
  }
  struct HardRun {
    const char* label;  // what follows the station in the line
    double snr;
    double silence;
    uint32_t seed;
    double interfererDb;  // 0: none
    double fadePeriod;    // 0: no fading
    double fadeDepth = 0.3;
    double keyedLevel = -1;  // the carrier's level in a drop (below 0: the station's own)
    double seconds = 600;
    int only = 0;  // 1: DCF77 only, 3: MSF only, 0: both
    int loseMarkEvery = 0;  // above 0: every n-th minute mark is left out
    double driftHzPerMinute = 0;
  };
  const HardRun hard[] = {
      {"snr=6 silence=15s seed=1", 6, 15, 1, 0, 0},
      {"snr=6 silence=15s seed=2", 6, 15, 2, 0, 0},
      {"snr=6 silence=15s seed=3", 6, 15, 3, 0, 0},
      {"snr=10 interferer=+10dB", 10, 0, 1, 10, 0},
      {"snr=10 fading=30% period=5s", 10, 0, 1, 0, 5},
      {"snr=10 fading=60% period=5s", 10, 0, 1, 0, 5, 0.6, -1, 600, 1},
      {"snr=10 fading=60% period=3s", 10, 0, 1, 0, 3, 0.6, -1, 600, 1},
      {"snr=10 fading=60% period=2s", 10, 0, 1, 0, 2, 0.6, -1, 600, 1},
      {"snr=10 fading=60% period=3s", 10, 0, 1, 0, 3, 0.6, -1, 600, 3},
      {"snr=0 depth=50%", 0, 0, 1, 0, 0, 0, 0.5, 3600, 0},
      {"snr=10 lost_marks=1/5", 10, 0, 1, 0, 0, 0, -1, 1800, 0, 5},
      {"snr=10 depth=30%", 10, 0, 1, 0, 0, 0, 0.7, 600, 1},
      {"snr=inf depth=25%", std::numeric_limits<double>::infinity(), 0, 1, 0, 0, 0, 0.75, 600, 1},
      {"snr=10 depth=45%", 10, 0, 1, 0, 0, 0, 0.55, 600, 3},
      {"snr=10 drift=1Hz/min", 10, 0, 1, 0, 0, 0, -1, 1800, 1, 0, 1},
  };
  for (TimeStation st : {TimeStation::Dcf77, TimeStation::Msf}) {
    for (const HardRun& run : hard) {
      if (run.only != 0 && run.only != (st == TimeStation::Dcf77 ? 1 : 3)) continue;
      TimeSignalOptions o;
      o.station = st;
      o.rate = 11025;
      o.carrierHz = 1000;
      o.snrDb = run.snr;
      o.seed = run.seed;
      o.silenceSeconds = run.silence;
      o.keyedLevel = run.keyedLevel;
      if (run.interfererDb != 0) {
        o.interfererHz = 1500;
        o.interfererDb = run.interfererDb;
      }
      if (run.fadePeriod > 0) {
        o.fadeDepth = run.fadeDepth;
        o.fadePeriod = run.fadePeriod;
      }
      std::mt19937 startRng(run.seed * 7919 + 13);
      o.startUtc = CalendarToUnixSeconds(2026, 1, 1, 0, 0, 0) + startRng() % (365 * 86400) +
                   (startRng() % 1000) / 1000.0;
      o.driftHzPerMinute = run.driftHzPerMinute;
      if (run.loseMarkEvery > 0) {
        const double firstMinute = std::floor(o.startUtc / 60) * 60;
        for (int m = run.loseMarkEvery; m * 60 < run.seconds; m += run.loseMarkEvery)
          o.lostMarkMinutes.push_back(firstMinute + m * 60);
      }
      DecodeAndReport(o, run.seconds, run.label);
    }
  }
  {
    // Leap second at the end of 30 June (announced in the hour before), a card rate error,
    // drops stretched to 300 ms, a start 3 s before a minute mark.
    const double leap = CalendarToUnixSeconds(2026, 7, 1, 0, 0, 0);
    TimeSignalOptions o = Receiver(TimeStation::Dcf77, 10, leap - 1800 + 0.61);
    o.leapSecondUtc = leap;
    DecodeAndReport(o, 3600, "snr=10 leap_second");
    o = Receiver(TimeStation::Msf, kInf, leap - 1800 + 0.61);
    o.leapSecondUtc = leap;
    DecodeAndReport(o, 3600, "snr=inf leap_second");
    const double t1 = CalendarToUnixSeconds(2026, 10, 7, 17, 41, 0) + 12.34;
    const struct {
      TimeStation st;
      double snr, error;
      const char* label;
    } rates[] = {{TimeStation::Dcf77, 10, 0.002, "snr=10 rate_error=+0.2%"},
                 {TimeStation::Dcf77, 10, -0.002, "snr=10 rate_error=-0.2%"},
                 {TimeStation::Msf, 10, 0.002, "snr=10 rate_error=+0.2%"},
                 {TimeStation::Dcf77, kInf, 0.005, "snr=inf rate_error=+0.5%"}};
    for (const auto& r : rates) {
      o = Receiver(r.st, r.snr, t1);
      o.rateError = r.error;
      DecodeAndReport(o, 900, r.label);
    }
    o = Receiver(TimeStation::Dcf77, 20, t1);
    o.stretchMinutes = EveryNthMinute(t1, 1800, 3);
    o.stretchSeconds = {21, 22};
    DecodeAndReport(o, 1800, "snr=20 stretched_300ms");
    o = Receiver(TimeStation::Dcf77, kInf, std::ceil(t1 / 60) * 60 - 3);
    DecodeAndReport(o, 600, "snr=inf start_before_mark=3s");
  }
  Sweep();
  Neighbours();
  {
    TimeSignalOptions o;
    o.snrDb = 10;
    o.startUtc = CalendarToUnixSeconds(2026, 3, 1, 12, 0, 0);
    CTimeSignalGen gen(o);
    std::vector<double> x(static_cast<size_t>(600 * o.rate));
    gen.Generate(x.data(), static_cast<int>(x.size()));
    static Dcf77DecoderState dec;
    Dcf77Dec_ResetNow(dec);
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < x.size(); i += 4096)
      Dcf77Dec_Process(dec, x.data() + i, static_cast<int>(std::min<size_t>(4096, x.size() - i)),
                       0, o.rate);
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    std::printf("decoder ns_per_sample=%.1f\n", ns / x.size());
  }
  return 0;
}
