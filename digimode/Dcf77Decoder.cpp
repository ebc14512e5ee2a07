// The time-signal decoder's block processing: carrier envelope, debounce, drop lengths, phase
// lock on the second marks, minute marks and the DCF77 and MSF frame decode with its checks.
#include "digimode/Dcf77Decoder.h"

#include "digimode/Dcf77Carrier.h"
#include "digimode/Dcf77Drops.h"
#include "digimode/Dcf77Envelope.h"
#include "digimode/Dcf77Frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "engine/TimeUtils.h"

namespace {

constexpr double kMaxRate = 1e6;

// Field writes between BeginWrite and EndWrite form one snapshot.
void BeginWrite(Dcf77DecoderState& s)
{
  s.Seq.store(s.Seq.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
}

void EndWrite(Dcf77DecoderState& s)
{
  s.Seq.store(s.Seq.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void Put(std::atomic<int>& f, int v) { f.store(v, std::memory_order_relaxed); }

// The minute's pulses as the frame stage wants them; the mark that closed it came on the
// locked second, 60 s (or, announced, 61 s) after the one that opened it.
bool MinuteComplete(const Dcf77DecoderState& s, bool msf)
{
  if (!s.MinuteOpen || s.ExtraPulse || !s.ClosingOnLock) return false;
  return Dcf77Frame_PulsesComplete(s.Pulses, s.Bits, msf, s.LeapMinute);
}

// Whole minutes from the mark at `from` to the running minute's mark.
int64_t MinutesSince(const Dcf77DecoderState& s, int64_t from)
{
  return std::llround(static_cast<double>(s.MinuteMarkPos - from) /
                      (60 * Dcf77Lock_Length(s.SecondFit)));
}

// A minute that passed every check, its UTC `utc`: whether it agrees with the time run on from
// the last valid minute (or, when it does not, with a held minute before it). A minute that
// agrees with neither is held until the next one confirms it; the first valid minute after a
// reset has nothing to disagree with.
bool ConfirmedByRunOn(Dcf77DecoderState& s, double utc)
{
  const bool haveValid = s.HasValidTime || s.ValidPending;
  const bool agreesValid =
      haveValid && utc == s.PendingMinuteUtc + 60.0 * MinutesSince(s, s.ValidMarkPos);
  const bool agreesHeld = s.Held && utc == s.HeldMinuteUtc + 60.0 * MinutesSince(s, s.HeldMarkPos);
  if (!haveValid || agreesValid || agreesHeld) {
    s.Held = false;
    return true;
  }
  s.Held = true;
  s.HeldMinuteUtc = utc;
  s.HeldMarkPos = s.MinuteMarkPos;
  return false;
}

// The next minute's pulses start empty.
void OpenMinute(Dcf77DecoderState& s)
{
  for (int i = 0; i < 60; ++i) {
    s.Bits[i] = 0;
    s.BitsB[i] = 0;
    s.Pulses[i] = 0;
  }
  s.ExtraPulse = false;
  s.MinuteOpen = true;
}

// Step 8: decode the minute that just ended, publish the snapshot and open the next minute.
// A valid minute is kept as the one to run on from; it is published with the second that
// follows (the tail of the same sample), so its time base is never seen without it.
void DecodeMinute(Dcf77DecoderState& s)
{
  const int station = s.Station.load(std::memory_order_relaxed);
  BeginWrite(s);
  if (station == DCF77_STATION_UNKNOWN) {
    s.SnapValid.store(false, std::memory_order_relaxed);
  } else {
    const bool msf = station == DCF77_STATION_MSF;
    const Dcf77FrameTime d = msf ? Dcf77Frame_DecodeMsf(s.Bits, s.BitsB, MinuteComplete(s, true))
                                 : Dcf77Frame_DecodeDcf77(s.Bits, MinuteComplete(s, false));
    Put(s.ZoneHours, d.zone);
    Put(s.Hour, d.hour);
    Put(s.Minute, d.minute);
    Put(s.Day, d.day);
    Put(s.Weekday, d.weekday);
    Put(s.Month, d.month);
    Put(s.Year, d.year);
    const double utc =
        d.ok ? CalendarToUnixSeconds(d.year, d.month, d.day, d.hour - d.zone, d.minute, 0.0) : 0.0;
    const bool ok = d.ok && ConfirmedByRunOn(s, utc);
    s.SnapValid.store(ok, std::memory_order_relaxed);
    if (ok) {
      s.ValidPending = true;
      s.PendingMinuteUtc = utc;
      s.PendingZoneHours = d.zone;
      s.PendingStation = station;
      s.ValidMarkPos = s.MinuteMarkPos;
      s.ValidSinceDecision = true;
      s.OtherMarkPos = s.OtherChainStart = 0;  // the decided station is being received
    }
  }
  s.SnapStation.store(station, std::memory_order_relaxed);
  s.SnapMinuteSerial.store(s.SnapMinuteSerial.load(std::memory_order_relaxed) + 1,
                           std::memory_order_relaxed);
  EndWrite(s);
  OpenMinute(s);
}

void PostEvent(Dcf77DecoderState& s, char e)
{
  const int head = s.EventHead.load(std::memory_order_relaxed);
  const int next = (head + 1) % DCF77_EVENT_RING_SIZE;
  if (next == s.EventTail.load(std::memory_order_acquire)) return;  // full: dropped
  s.EventRing[head].store(e, std::memory_order_relaxed);
  s.EventHead.store(next, std::memory_order_release);
}

// A bit of the second BitIndex: stored, and counted as that second's pulse.
void StoreBit(Dcf77DecoderState& s, int bit)
{
  if (s.BitIndex >= 0 && s.BitIndex < 60) {
    s.Bits[s.BitIndex] = bit;
    ++s.Pulses[s.BitIndex];
  } else {
    s.ExtraPulse = true;
  }
}

void SetB(Dcf77DecoderState& s)
{
  if (s.BitIndex >= 0 && s.BitIndex < 60) s.BitsB[s.BitIndex] = 1;
}

constexpr int32_t kLockedCount = 3;
// Minutes for which the other station's marks must keep fitting before a station that has
// given valid minutes gives way to it.
constexpr int64_t kGiveWayMinutes = 3;

// The phase is seeded and locked: three or more drops on the expected second mark.
bool PhaseLocked(const Dcf77DecoderState& s)
{
  return s.SecondPhase != 0 && s.OnPhaseCount >= kLockedCount;
}

// The drop that just began started on the expected second mark of a locked phase.
bool MarkOnLockedSecond(const Dcf77DecoderState& s)
{
  return s.DropOnPhase && s.OnPhaseCount >= kLockedCount;
}

void DecideStation(Dcf77DecoderState& s, int station)
{
  s.Station.store(station, std::memory_order_relaxed);
  s.ValidSinceDecision = false;
  s.OtherMarkPos = s.OtherChainStart = 0;
}

// A minute mark of the station not decided, on the locked second: true when the decided
// station is to give way. Such marks form a chain while each lies a whole number of minutes
// (one to five, within 40 ms) after the one before; a valid minute of the decided station
// breaks the chain (DecodeMinute). While the decided station has given no valid minute, the
// second mark of a chain is enough; once it has (a receiver retuned to the other station),
// the chain must have run for three minutes.
bool OtherStationFits(Dcf77DecoderState& s, int64_t R)
{
  if (!MarkOnLockedSecond(s)) return false;
  const int64_t pos = s.DropStartPos;
  const int64_t minute = Dcf77Lock_Samples(s.SecondFit, 60);
  const int64_t k40 = R * 40 / 1000;
  bool fits = false;
  if (s.OtherMarkPos > 0) {
    const int64_t gap = pos - s.OtherMarkPos;
    for (int64_t m = 1; m <= 5 && !fits; ++m) fits = std::llabs(gap - m * minute) < k40;
  }
  if (!fits) s.OtherChainStart = pos;
  s.OtherMarkPos = pos;
  if (!fits) return false;
  return !s.ValidSinceDecision || pos - s.OtherChainStart > kGiveWayMinutes * minute - k40;
}

constexpr int kSearchesAtStart = 8;  // searches that find a line, every 1.375 s, at first

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct Timing {
  double rate;
  int64_t R, k20, k150, k250, k700, P;
  int64_t edgeDelay;  // samples from a carrier edge to its crossing of the envelope threshold
  int64_t timeShift;  // samples the judged sample lies behind the input
  bool msfPossible;  // the station is unknown or MSF
  bool search;       // the carrier is searched for (not set)
};

}  // namespace

Dcf77DecoderState::Dcf77DecoderState()
    : EnvDelay(static_cast<size_t>(kDcf77EnvDelayBins) *
               static_cast<size_t>(kMaxRate * kDcf77EnvBinS + 1)),
      BinMean(kDcf77EnvBinRing), SearchBuf(kDcf77SearchMaxLen), SearchRe(kDcf77SearchMaxLen),
      SearchIm(kDcf77SearchMaxLen), SearchAvg(kDcf77SearchMaxLen / 2 + 1),
      SearchKeyed(kDcf77SearchMaxLen / 2 + 1)
{
}

void Dcf77Dec_ResetNow(Dcf77DecoderState& s)
{
  s.Station.store(0, std::memory_order_relaxed);
  s.Amplitude.store(0.0, std::memory_order_relaxed);
  s.CarrierHz = 650;
  s.MixRe = 1;
  s.MixIm = 0;
  s.Lp1Re = s.Lp1Im = s.Lp2Re = s.Lp2Im = 0;
  s.EnvHigh = s.EnvHighNow = 0;
  Dcf77Envelope_ResetDropLevels(s);
  s.EnvHz = 0;
  s.EnvRate = 0;  // the bins and the delay are set up again by the next block
  s.QuickPresent = false;
  s.SearchRate = 0;  // set up again by the next block
  s.SearchFill = 0;
  s.SearchNext = 0;
  s.SearchCount = 0;
  s.SampleCounter = s.LastDropPos = s.SecondPhase = s.MinuteMarkPos = 0;
  s.PositionRate = 0;
  s.PhaseAccuracy.store(0, std::memory_order_relaxed);
  s.RawCarrier = 0;
  s.Integrator = 0;
  s.CarrierState = s.PrevCarrierState = 0;
  s.StateDuration = 0;
  for (int i = 0; i < 60; ++i) s.Bits[i] = s.BitsB[i] = s.Pulses[i] = 0;
  s.ExtraPulse = false;
  s.MinuteOpen = false;
  s.MinuteOnLock = s.ClosingOnLock = false;
  s.MinuteOnPhase = s.LeapMinute = false;
  s.Held = false;
  s.HeldMinuteUtc = 0;
  s.HeldMarkPos = 0;
  Dcf77Lock_Reset(s.SecondFit, 0);
  s.BDrop = false;
  s.DropOnPhase = false;
  s.DropWhileLocked = false;
  s.OnPhaseCount = 0;
  s.ValidSinceDecision = false;
  s.OtherMarkPos = s.OtherChainStart = 0;
  s.DropStartPos = 0;
  s.SearchesFound = 0;
  s.BitIndex = 0;
  s.MinutesDecoded.store(0, std::memory_order_relaxed);
  // Emptied from the writer's side: the reader sees head = tail.
  s.EventHead.store(s.EventTail.load(std::memory_order_acquire), std::memory_order_release);
  // The decoded fields stay; their time base is gone, so they are no longer valid.
  BeginWrite(s);
  s.SnapSecondTime.store(0.0, std::memory_order_relaxed);
  s.SnapValid.store(false, std::memory_order_relaxed);
  s.SnapHasValidTime.store(false, std::memory_order_relaxed);
  EndWrite(s);
  s.ValidPending = s.HasValidTime = false;
  s.ValidMarkPos = 0;
}

void Dcf77Dec_RequestReset(Dcf77DecoderState& s)
{
  s.ResetRequested.store(true, std::memory_order_release);
}

Dcf77DecodedTime Dcf77Dec_ReadSnapshot(const Dcf77DecoderState& s)
{
  Dcf77DecodedTime t;
  for (;;) {
    const uint32_t s1 = s.Seq.load(std::memory_order_acquire);
    t.ZoneHours = s.ZoneHours.load(std::memory_order_relaxed);
    t.Hour = s.Hour.load(std::memory_order_relaxed);
    t.Minute = s.Minute.load(std::memory_order_relaxed);
    t.Second = s.Second.load(std::memory_order_relaxed);
    t.Day = s.Day.load(std::memory_order_relaxed);
    t.Weekday = s.Weekday.load(std::memory_order_relaxed);
    t.Month = s.Month.load(std::memory_order_relaxed);
    t.Year = s.Year.load(std::memory_order_relaxed);
    t.LastSecondTime = s.SnapSecondTime.load(std::memory_order_relaxed);
    t.Station = s.SnapStation.load(std::memory_order_relaxed);
    t.Valid = s.SnapValid.load(std::memory_order_relaxed);
    t.MinuteSerial = s.SnapMinuteSerial.load(std::memory_order_relaxed);
    t.HasValidTime = s.SnapHasValidTime.load(std::memory_order_relaxed);
    t.ValidMinuteUtc = s.SnapValidMinuteUtc.load(std::memory_order_relaxed);
    t.ValidOffset = s.SnapValidOffset.load(std::memory_order_relaxed);
    t.ValidZoneHours = s.SnapValidZoneHours.load(std::memory_order_relaxed);
    t.ValidStation = s.SnapValidStation.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint32_t s2 = s.Seq.load(std::memory_order_relaxed);
    if (s1 == s2 && (s1 & 1u) == 0) return t;
  }
}

char Dcf77Dec_PopEvent(Dcf77DecoderState& s)
{
  const int tail = s.EventTail.load(std::memory_order_relaxed);
  if (tail == s.EventHead.load(std::memory_order_acquire)) return 0;
  const char c = s.EventRing[tail].load(std::memory_order_relaxed);
  s.EventTail.store((tail + 1) % DCF77_EVENT_RING_SIZE, std::memory_order_release);
  return c;
}

namespace {

// The samples come at `factor` times the rate the positions were counted at: each position keeps
// its distance in time before SampleCounter, each duration its length in time.
void RecountPositions(Dcf77DecoderState& s, double factor)
{
  const int64_t now = s.SampleCounter;
  const auto recount = [&](int64_t& pos) {
    if (pos > 0) pos = now - std::llround(static_cast<double>(now - pos) * factor);
  };
  recount(s.LastDropPos);
  recount(s.SecondPhase);
  recount(s.MinuteMarkPos);
  recount(s.DropStartPos);
  recount(s.OtherMarkPos);
  recount(s.OtherChainStart);
  recount(s.ValidMarkPos);
  recount(s.HeldMarkPos);
  Dcf77Lock_Rescale(s.SecondFit, factor);
  s.StateDuration =
      static_cast<int32_t>(std::min<double>(INT32_MAX, std::llround(s.StateDuration * factor)));
  s.Integrator = static_cast<int32_t>(std::lround(s.Integrator * factor));
}

// Steps before the per-sample loop: a pending reset, the input checks, the carrier level (1) and
// the timing constants (2). False when the block is to be ignored.
bool BeginBlock(Dcf77DecoderState& s, int n, double rate, bool haveInput, Timing& k)
{
  if (s.ResetRequested.exchange(false, std::memory_order_acq_rel)) Dcf77Dec_ResetNow(s);
  if (!haveInput || n < 1 || !(rate >= 1.0) || rate > kMaxRate) return false;
  if (s.PositionRate > 0 && s.PositionRate != rate) RecountPositions(s, rate / s.PositionRate);
  s.PositionRate = rate;
  k.rate = rate;
  k.R = static_cast<int64_t>(rate);
  s.SecondFit.Nominal = static_cast<double>(k.R);
  k.k20 = k.R * 20 / 1000;
  k.k150 = k.R * 150 / 1000;
  k.k250 = k.R * 250 / 1000;
  k.k700 = k.R * 700 / 1000;
  k.edgeDelay = 0;
  k.timeShift = 0;
  const double setting = s.CarrierHzSetting.load(std::memory_order_relaxed);
  k.search = !(setting > 0 && setting < kMaxRate);  // a value out of range searches
  if (!k.search) s.CarrierHz = setting;
  if (!(s.CarrierHz >= 100)) s.CarrierHz = 100;
  k.P = static_cast<int64_t>(rate / s.CarrierHz);
  const int st = s.Station.load(std::memory_order_relaxed);
  k.msfPossible = st == DCF77_STATION_UNKNOWN || st == DCF77_STATION_MSF;
  return true;
}

// Whole seconds of the lock from position `from` to the current second mark, rounded.
int64_t LockedSecondsSince(const Dcf77DecoderState& s, int64_t from)
{
  return static_cast<int64_t>(
      std::floor(static_cast<double>(s.SecondPhase - from) / Dcf77Lock_Length(s.SecondFit) + 0.5));
}

// The expected second mark moves on only 700 ms after it: the mark this sample belongs to is the
// one at most 700 ms before it.
void CatchUpSecondMark(Dcf77DecoderState& s, const Timing& k)
{
  while (s.SampleCounter - s.SecondPhase > k.k700) s.SecondPhase += Dcf77Lock_Step(s.SecondFit);
}

// 7. At a minute mark the bits count from 0 again, and the minute begins at the second mark
// that lies at most 700 ms before this sample (the expected mark moves on only 700 ms after it).
// The minute that ends here counts only when it began on the locked second and this mark lies
// on it too, 60 s later (61 s when a DCF77 minute announced its leap second in bit 19). A
// minute that began before the lock was firm, its mark on the expected second, counts when the
// lock its own seconds built puts that mark within 40 ms of where it was seen.
void BeginMinute(Dcf77DecoderState& s, const Timing& k)
{
  CatchUpSecondMark(s, k);
  const bool onLock = MarkOnLockedSecond(s);
  const int64_t seconds = LockedSecondsSince(s, s.MinuteMarkPos);
  const int station = s.Station.load(std::memory_order_relaxed);
  const bool dcfLayout = station == DCF77_STATION_DCF77 || station == DCF77_STATION_HBG;
  const bool leap = seconds == 61 && dcfLayout && s.Bits[19] == 1;
  const int64_t grid = s.SecondPhase - s.MinuteMarkPos - Dcf77Lock_Samples(s.SecondFit, seconds);
  const bool opened =
      s.MinuteOnLock || (s.MinuteOnPhase && std::llabs(grid) < k.R * 40 / 1000);
  s.ClosingOnLock = opened && onLock && (seconds == 60 || leap);
  s.LeapMinute = leap;
  s.MinuteOnLock = onLock;
  s.MinuteOnPhase = s.DropOnPhase && s.SecondPhase != 0;
  s.BitIndex = 0;
  s.MinuteMarkPos = s.SecondPhase;
}

// The carrier was present from before the second where the lock puts the running minute's
// mark (60 s after the one that began it on the locked second) to a drop on the locked second
// 1 to 59 s after it: the mark's drop was lost. The minute ends, and the next begins, where the
// lock says; that drop is the pulse of its own second. False (nothing done) otherwise.
// With DCF77 a lost mark leaves the carrier present through seconds 59 and 0, from before
// second 59 (the end of the pulse of 58); a carrier that came back after that (the pulse of
// second 59 in a minute with a leap second, or any drop at 59) ends at a real mark, found
// where it is.
bool PutLostMark(Dcf77DecoderState& s, const Timing& k)
{
  if (!s.MinuteOnLock || !MarkOnLockedSecond(s)) return false;
  CatchUpSecondMark(s, k);
  const int64_t markAt = s.MinuteMarkPos + Dcf77Lock_Samples(s.SecondFit, 60);
  const int64_t late = LockedSecondsSince(s, markAt);
  const int station = s.Station.load(std::memory_order_relaxed);
  const int64_t presentFrom = s.SampleCounter - s.StateDuration;
  const int64_t before = station == DCF77_STATION_MSF
                             ? markAt
                             : markAt - Dcf77Lock_Samples(s.SecondFit, 0.95);
  if (late < 1 || late > 59 || presentFrom >= before) return false;
  s.ClosingOnLock = true;
  s.LeapMinute = false;
  s.BitIndex = static_cast<int32_t>(late);
  s.MinuteMarkPos = s.SecondPhase - Dcf77Lock_Samples(s.SecondFit, static_cast<double>(late));
  return true;
}

// Steps 5 to 9 for one sample whose carrier presence is known; i is its index in the block.
void StepSample(Dcf77DecoderState& s, bool present, const Timing& k, double tFirst, int i)
{
  const int64_t R = k.R, k20 = k.k20, k150 = k.k150, k250 = k.k250, k700 = k.k700, P = k.P;
  // 5. Debounce.
  if (present) {
    if (++s.Integrator > k20) {
      s.Integrator = static_cast<int32_t>(k20);
      s.CarrierState = 1;
    }
    s.RawCarrier = 1;
  } else {
    if (--s.Integrator < -k20) {
      s.Integrator = static_cast<int32_t>(-k20);
      s.CarrierState = 0;
    }
    // The drop begins where the raw carrier first fell after it had been firmly present: noise
    // that lifts it for a moment within the drop does not move the start later.
    if (s.RawCarrier == 1 && s.Integrator >= k20 - 1) {
      s.LastDropPos = std::max<int64_t>(1, s.SampleCounter - k.edgeDelay);
      if (k.timeShift == 0) s.SecondMarkSeen.store(1, std::memory_order_relaxed);
    }
    s.RawCarrier = 0;
  }
  // 6. State changes.
  if (s.CarrierState == s.PrevCarrierState) {
    if (s.StateDuration < INT32_MAX) ++s.StateDuration;
  } else {
    s.PrevCarrierState = s.CarrierState;
    char e = 0;
    bool minute = false;
    const int station = s.Station.load(std::memory_order_relaxed);
    const bool dcfLayout = station == DCF77_STATION_DCF77 || station == DCF77_STATION_HBG;
    if (s.CarrierState == 1) {
      // The carrier came back: StateDuration is the length of the drop.
      const Dcf77DropClass drop = Dcf77Drops_Classify(s.StateDuration, R);
      if (s.BDrop) {
        // The second off-time of an MSF second (A bit 0, B bit 1): a short drop, but not a
        // second pulse.
        s.BDrop = false;
        e = '0';
      } else if (drop == Dcf77DropClass::Short) {
        e = '0';
        // A short drop off the locked second is noise between the pulses: no pulse, and the
        // minute stays whole (a pulse it hid is missing from its own second).
        if (s.DropOnPhase || !s.DropWhileLocked) {
          StoreBit(s, 0);
          if (!s.DropOnPhase || !Dcf77Drops_ClearLength(s.StateDuration, R, dcfLayout))
            s.ExtraPulse = true;
        }
      } else if (station == DCF77_STATION_DCF77 && drop == Dcf77DropClass::Mark &&
                 OtherStationFits(s, R)) {
        // DCF77 was decided, but no minute was valid since, and MSF minute marks arrive on
        // the locked second a whole number of minutes apart: it is MSF.
        DecideStation(s, DCF77_STATION_MSF);
        e = 'm';
        minute = true;
        BeginMinute(s, k);
      } else if (dcfLayout || drop == Dcf77DropClass::Long) {
        e = '1';
        StoreBit(s, 1);
        if (!s.DropOnPhase || !Dcf77Drops_ClearLength(s.StateDuration, R, dcfLayout))
          s.ExtraPulse = true;
        if (!dcfLayout && s.StateDuration >= k250) SetB(s);  // MSF A and B both 1: 300 ms
      } else if (drop == Dcf77DropClass::Mark) {
        e = 'm';  // MSF minute mark: 500 ms off
        minute = true;
        BeginMinute(s, k);
        // Only a mark that began at the locked second decides the station.
        if (station == DCF77_STATION_UNKNOWN && s.SampleCounter > 100000 && MarkOnLockedSecond(s))
          DecideStation(s, DCF77_STATION_MSF);
      } else {
        // Longer than any mark: the signal was lost (or silent); the minute is spoiled.
        s.ExtraPulse = true;
      }
    } else {
      // The carrier dropped: StateDuration is the time it was present.
      // The first drop, the carrier present from the first sample judged: the second before
      // it may have been without a drop, cut short by the start.
      const bool firstAfterStart =
          s.DropStartPos == 0 && s.SampleCounter - s.StateDuration <= k.timeShift + 3 * k.k20;
      s.DropStartPos = s.LastDropPos;
      s.DropWhileLocked = PhaseLocked(s);
      const int64_t d = s.LastDropPos - s.SecondPhase;
      // In MSF a drop 150..250 ms after the locked second mark is the B bit of that second.
      // Before the phase is locked such a drop goes to the phase lock as a second pulse, so a
      // phase seeded on noise (or on a B bit) moves to the real marks; when it leaves the phase
      // where it was, it is still the B bit: it neither counts as a pulse nor spoils the
      // minute, so the DUT1 bits of the first minute do not cost it.
      const bool bLike = k.msfPossible && s.SecondPhase != 0 && d >= k150 && d < k250;
      if (bLike && PhaseLocked(s)) {
        s.BDrop = true;
        SetB(s);
      } else {
        int acc = s.PhaseAccuracy.load(std::memory_order_relaxed);
        Dcf77PhaseLock lock{s.SecondPhase, s.OnPhaseCount, acc, s.DropOnPhase};
        Dcf77Lock_Pulse(s.SecondFit, lock, s.LastDropPos, R, P);
        s.PhaseAccuracy.store(acc, std::memory_order_relaxed);
        if (bLike && s.SecondPhase != s.LastDropPos) {
          s.BDrop = true;
          SetB(s);
        } else if (s.StateDuration >= R) {
          // A second without a drop: the missing 59th second of DCF77. It decides the
          // station only when the drop after it began on the locked second; MSF decided
          // without a valid minute since gives way when such marks come minutes apart.
          if (station == DCF77_STATION_UNKNOWN && s.SampleCounter > 100000 &&
              MarkOnLockedSecond(s))
            DecideStation(s, DCF77_STATION_DCF77);
          else if (station == DCF77_STATION_MSF && OtherStationFits(s, R))
            DecideStation(s, DCF77_STATION_DCF77);
          e = 'm';
          minute = true;
          if (!PutLostMark(s, k)) BeginMinute(s, k);
        } else if (firstAfterStart && station != DCF77_STATION_MSF) {
          // It may be a DCF77 minute mark: the minute opens there, and counts only when the
          // lock its seconds build puts the next mark 60 s after it.
          BeginMinute(s, k);
          OpenMinute(s);
        }
      }
    }
    s.StateDuration = 0;
    if (minute) {
      DecodeMinute(s);
      s.TimeState.store(2, std::memory_order_relaxed);
      s.MinutesDecoded.fetch_add(1, std::memory_order_relaxed);
    }
    if (e) PostEvent(s, e);
  }
  // 9. Per-sample tail: the expected mark moves on 700 ms after the current one.
  if (s.SampleCounter - s.SecondPhase > k700) {
    s.SecondPhase += Dcf77Lock_Step(s.SecondFit);
    ++s.BitIndex;
  }
  // The second number counts from the sample at which a drop beginning there would be
  // confirmed (the threshold crossing plus the debounce), so a DCF77 minute mark resets it
  // before it could reach 60; the second's time stays that of its first sample.
  const double secondLen = Dcf77Lock_Length(s.SecondFit);
  const int64_t sec = static_cast<int64_t>(
      static_cast<double>(s.SampleCounter - 2 * k20 - k.edgeDelay - s.MinuteMarkPos) / secondLen);
  if (sec != s.Second.load(std::memory_order_relaxed) || s.ValidPending) {
    // The time of the second's first sample; after a minute mark found late (the debounce,
    // or the end of the MSF mark) that lies some samples back.
    const int64_t secondAt = s.MinuteMarkPos + std::llround(static_cast<double>(sec) * secondLen);
    const int64_t back = s.SampleCounter - secondAt;
    const double secondTime = tFirst + static_cast<double>(i - k.timeShift - back) / k.rate;
    BeginWrite(s);
    Put(s.Second, static_cast<int>(sec));
    s.SnapSecondTime.store(secondTime, std::memory_order_relaxed);
    if (s.ValidPending) {
      s.ValidPending = false;
      s.HasValidTime = true;
      s.SnapHasValidTime.store(true, std::memory_order_relaxed);
      s.SnapValidMinuteUtc.store(s.PendingMinuteUtc, std::memory_order_relaxed);
      Put(s.SnapValidZoneHours, s.PendingZoneHours);
      Put(s.SnapValidStation, s.PendingStation);
    }
    if (s.HasValidTime)
      s.SnapValidOffset.store(
          static_cast<double>(secondAt - s.ValidMarkPos) /
              (s.SecondFit.Length > 0 ? s.SecondFit.Length : k.rate),
          std::memory_order_relaxed);
    EndWrite(s);
    if (s.MinutesDecoded.load(std::memory_order_relaxed) > 0)
      s.TimeState.store(2, std::memory_order_relaxed);
  }
  ++s.SampleCounter;
}

double FlushTiny(double v) { return std::fabs(v) < 1e-200 ? 0.0 : v; }

}  // namespace

bool Dcf77Dec_Process(Dcf77DecoderState& s, const double* x, int n, double tFirst, double rate)
{
  Timing k;
  if (!BeginBlock(s, n, rate, x != nullptr, k)) return false;
  // The two low-pass stages reach half of a step 1.68 time constants after it; the threshold
  // lies about half-way between the levels (a little above, as the low level creeps up between
  // drops), so a carrier edge crosses it some 1.6 time constants late. Taken a little short:
  // the decoded time may lag by a fraction of a millisecond but does not run ahead.
  k.edgeDelay = static_cast<int64_t>(1.55 * rate / (2 * M_PI * kDcf77EnvLowPassHz));

  // 1. Carrier level for the display: fast attack, slow decay. A block with samples that are
  // not finite leaves the level as it was.
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += x[i] * x[i];
  const double rms = std::sqrt(sum / n);
  if (std::isfinite(rms)) {
    double amplitude = s.Amplitude.load(std::memory_order_relaxed);
    double w = rms > amplitude ? n * 0.0001 : n * 0.00002;
    if (w > 1.0) w = 1.0;
    amplitude = (1.0 - w) * amplitude + w * rms;
    s.Amplitude.store(amplitude, std::memory_order_relaxed);
  }

  // Tone search set-up for this rate.
  const bool search = k.search;
  if (rate != s.SearchRate) {
    s.SearchRate = rate;
    s.SearchLen = Dcf77Carrier_SearchLength(rate);
    s.SearchFill = 0;
    s.SearchCount = 0;
    s.SearchesFound = 0;
    s.SearchNext = s.SampleCounter;
  }
  // The carrier jumped to another line: the levels of the old one mean nothing for it. A beat
  // note that drifts moves in small steps, which keep them (the narrow band loses a tenth of
  // the carrier's level only 10 Hz off).
  if (std::fabs(s.CarrierHz - s.EnvHz) > kDcf77EnvRetuneHz) {
    std::fill(s.BinMean.begin(), s.BinMean.end(), 0.0);
    s.BinKnownFrom = s.BinCount + (s.BinFill > 0 ? 1 : 0);
    s.EnvHigh = s.EnvHighNow = 0;
  }
  s.EnvHz = s.CarrierHz;
  // Mixer step e^(-j w) for CarrierHz; the phasor is renormalised once per block.
  const double w = 2 * M_PI * s.CarrierHz / rate;
  const double stepRe = std::cos(w), stepIm = -std::sin(w);
  const double norm = std::hypot(s.MixRe, s.MixIm);
  if (norm > 0.5 && norm < 2) {
    s.MixRe /= norm;
    s.MixIm /= norm;
  } else {
    s.MixRe = 1;
    s.MixIm = 0;
  }
  const double aLp = 1 - std::exp(-2 * M_PI * kDcf77EnvLowPassHz / rate);
  const double aLowAverage = 1 - std::exp(-1 / (kDcf77EnvLowAverageS * rate));
  // Bins and the delay for this rate.
  if (rate != s.EnvRate) {
    const int oldLen = s.DelayLen;
    const double factor = s.EnvRate > 0 ? rate / s.EnvRate : 1.0;
    s.BinLen = std::max(1, static_cast<int>(std::lround(rate * kDcf77EnvBinS)));
    s.DelayLen = kDcf77EnvDelayBins * s.BinLen;
    if (s.EnvRate > 0 && oldLen > 0 &&
        static_cast<size_t>(oldLen) + static_cast<size_t>(s.DelayLen) <= s.EnvDelay.size()) {
      // The rate changed while running: the bins stay (means over 10 ms whatever the rate),
      // the delayed envelope is counted anew at the new rate (oldest first, through the free
      // space behind it), and the bins' origin keeps its distance in time, as the state
      // machine's positions do. Starting them afresh would judge the next 0.85 s as silence
      // and spoil the running minute.
      float* d = s.EnvDelay.data();
      std::rotate(d, d + s.DelayPos, d + oldLen);
      float* scratch = d + oldLen;
      const int64_t newLen = s.DelayLen;
      for (int64_t i = 0; i < newLen; ++i)
        scratch[i] = d[std::min<int64_t>(oldLen - 1, (2 * i + 1) * oldLen / (2 * newLen))];
      std::copy(scratch, scratch + s.DelayLen, d);
      s.DelayPos = 0;
      const int fill = std::min(s.BinLen - 1, static_cast<int>(std::lround(s.BinFill * factor)));
      s.BinSum = s.BinFill > 0 ? s.BinSum * fill / s.BinFill : 0.0;
      s.BinFill = fill;
      s.EnvStart = s.SampleCounter -
                   std::llround(static_cast<double>(s.SampleCounter - s.EnvStart) * factor);
      s.EnvRate = rate;
    } else {
      s.EnvRate = rate;
      std::fill(s.EnvDelay.begin(), s.EnvDelay.begin() + s.DelayLen, 0.0f);
      std::fill(s.BinMean.begin(), s.BinMean.end(), 0.0);
      s.DelayPos = 0;
      s.BinSum = 0;
      s.BinFill = 0;
      s.BinCount = 0;
      s.BinKnownFrom = 0;
      Dcf77Envelope_ResetDropLevels(s);
      s.EnvHigh = s.EnvHighNow = 0;
      s.EnvStart = s.SampleCounter;
    }
  }
  k.timeShift = s.DelayLen;

  // In chunks: the envelope of each sample and the judgement of the sample kDcf77EnvDelayBins
  // bins before it first (the filter state in registers), then the state machine over them.
  constexpr int kChunk = 512;
  uint8_t present[kChunk];
  double mixRe = s.MixRe, mixIm = s.MixIm;
  double lp1Re = s.Lp1Re, lp1Im = s.Lp1Im, lp2Re = s.Lp2Re, lp2Im = s.Lp2Im;
  double high = s.EnvHigh, low = s.EnvLow;
  double lowCut = Dcf77Envelope_DropSampleCut(s.DropLevel);
  const int binLen = s.BinLen, delayLen = s.DelayLen;
  for (int from = 0; from < n; from += kChunk) {
    const int m = std::min(kChunk, n - from);
    const int64_t base = s.SampleCounter;
    // The phase as it stands at the chunk's start: it moves by whole seconds, or by a few
    // samples at a drop, within one.
    const bool locked = PhaseLocked(s);
    for (int j = 0; j < m; ++j) {
      // 4. Raw carrier: the envelope in the narrow band around the carrier against the middle
      // of the carrier's level around it and the drop level. Samples that are not finite count
      // as silence.
      double v = x[from + j];
      if (!(std::fabs(v) < 1e9)) v = 0;
      if (search && base + j >= s.SearchNext) {
        s.SearchBuf[s.SearchFill++] = v;
        if (s.SearchFill >= s.SearchLen) {
          Dcf77Carrier_Search(s, rate);
          s.SearchFill = 0;
          // Every 1.375 s until a line was found a few times, then every 4.375 s: enough to
          // follow a drifting receiver at a quarter of the cost. The odd fraction moves the
          // collection through the second, so a keyed carrier's drops fall into some of them.
          const int64_t every =
              (s.SearchesFound < kSearchesAtStart ? k.R : 4 * k.R) + k.R * 3 / 8;
          s.SearchNext = base + j + std::max<int64_t>(1, every - s.SearchLen);
        }
      }
      lp1Re += aLp * (v * mixRe - lp1Re);
      lp1Im += aLp * (v * mixIm - lp1Im);
      lp2Re += aLp * (lp1Re - lp2Re);
      lp2Im += aLp * (lp1Im - lp2Im);
      const double t = mixRe * stepRe - mixIm * stepIm;
      mixIm = mixRe * stepIm + mixIm * stepRe;
      mixRe = t;
      const double env = 2 * std::sqrt(lp2Re * lp2Re + lp2Im * lp2Im);  // the tone's amplitude
      s.BinSum += env;
      if (++s.BinFill == binLen) {
        s.BinMean[s.BinCount % kDcf77EnvBinRing] = s.BinSum / binLen;
        ++s.BinCount;
        s.BinSum = 0;
        s.BinFill = 0;
        // The level before the newest sample, for the second-mark flash.
        s.EnvHighNow = Dcf77Envelope_LevelBefore(s, s.BinCount - 1, low);
      }
      // The delayed sample; its bin's level once it enters a new bin.
      const int64_t pos = base + j - s.EnvStart - delayLen;
      const double delayed = s.EnvDelay[s.DelayPos];
      s.EnvDelay[s.DelayPos] = static_cast<float>(env);
      if (++s.DelayPos == delayLen) s.DelayPos = 0;
      if (pos >= 0 && pos % binLen == 0) {
        const int64_t b = pos / binLen;
        if (locked) {
          // The mark of the judged sample's second (its position as the state machine will
          // count it), and its bin.
          const int64_t n = base + j;
          int64_t ph = (n - k.edgeDelay - s.SecondPhase) % k.R;
          if (ph < 0) ph += k.R;
          const int64_t markBin = FloorDiv(n - ph - delayLen - s.EnvStart, binLen);
          // Late in the second (after its own window) the window before the next mark, which
          // holds the sample, stands for the level before it.
          const int64_t beforeBin =
              ph >= k.k700 ? FloorDiv(n - ph + k.R - delayLen - s.EnvStart, binLen) : markBin;
          high = Dcf77Envelope_LevelLocked(s, markBin, beforeBin, low);
        } else {
          high = Dcf77Envelope_LevelAround(s, b, low);
        }
        // Each second's weakest 80 ms, whatever the threshold.
        if (Dcf77Envelope_MeasureDrop(s, b, high))
          lowCut = Dcf77Envelope_DropSampleCut(s.DropLevel);
      }
      const double thr = high * 0.5 * (1 + low);
      const bool on = pos >= 0 && delayed > thr;
      // The drop ratio from the samples well below the carrier (not the edges): in the lower
      // quarter between the drop level measured and the carrier's, so a threshold that misses
      // shallow drops does not keep itself.
      if (high > 0 && delayed < high * lowCut)
        low += aLowAverage * (delayed / high - low);
      present[j] = on ? 1 : 0;
      // The flash follows the input at once, against the level before it.
      const bool onNow = env > s.EnvHighNow * 0.5 * (1 + low);
      if (s.QuickPresent && !onNow) s.SecondMarkSeen.store(1, std::memory_order_relaxed);
      s.QuickPresent = onNow;
    }
    for (int j = 0; j < m; ++j) StepSample(s, present[j] != 0, k, tFirst, from + j);
  }
  s.MixRe = mixRe;
  s.MixIm = mixIm;
  s.Lp1Re = lp1Re;
  s.Lp1Im = lp1Im;
  s.Lp2Re = lp2Re;
  s.Lp2Im = lp2Im;
  s.EnvHigh = high;
  s.EnvLow = low;
  s.Lp1Re = FlushTiny(s.Lp1Re);
  s.Lp1Im = FlushTiny(s.Lp1Im);
  s.Lp2Re = FlushTiny(s.Lp2Re);
  s.Lp2Im = FlushTiny(s.Lp2Im);
  s.EnvHigh = FlushTiny(s.EnvHigh);
  return true;
}

void Dcf77Dec_ProcessKeying(Dcf77DecoderState& s, const uint8_t* present, int n, double tFirst,
                            double rate)
{
  Timing k;
  if (!BeginBlock(s, n, rate, present != nullptr, k)) return;
  for (int i = 0; i < n; ++i) StepSample(s, present[i] != 0, k, tFirst, i);
}
