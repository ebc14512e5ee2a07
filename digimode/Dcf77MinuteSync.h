#pragma once
// The minute sync of the time-signal decoder: where the minutes begin, and the bits and pulses
// of the running one by second.
//
// A minute mark (found by the caller: DCF77's second without a drop, MSF's 500 ms drop) opens a
// minute at the second mark the lock puts it on; the minute that ends there counts only when
// the mark that began it and this one both sit on the locked second, 60 s apart (61 s for a
// DCF77 minute that announced its leap second in bit 19). A mark seen on the expected second
// before the lock was firm (at the start) counts when the lock the minute's own seconds built
// puts it within 40 ms. When the drop of a mark is lost (DCF77's second 0, MSF's 500 ms mark),
// the carrier stays present from before the second where the lock puts the mark (DCF77: from
// before its second 59) to the drop of a later second; the mark is then put where the lock
// says (PutLostMark), and that drop is the pulse of its own second. A DCF77 mark a second
// early (59 s after one that ended a valid minute: a lost pulse at 58 and a drop at 59) moves to
// the pulse a second later when that lies on the locked second (MoveEarlyMark), so the next
// minute is not lost too. Any other mark is taken where it comes.
//
// Contract from the second lock: Dcf77SecondView values at each event (the mark caught up to
// the sample); from the drop stage: each pulse's bit and length. Contract to the frame stage:
// Bits()/BitsB()/Pulses() of the minute that just ended, and Complete() when it carried its
// pulses and marks as it should.
#include <cstdint>

#include "digimode/Dcf77RunOn.h"
#include "digimode/Dcf77SecondLock.h"

class CDcf77MinuteSync {
public:
  void Reset();
  // The samples now come at `factor` times the rate; `now` is the newest sample.
  void Recount(int64_t now, double factor);

  // A second passed (the lock's mark moved on).
  void NextSecond() { ++m_bitIndex; }
  // A drop began at `dropPos`, the carrier present for `presentFor` samples before it, `now`
  // the sample at which that was seen; `judgedFrom` the first sample judged after the start
  // plus the rise and the debounce, k700 samples 700 ms. True when it is the first drop, the
  // carrier present from the start, or from the end of the absence the start began with when
  // that lasted longer than any drop (silence before the signal); the second before it may
  // have been without a drop, cut short by the start.
  bool DropBegan(int64_t dropPos, int32_t presentFor, int64_t now, int64_t judgedFrom,
                 int64_t k700, bool locked);

  // The pulse of the running drop: a 0 bit (short) or a 1 bit; `len` its length, R samples
  // per second, dcfLayout the DCF77 layout is decoded, onPhase it began on the expected mark.
  void ShortPulse(int32_t len, int64_t R, bool dcfLayout, bool onPhase);
  void LongPulse(int32_t len, int64_t R, bool dcfLayout, bool onPhase);
  // The running drop is an MSF B bit (the second off-time of its second), not a pulse.
  void BDrop();
  // Whether the drop that just ended was a B bit (and forget it).
  bool TakeBDrop();
  // Something spoiled the running minute (a drop longer than any mark).
  void Spoil() { m_extraPulse = true; }

  // A minute mark at the second mark view.phase (caught up to the sample); dcfLayout the
  // DCF77 layout is decoded, R samples per second.
  void BeginMinute(const Dcf77SecondView& view, bool dcfLayout, int64_t R);
  // The mark's drop was lost: the carrier present since `presentFrom` up to a drop on the
  // locked second (view). True when the mark was put where the lock says (see above).
  bool PutLostMark(const Dcf77SecondView& view, bool msf, int64_t presentFrom);
  // The minute that ended at the last mark was valid: that mark lies on the minute.
  void MarkEndedValidMinute() { m_markEndedValid = true; }
  // A DCF77 mark 59 s after a mark that ended a valid minute is a second early (a lost pulse at
  // 58 and a drop at 59 look like one): when the next pulse begins on the locked second a
  // second after it (view, caught up to it), that is the mark; the minute opens there. True
  // then.
  bool MoveEarlyMark(const Dcf77SecondView& view);
  // The next minute's pulses start empty.
  void OpenMinute();

  // The minute that just ended carried its pulses and marks as it should (msf: its layout).
  bool Complete(bool msf) const;
  // The second pulses of the minute that just ended (until the next one opens).
  Dcf77MinutePulses ClosedPulses() const;
  const int32_t* Bits() const { return m_bits; }
  const int32_t* BitsB() const { return m_bitsB; }
  int64_t MarkPos() const { return m_markPos; }
  int32_t BitIndex() const { return m_bitIndex; }
  int64_t DropStartPos() const { return m_dropStartPos; }

private:
  void StoreBit(int bit);
  void SetB();

  int32_t m_bits[60] = {};     // A bits (MSF) or the bits (DCF77) of the running minute
  int32_t m_bitsB[60] = {};    // MSF B bits of the running minute
  uint8_t m_pulses[60] = {};   // second pulses received at each second of the running minute
  int64_t m_pulseAt[60] = {};  // where the (last) pulse of each second began
  bool m_extraPulse = false;   // a pulse beyond second 59, or a doubtful one
  bool m_open = false;         // the running minute began at a minute mark
  // The running minute's mark sat on the locked second (seen there, or put there by the lock).
  bool m_onLock = false;
  // The mark that ends the minute being decoded came on the locked second, 60 s after the one
  // that began it (or was put there by the lock).
  bool m_closingOnLock = false;
  // The running minute's mark began on the expected second before the lock was firm (at the
  // start): a lock built by the minute's own seconds may confirm it at the closing mark.
  bool m_onPhase = false;
  // The minute being decoded had 61 seconds, its leap second announced (DCF77 bit 19).
  bool m_leap = false;
  int32_t m_bitIndex = 0;      // second within the minute (0 at the minute mark)
  int64_t m_markPos = 0;       // position of the last minute mark
  bool m_markEndedValid = false;  // the last mark ended a valid minute
  bool m_early = false;        // the last mark came 59 s after one that ended a valid minute
  bool m_bDrop = false;        // the running drop is an MSF B bit
  bool m_dropWhileLocked = false;  // the running drop began while the phase was locked
  int64_t m_dropStartPos = 0;  // where the running (or last) drop began (0: none yet)
};
