// The global time-signal decoder and its entries for the audio thread and the windows.
#include "digimode/Dcf77Dec.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "digimode/DigimodeHooks.h"
#include "engine/PreciseClock.h"
#include "engine/SampleRates.h"
#include "engine/SoundThd.h"
#include "engine/TimeUtils.h"
#include "platform/PerfCounter.h"

Dcf77DecoderState g_Dcf77Decoder;

namespace {

// Where the last audio left the decoded time: written by the audio thread after each block,
// read by the GUI thread as one record under a sequence counter (odd while a write runs).
struct AudioAnchor {
  std::atomic<uint32_t> Seq{0};
  std::atomic<bool> HadAudio{false};
  std::atomic<double> AudioClock{0.0};  // clock time just after the last audio sample
  std::atomic<bool> HasValidTime{false};
  std::atomic<double> MinuteUtc{0.0};   // the valid minute's UTC
  std::atomic<double> AudioAge{0.0};    // seconds from its mark to that sample, in samples
  std::atomic<double> LeapIn{0.0};      // seconds from its mark to an announced leap second
  std::atomic<int> ZoneHours{0}, Station{0};
  std::atomic<bool> Confirmed{false};
};
AudioAnchor g_Anchor;

// When the block just processed carried audio (anything but digital silence, which is what the
// audio thread passes while no input arrives), moves the anchor to its end: the decoder counted
// the run-on seconds there in samples. A reset (no valid time) is published at once.
void FollowAudio(const double* x, int n, double tFirst, double rate)
{
  const Dcf77DecodedTime d = Dcf77Dec_ReadSnapshot(g_Dcf77Decoder);
  const double tEnd = tFirst + n / rate;
  const bool audio = std::any_of(x, x + n, [](double v) { return v != 0.0; });
  if (!audio && d.HasValidTime) return;
  g_Anchor.Seq.store(g_Anchor.Seq.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  if (audio) {
    g_Anchor.HadAudio.store(true, std::memory_order_relaxed);
    g_Anchor.AudioClock.store(tEnd, std::memory_order_relaxed);
  }
  g_Anchor.HasValidTime.store(d.HasValidTime, std::memory_order_relaxed);
  g_Anchor.MinuteUtc.store(d.ValidMinuteUtc, std::memory_order_relaxed);
  g_Anchor.AudioAge.store(d.ValidOffsetAtEnd, std::memory_order_relaxed);
  g_Anchor.LeapIn.store(d.ValidLeapIn, std::memory_order_relaxed);
  g_Anchor.ZoneHours.store(d.ValidZoneHours, std::memory_order_relaxed);
  g_Anchor.Station.store(d.ValidStation, std::memory_order_relaxed);
  g_Anchor.Confirmed.store(d.ValidConfirmed, std::memory_order_relaxed);
  g_Anchor.Seq.store(g_Anchor.Seq.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

}  // namespace

void Dcf77Dec_ProcessSamples(const double* samples, int n, double tFirst)
{
  // The rate of the block the audio thread hands over; the processing rate when no thread runs.
  const double blockRate = g_ProcessedBlockRate.load();
  const double rate = blockRate > 0.0 ? blockRate : g_ProcessingSampleRate.load();
  // The blocks the decoder takes (it ignores the others).
  if (Dcf77Dec_Process(g_Dcf77Decoder, samples, n, tFirst, rate))
    FollowAudio(samples, n, tFirst, rate);
}

double Dcf77Dec_SnapshotTime(const Dcf77DecodedTime& d, double now)
{
  double dt = now - d.LastSecondTime;
  if (dt < 0) dt = 0;
  return CalendarToUnixSeconds(d.Year, d.Month, d.Day, d.Hour - d.ZoneHours, d.Minute,
                               static_cast<double>(d.Second)) +
         dt;
}

bool Dcf77Dec_GetDecodedTime(double* t)
{
  if (!t) return false;
  const double now = PerfCounterToUnixTime(QueryPerformanceCounter());
  *t = Dcf77Dec_SnapshotTime(Dcf77Dec_ReadSnapshot(g_Dcf77Decoder), now);
  return true;
}

bool Dcf77Dec_GetRunOnTime(Dcf77RunOnTime* r)
{
  if (!r) return false;
  const double now = PerfCounterToUnixTime(QueryPerformanceCounter());
  bool hadAudio, valid, confirmed;
  double clock, minuteUtc, audioAge, leapIn;
  int zone, station;
  for (;;) {
    const uint32_t s1 = g_Anchor.Seq.load(std::memory_order_acquire);
    hadAudio = g_Anchor.HadAudio.load(std::memory_order_relaxed);
    clock = g_Anchor.AudioClock.load(std::memory_order_relaxed);
    valid = g_Anchor.HasValidTime.load(std::memory_order_relaxed);
    minuteUtc = g_Anchor.MinuteUtc.load(std::memory_order_relaxed);
    audioAge = g_Anchor.AudioAge.load(std::memory_order_relaxed);
    leapIn = g_Anchor.LeapIn.load(std::memory_order_relaxed);
    zone = g_Anchor.ZoneHours.load(std::memory_order_relaxed);
    station = g_Anchor.Station.load(std::memory_order_relaxed);
    confirmed = g_Anchor.Confirmed.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint32_t s2 = g_Anchor.Seq.load(std::memory_order_relaxed);
    if (s1 == s2 && (s1 & 1u) == 0) break;
  }
  r->HadAudio = hadAudio;
  const double since = hadAudio ? std::max(0.0, now - clock) : HUGE_VAL;
  r->SinceAudio = since;
  if (!valid) return false;
  r->HasValidTime = true;
  r->AudioTime = Dcf77_RunOnUtc(minuteUtc, audioAge, leapIn);
  r->Time = Dcf77_RunOnUtc(minuteUtc, audioAge + since, leapIn);
  r->Age = audioAge + since;
  r->ZoneHours = zone;
  r->Station = station;
  r->Confirmed = confirmed;
  return true;
}

bool Dcf77Dec_IsTimeValid() { return Dcf77Dec_ReadSnapshot(g_Dcf77Decoder).Valid; }

char Dcf77Dec_GetEventChar() { return Dcf77Dec_PopEvent(g_Dcf77Decoder); }

void Dcf77Dec_Reset(int) { Dcf77Dec_RequestReset(g_Dcf77Decoder); }
