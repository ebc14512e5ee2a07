// The minute sync of the time decoder: minute marks on the locked second, lost marks, and the
// pulses of the running minute, driven with the second lock's values as the chain hands them.
#include <gtest/gtest.h>

#include "digimode/Dcf77MinuteSync.h"

namespace {

constexpr int64_t kR = 1000;  // samples a second: 100 ms = 100 samples
constexpr int64_t kFirstMark = 10000;

// The lock's view with its mark at `phase`: locked, the latest pulse on it (or not).
Dcf77SecondView View(int64_t phase, bool onLock = true)
{
  return {phase, static_cast<double>(kR), true, onLock, onLock};
}

// A DCF77 minute opened at kFirstMark on the locked second, its pulses at seconds
// 0..lastPulse (bit 19 set when leap), each second moving on.
CDcf77MinuteSync OpenDcfMinute(int lastPulse, bool leap = false)
{
  CDcf77MinuteSync m;
  m.Reset();
  m.BeginMinute(View(kFirstMark), true, kR);
  m.OpenMinute();
  for (int sec = 0; sec <= 60; ++sec) {
    if (sec <= lastPulse) {
      if (sec == 19 && leap)
        m.LongPulse(200, kR, true, true);
      else
        m.ShortPulse(100, kR, true, true);
    }
    m.NextSecond();
  }
  return m;
}

// The minute counts when its closing mark lies on the locked second 60 s after the opening one,
// or 61 s with a leap second announced in bit 19 (second 59 then carries a 0 bit).
TEST(Dcf77MinuteSync, AMinuteIsCompleteWhenItsMarksLieOnTheLockAMinuteApart)
{
  const struct {
    const char* name;
    int lastPulse;
    bool leap;
    int64_t closingAfter;  // seconds
    bool closingOnLock;
    bool complete;
  } cases[] = {
      {"60s", 58, false, 60, true, true},
      {"59s", 58, false, 59, true, false},
      {"closing_off_lock", 58, false, 60, false, false},
      {"pulse_lost", 57, false, 60, true, false},
      {"leap_61s", 59, true, 61, true, true},
      {"61s_unannounced", 59, false, 61, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDcf77MinuteSync m = OpenDcfMinute(c.lastPulse, c.leap);
    m.BeginMinute(View(kFirstMark + c.closingAfter * kR, c.closingOnLock), true, kR);
    EXPECT_EQ(m.Complete(false), c.complete);
    EXPECT_EQ(m.MarkPos(), kFirstMark + c.closingAfter * kR);
    EXPECT_EQ(m.BitIndex(), 0);
  }
}

// A lost mark: the carrier present from before second 59 to a drop on the locked second after
// the mark; the mark is put where the lock says, and that drop is the pulse of its own second.
// A carrier that came back after second 59 began (a drop at 59) ends at a real mark.
TEST(Dcf77MinuteSync, ALostMarkIsPutWhereTheLockSays)
{
  const struct {
    int64_t presentFrom;  // samples after the opening mark
    int64_t dropAt;       // seconds after the opening mark, on the locked second
    bool put;
  } cases[] = {{58100, 61, true}, {58100, 63, true}, {59100, 60, false}, {59100, 61, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.presentFrom);
    SCOPED_TRACE(c.dropAt);
    CDcf77MinuteSync m = OpenDcfMinute(58);
    const bool put =
        m.PutLostMark(View(kFirstMark + c.dropAt * kR), false, kFirstMark + c.presentFrom);
    EXPECT_EQ(put, c.put);
    if (!put) continue;
    EXPECT_EQ(m.MarkPos(), kFirstMark + 60 * kR);
    EXPECT_EQ(m.BitIndex(), c.dropAt - 60);
    EXPECT_TRUE(m.Complete(false));
  }
}

// A DCF77 mark 59 s after a mark that ended a valid minute (a pulse lost at 58 and a drop at
// 59) is a second early: the pulse on the locked second a second after it is the mark, and the
// minute it opens closes 60 s later. Without a valid minute before, or when the pulse a second
// later is off the lock, the early mark stays where it came.
TEST(Dcf77MinuteSync, AMarkASecondEarlyMovesToThePulseASecondLater)
{
  const struct {
    const char* name;
    bool validBefore;
    bool pulseOnLock;
    int64_t markPos;  // where the minute after the early mark begins
  } cases[] = {{"moved", true, true, kFirstMark + 60 * kR},
               {"no_valid_minute_before", false, true, kFirstMark + 59 * kR},
               {"pulse_off_lock", true, false, kFirstMark + 59 * kR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDcf77MinuteSync m = OpenDcfMinute(57);  // the pulse at 58 lost
    if (c.validBefore) m.MarkEndedValidMinute();
    m.BeginMinute(View(kFirstMark + 59 * kR), true, kR);  // the drop at 59 ends the carrier
    EXPECT_FALSE(m.Complete(false));
    m.OpenMinute();
    m.ShortPulse(140, kR, true, true);  // the drop at 59 itself (at the early mark)
    m.NextSecond();
    const bool moved = m.MoveEarlyMark(View(kFirstMark + 60 * kR, c.pulseOnLock));
    EXPECT_EQ(moved, c.markPos == kFirstMark + 60 * kR);
    EXPECT_EQ(m.MarkPos(), c.markPos);
    for (int sec = m.BitIndex(); sec <= 60; ++sec) {
      if (sec <= 58) m.ShortPulse(100, kR, true, true);
      m.NextSecond();
    }
    m.BeginMinute(View(kFirstMark + 120 * kR), true, kR);
    EXPECT_EQ(m.Complete(false), moved);
  }
}

// Pulses that cannot be trusted spoil the minute: a drop off the expected mark, a length the
// station never keys (DCF77 300 ms), a pulse beyond second 59. A short drop off the mark while
// the phase was locked is noise and leaves the minute whole.
TEST(Dcf77MinuteSync, DoubtfulPulsesSpoilTheMinuteAndNoiseOffTheLockDoesNot)
{
  const struct {
    const char* name;
    bool locked;
    bool onPhase;
    int32_t len;
    int at;  // the second it comes in
    bool complete;
  } cases[] = {{"noise_off_lock", true, false, 60, 30, true},
               {"short_off_phase_unlocked", false, false, 100, 30, false},
               {"dcf_300ms", true, true, 300, 30, false},
               {"beyond_second_59", true, true, 100, 60, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDcf77MinuteSync m;
    m.Reset();
    m.BeginMinute(View(kFirstMark), true, kR);
    m.OpenMinute();
    for (int sec = 0; sec <= 60; ++sec) {
      if (sec <= 58) m.ShortPulse(100, kR, true, true);
      if (sec == c.at) {
        m.DropBegan(kFirstMark + c.at * kR + 500, 400, kFirstMark + c.at * kR + 540, 0, kR * 7 / 10,
                    c.locked);
        if (c.len < 150)
          m.ShortPulse(c.len, kR, true, c.onPhase);
        else
          m.LongPulse(c.len, kR, true, c.onPhase);
      }
      m.NextSecond();
    }
    m.BeginMinute(View(kFirstMark + 60 * kR), true, kR);
    EXPECT_EQ(m.Complete(false), c.complete);
  }
}

}  // namespace
