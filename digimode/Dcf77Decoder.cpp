// The time-signal decoder's chain: each block through the carrier search and the envelope, each
// judged sample through the debounce, the second lock, the minute sync and, at a minute mark,
// the frame decode, the minute check and the run-on time; and what they give, published.
#include "digimode/Dcf77Decoder.h"

#include <algorithm>
#include <cmath>

#include "digimode/Dcf77Drops.h"
#include "digimode/Dcf77Frame.h"
#include "digimode/Dcf77Positions.h"
#include "engine/TimeUtils.h"

namespace {

// Minute marks within this many samples of the reset decide no station (the levels and the
// lock are still settling).
constexpr int64_t kStationAfterSamples = 100000;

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

void PostEvent(Dcf77DecoderState& s, char e)
{
  const int head = s.EventHead.load(std::memory_order_relaxed);
  const int next = (head + 1) % DCF77_EVENT_RING_SIZE;
  if (next == s.EventTail.load(std::memory_order_acquire)) return;  // full: dropped
  s.EventRing[head].store(e, std::memory_order_relaxed);
  s.EventHead.store(next, std::memory_order_release);
}

// The block's constants.
struct Timing {
  double rate;
  int64_t R, k20, k150, k250, k700, P;
  int64_t edgeDelay;  // samples from a carrier edge to its crossing of the envelope threshold
  int64_t timeShift;  // samples the judged sample lies behind the input
  bool msfPossible;   // the station is unknown or MSF
};

// What a change of the debounced carrier gives: an event character (0: none), and whether a
// minute mark ends the minute being decoded.
struct StepOutcome {
  char event = 0;
  bool minute = false;
};

void DecideStation(Dcf77DecoderState& s, int station)
{
  s.StationChoice.Decide(station);
  s.Station.store(station, std::memory_order_relaxed);
}

// The samples come at `factor` times the rate the positions were counted at: each position keeps
// its distance in time before SampleCounter, each duration its length in time.
// A minute mark decides a station not yet known when it began at the locked second, once the
// levels and the lock have settled after the reset.
bool MarkDecidesStation(const Dcf77DecoderState& s, int station)
{
  return station == DCF77_STATION_UNKNOWN && s.SampleCounter > kStationAfterSamples && s.Lock.MarkOnLock();
}

void RecountPositions(Dcf77DecoderState& s, double factor)
{
  const int64_t now = s.SampleCounter;
  s.Debounce.Recount(now, factor);
  s.Lock.Recount(now, factor);
  s.MinuteSync.Recount(now, factor);
  s.StationChoice.Recount(now, factor);
  s.MinuteCheck.Recount(now, factor);
  s.RunOn.Recount(now, factor);
}

// Steps before the samples: a pending reset, the input checks and the block's constants. False
// when the block is to be ignored.
bool BeginBlock(Dcf77DecoderState& s, int n, double rate, bool haveInput, Timing& k)
{
  if (s.ResetRequested.exchange(false, std::memory_order_acq_rel)) Dcf77Dec_ResetNow(s);
  if (!haveInput || n < 1 || !(rate >= 1.0) || rate > kDcf77MaxRate) return false;
  if (s.PositionRate > 0 && s.PositionRate != rate) RecountPositions(s, rate / s.PositionRate);
  s.PositionRate = rate;
  k.rate = rate;
  k.R = static_cast<int64_t>(rate);
  s.Lock.SetNominal(static_cast<double>(k.R));
  k.k20 = k.R * 20 / 1000;
  k.k150 = k.R * 150 / 1000;
  k.k250 = k.R * 250 / 1000;
  k.k700 = k.R * 700 / 1000;
  k.edgeDelay = 0;
  k.timeShift = 0;
  s.Carrier.SetFixed(s.CarrierHzSetting.load(std::memory_order_relaxed));
  k.P = static_cast<int64_t>(rate / s.Carrier.Hz());
  const int st = s.StationChoice.Station();
  k.msfPossible = st == DCF77_STATION_UNKNOWN || st == DCF77_STATION_MSF;
  return true;
}

// The display level: the block's RMS, fast attack, slow decay. A block with samples that are
// not finite leaves it as it was.
void FollowLevel(Dcf77DecoderState& s, const double* x, int n)
{
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += x[i] * x[i];
  const double rms = std::sqrt(sum / n);
  if (!std::isfinite(rms)) return;
  double amplitude = s.Amplitude.load(std::memory_order_relaxed);
  double w = rms > amplitude ? n * 0.0001 : n * 0.00002;
  if (w > 1.0) w = 1.0;
  amplitude = (1.0 - w) * amplitude + w * rms;
  s.Amplitude.store(amplitude, std::memory_order_relaxed);
}

// Decodes the minute that just ended with the decided station's layout, judges it and
// publishes the snapshot; then the next minute opens. A valid minute becomes the one the
// run-on time runs on from (published with the second that follows).
void DecodeMinute(Dcf77DecoderState& s)
{
  const int station = s.StationChoice.Station();
  BeginWrite(s);
  if (station == DCF77_STATION_UNKNOWN) {
    s.SnapValid.store(false, std::memory_order_relaxed);
  } else {
    const bool msf = station == DCF77_STATION_MSF;
    const CDcf77MinuteSync& m = s.MinuteSync;
    const Dcf77FrameTime d = msf ? Dcf77Frame_DecodeMsf(m.Bits(), m.BitsB(), m.Complete(true))
                                 : Dcf77Frame_DecodeDcf77(m.Bits(), m.Complete(false));
    Put(s.ZoneHours, d.zone);
    Put(s.Hour, d.hour);
    Put(s.Minute, d.minute);
    Put(s.Day, d.day);
    Put(s.Weekday, d.weekday);
    Put(s.Month, d.month);
    Put(s.Year, d.year);
    const double utc =
        d.ok ? CalendarToUnixSeconds(d.year, d.month, d.day, d.hour - d.zone, d.minute, 0.0) : 0.0;
    Dcf77MinuteVerdict verdict;
    if (d.ok)
      verdict = s.MinuteCheck.Judge({utc, station, m.MarkPos(), d.leapIn}, s.Lock.Length(),
                                    s.RunOn.Predict(m.MarkPos()), s.RunOn.Minute().confirmed);
    s.SnapValid.store(verdict.valid, std::memory_order_relaxed);
    if (verdict.valid) {
      s.RunOn.Accept({utc, d.zone, station, m.MarkPos(), d.leapIn, verdict.confirmed},
                     m.ClosedPulses(), s.Lock.Length());
      s.StationChoice.ValidMinute();
      s.MinuteSync.MarkEndedValidMinute();
    }
  }
  s.SnapStation.store(station, std::memory_order_relaxed);
  s.SnapMinuteSerial.store(s.SnapMinuteSerial.load(std::memory_order_relaxed) + 1,
                           std::memory_order_relaxed);
  EndWrite(s);
  s.MinuteSync.OpenMinute();
}

// A minute mark: the minute begins at the second mark this sample belongs to.
void BeginMinute(Dcf77DecoderState& s, const Timing& k)
{
  s.Lock.CatchUp(s.SampleCounter, k.k700);
  s.MinuteSync.BeginMinute(s.Lock.View(), s.StationChoice.DcfLayout(), k.R);
}

// The carrier came back after a drop of `len` samples: the drop's bit, or a mark.
StepOutcome DropEnded(Dcf77DecoderState& s, int32_t len, const Timing& k)
{
  const int station = s.StationChoice.Station();
  const bool dcfLayout = s.StationChoice.DcfLayout();
  const bool onPhase = s.Lock.OnPhase();
  const Dcf77DropClass drop = Dcf77Drops_Classify(len, k.R);
  // The second off-time of an MSF second (A bit 0, B bit 1): a short drop, but not a pulse.
  if (s.MinuteSync.TakeBDrop()) return {'0', false};
  if (drop == Dcf77DropClass::Short) {
    s.MinuteSync.ShortPulse(len, k.R, dcfLayout, onPhase);
    return {'0', false};
  }
  if (station == DCF77_STATION_DCF77 && drop == Dcf77DropClass::Mark &&
      s.StationChoice.OtherFits(s.Lock.MarkOnLock(), s.MinuteSync.DropStartPos(),
                                s.Lock.Samples(60), k.R)) {
    // DCF77 was decided, but no minute was valid since, and MSF minute marks arrive on the
    // locked second a whole number of minutes apart: it is MSF.
    DecideStation(s, DCF77_STATION_MSF);
    BeginMinute(s, k);
    return {'m', true};
  }
  if (dcfLayout || drop == Dcf77DropClass::Long) {
    s.MinuteSync.LongPulse(len, k.R, dcfLayout, onPhase);
    return {'1', false};
  }
  if (drop == Dcf77DropClass::Mark) {  // MSF minute mark: 500 ms off
    BeginMinute(s, k);
    if (MarkDecidesStation(s, station)) DecideStation(s, DCF77_STATION_MSF);
    return {'m', true};
  }
  // Longer than any mark: the signal was lost (or silent); the minute is spoiled.
  s.MinuteSync.Spoil();
  return {};
}

// The carrier was present for a second or more before the drop that just began: the missing
// 59th second of DCF77. It decides the station only when the drop after it began on the locked
// second; MSF decided without a valid minute since gives way when such marks come minutes
// apart. When the mark's own drop was lost, the mark is put where the lock says.
StepOutcome Dcf77Mark(Dcf77DecoderState& s, int station, int32_t presentFor, const Timing& k)
{
  if (MarkDecidesStation(s, station))
    DecideStation(s, DCF77_STATION_DCF77);
  else if (station == DCF77_STATION_MSF &&
           s.StationChoice.OtherFits(s.Lock.MarkOnLock(), s.MinuteSync.DropStartPos(),
                                     s.Lock.Samples(60), k.R))
    DecideStation(s, DCF77_STATION_DCF77);
  s.Lock.CatchUp(s.SampleCounter, k.k700);
  const bool msf = s.StationChoice.Station() == DCF77_STATION_MSF;
  if (!s.MinuteSync.PutLostMark(s.Lock.View(), msf, s.SampleCounter - presentFor))
    BeginMinute(s, k);
  return {'m', true};
}

// A drop began at dropPos after the carrier was present for `presentFor` samples: a second
// pulse for the lock, an MSF B bit, or (after a second without a drop) a DCF77 minute mark.
StepOutcome DropBegan(Dcf77DecoderState& s, int64_t dropPos, int32_t presentFor, const Timing& k)
{
  const int station = s.StationChoice.Station();
  const int64_t before = s.MinuteSync.DropStartPos();
  // Present from the start: from within 100 ms of the first judged sample (the low-pass's rise
  // to a threshold near the carrier's level with shallow keying, and the debounce, which noise
  // on that rise stretches to 40 ms), or after silence.
  const bool firstAfterStart = s.MinuteSync.DropBegan(
      dropPos, presentFor, s.SampleCounter, k.timeShift + 5 * k.k20, k.k700, s.Lock.Locked());
  const int64_t phase = s.Lock.Phase();
  const int64_t d = dropPos - phase;
  // In MSF a drop 150..250 ms after the locked second mark is the B bit of that second.
  // Before the phase is locked such a drop goes to the phase lock as a second pulse, so a
  // phase seeded on noise (or on a B bit) moves to the real marks; when it leaves the phase
  // where it was, it is still the B bit: it neither counts as a pulse nor spoils the minute,
  // so the DUT1 bits of the first minute do not cost it. Before the lock a drop 150..250 ms
  // after the start of the drop before it is the B bit of that drop's second wherever the phase
  // stands (an MSF second has no other drop there; noise that moves a pulse's start by more
  // than the lock's window would otherwise seed the phase on the B bit and count it as a
  // pulse): it goes neither to the lock nor to the minute's pulses.
  const bool bLike = k.msfPossible && phase != 0 && d >= k.k150 && d < k.k250;
  const bool bAfterPulse = k.msfPossible && !s.Lock.Locked() && before != 0 &&
                           dropPos - before >= k.k150 && dropPos - before < k.k250;
  if ((bLike && s.Lock.Locked()) || bAfterPulse) {
    s.MinuteSync.BDrop();
    return {};
  }
  s.Lock.Pulse(dropPos, k.R, k.P);
  s.PhaseAccuracy.store(s.Lock.Accuracy(), std::memory_order_relaxed);
  if (bLike && s.Lock.Phase() != dropPos) {
    s.MinuteSync.BDrop();
  } else if (presentFor >= k.R) {
    return Dcf77Mark(s, station, presentFor, k);
  } else if (firstAfterStart && station != DCF77_STATION_MSF) {
    // It may be a DCF77 minute mark: the minute opens there, and counts only when the lock its
    // seconds build puts the next mark 60 s after it.
    BeginMinute(s, k);
    s.MinuteSync.OpenMinute();
  } else if (s.StationChoice.DcfLayout()) {
    s.Lock.CatchUp(s.SampleCounter, k.k700);
    s.MinuteSync.MoveEarlyMark(s.Lock.View());
  }
  return {};
}

// The second number counts from the sample at which a drop beginning there would be confirmed
// (the threshold crossing plus the debounce), so a DCF77 minute mark resets it before it could
// reach 60; the second's time stays that of its first sample. A new second is published with
// the run-on offset, and with the valid minute waiting for it.
void PublishSecond(Dcf77DecoderState& s, const Timing& k, double tFirst, int i)
{
  const double secondLen = s.Lock.Length();
  const int64_t markPos = s.MinuteSync.MarkPos();
  const int64_t sec = static_cast<int64_t>(
      static_cast<double>(s.SampleCounter - 2 * k.k20 - k.edgeDelay - markPos) / secondLen);
  if (sec == s.Second.load(std::memory_order_relaxed) && !s.RunOn.Pending()) return;
  // The time of the second's first sample; after a minute mark found late (the debounce, or the
  // end of the MSF mark) that lies some samples back.
  const int64_t secondAt = markPos + std::llround(static_cast<double>(sec) * secondLen);
  const int64_t back = s.SampleCounter - secondAt;
  const double secondTime = tFirst + static_cast<double>(i - k.timeShift - back) / k.rate;
  BeginWrite(s);
  Put(s.Second, static_cast<int>(sec));
  s.SnapSecondTime.store(secondTime, std::memory_order_relaxed);
  if (s.RunOn.TakePending()) {
    const Dcf77ValidMinute& v = s.RunOn.Minute();
    s.SnapHasValidTime.store(true, std::memory_order_relaxed);
    s.SnapValidMinuteUtc.store(v.utc, std::memory_order_relaxed);
    s.SnapValidLeapIn.store(v.leapIn, std::memory_order_relaxed);
    Put(s.SnapValidZoneHours, v.zoneHours);
    Put(s.SnapValidStation, v.station);
    s.SnapValidConfirmed.store(v.confirmed, std::memory_order_relaxed);
  }
  if (s.RunOn.HasValidTime())
    s.SnapValidOffset.store(s.RunOn.Offset(secondAt), std::memory_order_relaxed);
  EndWrite(s);
  if (s.MinutesDecoded.load(std::memory_order_relaxed) > 0)
    s.TimeState.store(2, std::memory_order_relaxed);
}

// The carrier search moved the frequency after the sample before position `next`: the envelope
// follows from there; when all it has taken so far is the collection the carrier was found in
// (the first after a start), or silence before it, it takes that again at the frequency found.
void Retune(Dcf77DecoderState& s, double rate, int64_t next, double& tuned)
{
  tuned = s.Carrier.Hz();
  const int len = s.Carrier.CollectedLength();
  const int64_t from = s.Carrier.CollectedFrom();
  const bool onlyThat = s.Envelope.Start() == from || s.Envelope.SilentBefore(from);
  if (onlyThat && next - from == len && len <= s.Envelope.Delay())
    s.Envelope.Restart(tuned, rate, s.Carrier.Collected(), len, from);
  else
    s.Envelope.Retune(tuned, rate);
}

// After a block: the run-on seconds at its end (the judged samples lie timeShift behind it).
void PublishBlockEnd(Dcf77DecoderState& s, int64_t timeShift)
{
  if (!s.RunOn.HasValidTime()) return;
  BeginWrite(s);
  s.SnapValidOffsetAtEnd.store(s.RunOn.Offset(s.SampleCounter + timeShift),
                               std::memory_order_relaxed);
  EndWrite(s);
}

// One judged sample through the chain from the debounce on; i is its index in the block.
void StepSample(Dcf77DecoderState& s, bool present, const Timing& k, double tFirst, int i)
{
  bool rawDrop;
  const Dcf77Edge edge = s.Debounce.Step(present, s.SampleCounter, k.k20, k.edgeDelay, rawDrop);
  if (rawDrop && k.timeShift == 0) s.SecondMarkSeen.store(1, std::memory_order_relaxed);
  if (edge.kind != Dcf77Edge::None) {
    const StepOutcome o = edge.kind == Dcf77Edge::Back ? DropEnded(s, edge.length, k)
                                                       : DropBegan(s, edge.dropPos, edge.length, k);
    if (o.minute) {
      DecodeMinute(s);
      s.TimeState.store(2, std::memory_order_relaxed);
      s.MinutesDecoded.fetch_add(1, std::memory_order_relaxed);
    }
    if (o.event) PostEvent(s, o.event);
  }
  // The expected mark moves on 700 ms after the current one.
  if (s.Lock.Advance(s.SampleCounter, k.k700)) s.MinuteSync.NextSecond();
  PublishSecond(s, k, tFirst, i);
  ++s.SampleCounter;
}

}  // namespace

void Dcf77Dec_ResetNow(Dcf77DecoderState& s)
{
  s.Amplitude.store(0.0, std::memory_order_relaxed);
  s.SampleCounter = 0;
  s.PositionRate = 0;
  s.Carrier.Reset();
  s.Envelope.Reset();
  s.Debounce.Reset();
  s.Lock.Reset(0);
  s.MinuteSync.Reset();
  s.StationChoice.Reset();
  s.MinuteCheck.Reset();
  s.RunOn.Reset();
  s.Station.store(0, std::memory_order_relaxed);
  s.PhaseAccuracy.store(0, std::memory_order_relaxed);
  s.MinutesDecoded.store(0, std::memory_order_relaxed);
  // Emptied from the writer's side: the reader sees head = tail.
  s.EventHead.store(s.EventTail.load(std::memory_order_acquire), std::memory_order_release);
  // The decoded fields stay; their time base is gone, so they are no longer valid.
  BeginWrite(s);
  s.SnapSecondTime.store(0.0, std::memory_order_relaxed);
  s.SnapValid.store(false, std::memory_order_relaxed);
  s.SnapHasValidTime.store(false, std::memory_order_relaxed);
  s.SnapValidConfirmed.store(false, std::memory_order_relaxed);
  EndWrite(s);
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
    t.ValidOffsetAtEnd = s.SnapValidOffsetAtEnd.load(std::memory_order_relaxed);
    t.ValidLeapIn = s.SnapValidLeapIn.load(std::memory_order_relaxed);
    t.ValidZoneHours = s.SnapValidZoneHours.load(std::memory_order_relaxed);
    t.ValidStation = s.SnapValidStation.load(std::memory_order_relaxed);
    t.ValidConfirmed = s.SnapValidConfirmed.load(std::memory_order_relaxed);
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

bool Dcf77Dec_Process(Dcf77DecoderState& s, const double* x, int n, double tFirst, double rate)
{
  Timing k;
  if (!BeginBlock(s, n, rate, x != nullptr, k)) return false;
  k.edgeDelay = CDcf77Envelope::EdgeDelay(rate);
  FollowLevel(s, x, n);
  s.Carrier.SetRate(rate, s.SampleCounter);
  double tuned = s.Carrier.Hz();
  s.Envelope.BeginBlock(tuned, rate, s.SampleCounter);
  k.timeShift = s.Envelope.Delay();
  // In chunks: the envelope and the judgement of each sample first, then the chain after it.
  constexpr int kChunk = 512;
  uint8_t present[kChunk];
  for (int from = 0; from < n; from += kChunk) {
    const int m = std::min(kChunk, n - from);
    const int64_t base = s.SampleCounter;
    // The phase as it stands at the chunk's start: it moves by whole seconds, or by a few
    // samples at a drop, within one.
    const Dcf77LockView lock{s.Lock.Locked(), s.Lock.Phase(), k.R, k.k700, k.edgeDelay};
    for (int done = 0; done < m;) {
      const int take = s.Carrier.Feed(x + from + done, m - done, base + done);
      if (s.Envelope.Run(x + from + done, take, base + done, lock, present + done))
        s.SecondMarkSeen.store(1, std::memory_order_relaxed);
      done += take;
      if (s.Carrier.Hz() != tuned) Retune(s, rate, base + done, tuned);
    }
    for (int j = 0; j < m; ++j) StepSample(s, present[j] != 0, k, tFirst, from + j);
  }
  s.Envelope.EndBlock();
  PublishBlockEnd(s, k.timeShift);
  return true;
}

void Dcf77Dec_ProcessKeying(Dcf77DecoderState& s, const uint8_t* present, int n, double tFirst,
                            double rate)
{
  Timing k;
  if (!BeginBlock(s, n, rate, present != nullptr, k)) return;
  for (int i = 0; i < n; ++i) StepSample(s, present[i] != 0, k, tFirst, i);
  PublishBlockEnd(s, 0);
}
