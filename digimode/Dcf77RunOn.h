#pragma once
// The run-on time of the time-signal decoder: the time of the last valid minute, counted on in
// samples from its mark while later minutes fail or no signal comes.
//
// The samples are counted with the second's length measured while the lock was firm: a straight
// line fitted through the starts of the second pulses of the valid minutes of the last ten
// minutes (each pulse at its second counted from the minute's closing mark), so a minute of
// pulses measures it to a few parts in a million. The lock's own length follows whatever pulses
// come, noise too once the carrier is gone, and serves only while too few pulses are known. A
// leap second announced before the valid minute is left out of the count once it has begun (the
// UTC repeats the second before it).
//
// A valid minute is published with the second that follows it (pending until then), so its
// time base is never seen without it.
//
// Contract from the minute check: each valid minute's UTC, zone hours, station, closing mark,
// the seconds from that mark to an announced leap second, whether a neighbouring minute
// confirmed it, and the minute's second pulses (Dcf77MinutePulses). Contract to the publisher:
// Offset() the seconds counted from that mark to a sample, Dcf77_RunOnUtc() the UTC they give;
// Predict() the UTC it gives a later mark.
#include <cstdint>
#include <optional>

// The UTC `seconds` (counted in samples) after a valid minute's mark at `minuteUtc`, when a
// leap second begins `leapIn` seconds after it (0: none).
inline double Dcf77_RunOnUtc(double minuteUtc, double seconds, double leapIn)
{
  return minuteUtc + seconds - (leapIn > 0 && seconds >= leapIn ? 1.0 : 0.0);
}

// A valid minute, as the run-on time takes it.
struct Dcf77ValidMinute {
  double utc = 0;            // UTC of its closing mark
  int zoneHours = 0, station = 0;
  int64_t markPos = 0;       // its closing mark (on the locked second)
  double leapIn = 0;         // seconds from the mark to an announced leap second (0: none)
  bool confirmed = false;    // the minute before or after agreed with it
};

// The second pulses of a minute: the start of the pulse of second i after its opening mark at
// at[i] (0: none), the minute `seconds` long (60, or 61 with a leap second) up to its closing
// mark at closingPos.
struct Dcf77MinutePulses {
  int64_t closingPos = 0;
  int seconds = 60;
  int64_t at[60] = {};
};

class CDcf77RunOn {
public:
  void Reset();
  // The samples now come at `factor` times the rate; `now` is the newest sample.
  void Recount(int64_t now, double factor);

  // A valid minute and its pulses; lockLength the lock's samples per second now.
  void Accept(const Dcf77ValidMinute& m, const Dcf77MinutePulses& pulses, double lockLength);
  // The UTC the run-on time gives a minute mark at markPos; none before a valid minute.
  std::optional<double> Predict(int64_t markPos) const;
  // A valid minute waits to be published.
  bool Pending() const { return m_pending; }
  // The valid minute waiting to be published: true once (it is published from then on).
  bool TakePending();
  // A valid minute was published since the reset.
  bool HasValidTime() const { return m_hasValidTime; }
  // Seconds counted from the valid minute's mark to position pos.
  double Offset(int64_t pos) const { return static_cast<double>(pos - m_minute.markPos) / m_length; }
  // Samples per second the run-on time counts with.
  double Length() const { return m_length; }

  const Dcf77ValidMinute& Minute() const { return m_minute; }

private:
  double FitLength() const;

  static constexpr int kMinutes = 11;  // ten minutes apart at most, both ends included
  bool m_pending = false, m_hasValidTime = false;
  Dcf77ValidMinute m_minute;
  double m_length = 1;
  // The pulses of the valid minutes, oldest first (m_count of them).
  Dcf77MinutePulses m_pulses[kMinutes];
  int m_count = 0;
};
