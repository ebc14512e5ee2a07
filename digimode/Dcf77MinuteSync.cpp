// The minute sync: minute marks, lost marks, and the pulses of the running minute.
#include "digimode/Dcf77MinuteSync.h"

#include <cstdlib>

#include "digimode/Dcf77Drops.h"
#include "digimode/Dcf77Frame.h"
#include "digimode/Dcf77Positions.h"

void CDcf77MinuteSync::Reset()
{
  for (int i = 0; i < 60; ++i) {
    m_bits[i] = m_bitsB[i] = m_pulses[i] = 0;
    m_pulseAt[i] = 0;
  }
  m_extraPulse = false;
  m_open = false;
  m_onLock = m_closingOnLock = false;
  m_onPhase = m_leap = false;
  m_bitIndex = 0;
  m_markPos = 0;
  m_markEndedValid = m_early = false;
  m_bDrop = false;
  m_dropWhileLocked = false;
  m_dropStartPos = 0;
}

void CDcf77MinuteSync::Recount(int64_t now, double factor)
{
  Dcf77_RecountPosition(m_markPos, now, factor);
  Dcf77_RecountPosition(m_dropStartPos, now, factor);
  for (int64_t& p : m_pulseAt) Dcf77_RecountPosition(p, now, factor);
}

bool CDcf77MinuteSync::DropBegan(int64_t dropPos, int32_t presentFor, int64_t now,
                                 int64_t judgedFrom, int64_t k700, bool locked)
{
  const int64_t came = now - presentFor;
  const bool firstAfterStart =
      m_dropStartPos == 0 && (came <= judgedFrom || came > judgedFrom + k700);
  m_dropStartPos = dropPos;
  m_dropWhileLocked = locked;
  return firstAfterStart;
}

// A bit of the second BitIndex: stored, and counted as that second's pulse.
void CDcf77MinuteSync::StoreBit(int bit)
{
  if (m_bitIndex >= 0 && m_bitIndex < 60) {
    m_bits[m_bitIndex] = bit;
    ++m_pulses[m_bitIndex];
    m_pulseAt[m_bitIndex] = m_dropStartPos;
  } else {
    m_extraPulse = true;
  }
}

void CDcf77MinuteSync::SetB()
{
  if (m_bitIndex >= 0 && m_bitIndex < 60) m_bitsB[m_bitIndex] = 1;
}

void CDcf77MinuteSync::ShortPulse(int32_t len, int64_t R, bool dcfLayout, bool onPhase)
{
  // A short drop off the locked second is noise between the pulses: no pulse, and the minute
  // stays whole (a pulse it hid is missing from its own second).
  if (!onPhase && m_dropWhileLocked) return;
  StoreBit(0);
  if (!onPhase || !Dcf77Drops_ClearLength(len, R, dcfLayout)) m_extraPulse = true;
}

void CDcf77MinuteSync::LongPulse(int32_t len, int64_t R, bool dcfLayout, bool onPhase)
{
  StoreBit(1);
  if (!onPhase || !Dcf77Drops_ClearLength(len, R, dcfLayout)) m_extraPulse = true;
  if (!dcfLayout && len >= R * 250 / 1000) SetB();  // MSF A and B both 1: 300 ms
}

void CDcf77MinuteSync::BDrop()
{
  m_bDrop = true;
  SetB();
}

bool CDcf77MinuteSync::TakeBDrop()
{
  const bool b = m_bDrop;
  m_bDrop = false;
  return b;
}

// At a minute mark the bits count from 0 again, and the minute begins at the second mark that
// lies at most 700 ms before this sample (the expected mark moves on only 700 ms after it).
void CDcf77MinuteSync::BeginMinute(const Dcf77SecondView& view, bool dcfLayout, int64_t R)
{
  const bool onLock = view.markOnLock;
  const int64_t seconds = view.SecondsSince(m_markPos);
  const bool leap = seconds == 61 && dcfLayout && m_bits[19] == 1;
  const int64_t grid = view.phase - m_markPos - view.Samples(static_cast<double>(seconds));
  const bool opened = m_onLock || (m_onPhase && std::llabs(grid) < R * 40 / 1000);
  m_closingOnLock = opened && onLock && (seconds == 60 || leap);
  m_early = seconds == 59 && m_markEndedValid;
  m_markEndedValid = false;
  m_leap = leap;
  m_onLock = onLock;
  m_onPhase = view.onPhase && view.phase != 0;
  m_bitIndex = 0;
  m_markPos = view.phase;
}

// With DCF77 a lost mark leaves the carrier present through seconds 59 and 0, from before
// second 59 (the end of the pulse of 58); a carrier that came back after that (the pulse of
// second 59 in a minute with a leap second, or any drop at 59) ends at a real mark, found
// where it is.
bool CDcf77MinuteSync::PutLostMark(const Dcf77SecondView& view, bool msf, int64_t presentFrom)
{
  if (!m_onLock || !view.markOnLock) return false;
  const int64_t markAt = m_markPos + view.Samples(60);
  const int64_t late = view.SecondsSince(markAt);
  const int64_t before = msf ? markAt : markAt - view.Samples(0.95);
  if (late < 1 || late > 59 || presentFrom >= before) return false;
  m_closingOnLock = true;
  m_early = m_markEndedValid = false;
  m_leap = false;
  m_bitIndex = static_cast<int32_t>(late);
  m_markPos = view.phase - view.Samples(static_cast<double>(late));
  return true;
}

bool CDcf77MinuteSync::MoveEarlyMark(const Dcf77SecondView& view)
{
  if (!m_early || m_bitIndex > 1) {
    m_early = false;
    return false;
  }
  if (m_bitIndex < 1 || !view.markOnLock) return false;
  m_early = false;
  m_onLock = true;
  m_onPhase = true;
  m_bitIndex = 0;
  m_markPos = view.phase;
  OpenMinute();
  return true;
}

void CDcf77MinuteSync::OpenMinute()
{
  for (int i = 0; i < 60; ++i) {
    m_bits[i] = 0;
    m_bitsB[i] = 0;
    m_pulses[i] = 0;
    m_pulseAt[i] = 0;
  }
  m_extraPulse = false;
  m_open = true;
}

bool CDcf77MinuteSync::Complete(bool msf) const
{
  if (!m_open || m_extraPulse || !m_closingOnLock) return false;
  return Dcf77Frame_PulsesComplete(m_pulses, m_bits, msf, m_leap);
}

Dcf77MinutePulses CDcf77MinuteSync::ClosedPulses() const
{
  Dcf77MinutePulses p;
  p.closingPos = m_markPos;
  p.seconds = m_leap ? 61 : 60;
  for (int i = 0; i < 60; ++i) p.at[i] = m_pulses[i] == 1 ? m_pulseAt[i] : 0;
  return p;
}
