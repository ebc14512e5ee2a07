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
  std::atomic<double> AudioTime{0.0};   // decoded UTC of that sample, counted in samples
  std::atomic<double> AudioAge{0.0};    // seconds from the valid minute's mark to it
  std::atomic<int> ZoneHours{0}, Station{0};
};
AudioAnchor g_Anchor;

// Audio thread only: the first-sample time of the decoded second seen after the previous block,
// and the seconds counted in samples from that sample to the end of the previous block.
double g_SecondSeen = -1;
double g_SinceSecond = 0;

// Counts the decoded time on to the end of the block just processed and, when the block carried
// audio (anything but digital silence, which is what the audio thread passes while no input
// arrives), moves the anchor there. A reset (no valid time) is published at once.
void FollowAudio(const double* x, int n, double tFirst, double rate)
{
  const Dcf77DecodedTime d = Dcf77Dec_ReadSnapshot(g_Dcf77Decoder);
  const double tEnd = tFirst + n / rate;
  if (d.LastSecondTime != g_SecondSeen) {
    // Stamped in this block: tFirst plus a sample count, so the difference is one too.
    g_SecondSeen = d.LastSecondTime;
    g_SinceSecond = tEnd - d.LastSecondTime;
  } else {
    g_SinceSecond += n / rate;
  }
  const bool audio = std::any_of(x, x + n, [](double v) { return v != 0.0; });
  if (!audio && d.HasValidTime) return;
  g_Anchor.Seq.store(g_Anchor.Seq.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  if (audio) {
    g_Anchor.HadAudio.store(true, std::memory_order_relaxed);
    g_Anchor.AudioClock.store(tEnd, std::memory_order_relaxed);
  }
  g_Anchor.HasValidTime.store(d.HasValidTime, std::memory_order_relaxed);
  g_Anchor.AudioTime.store(d.ValidMinuteUtc + d.ValidOffset + g_SinceSecond,
                           std::memory_order_relaxed);
  g_Anchor.AudioAge.store(d.ValidOffset + g_SinceSecond, std::memory_order_relaxed);
  g_Anchor.ZoneHours.store(d.ValidZoneHours, std::memory_order_relaxed);
  g_Anchor.Station.store(d.ValidStation, std::memory_order_relaxed);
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
  bool hadAudio, valid;
  double clock, audioTime, audioAge;
  int zone, station;
  for (;;) {
    const uint32_t s1 = g_Anchor.Seq.load(std::memory_order_acquire);
    hadAudio = g_Anchor.HadAudio.load(std::memory_order_relaxed);
    clock = g_Anchor.AudioClock.load(std::memory_order_relaxed);
    valid = g_Anchor.HasValidTime.load(std::memory_order_relaxed);
    audioTime = g_Anchor.AudioTime.load(std::memory_order_relaxed);
    audioAge = g_Anchor.AudioAge.load(std::memory_order_relaxed);
    zone = g_Anchor.ZoneHours.load(std::memory_order_relaxed);
    station = g_Anchor.Station.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint32_t s2 = g_Anchor.Seq.load(std::memory_order_relaxed);
    if (s1 == s2 && (s1 & 1u) == 0) break;
  }
  r->HadAudio = hadAudio;
  const double since = hadAudio ? std::max(0.0, now - clock) : HUGE_VAL;
  r->SinceAudio = since;
  if (!valid) return false;
  r->HasValidTime = true;
  r->AudioTime = audioTime;
  r->Time = audioTime + since;
  r->Age = audioAge + since;
  r->ZoneHours = zone;
  r->Station = station;
  return true;
}

bool Dcf77Dec_IsTimeValid() { return Dcf77Dec_ReadSnapshot(g_Dcf77Decoder).Valid; }

char Dcf77Dec_GetEventChar() { return Dcf77Dec_PopEvent(g_Dcf77Decoder); }

void Dcf77Dec_Reset(int) { Dcf77Dec_RequestReset(g_Dcf77Decoder); }
