#pragma once
// The run-on time of the time-signal decoder: the time of the last valid minute, counted on in
// samples from its mark while later minutes fail or no signal comes.
//
// A valid minute is taken as the one to run on from; it is published with the second that
// follows it (pending until then), so its time base is never seen without it.
//
// Contract from the minute check: each valid minute's UTC, zone hours, station and mark. Contract
// to the publisher: Offset() the seconds from that mark to a sample; Predict() the UTC it gives
// a later mark.
#include <cstdint>
#include <optional>

class CDcf77RunOn {
public:
  void Reset();
  // The samples now come at `factor` times the rate; `now` is the newest sample.
  void Recount(int64_t now, double factor);

  // A valid minute: its UTC, zone hours, station and the position of its mark.
  void Accept(double utc, int zoneHours, int station, int64_t markPos);
  // The UTC the run-on time gives a minute mark at markPos, minuteLen samples a minute; none
  // before a valid minute.
  std::optional<double> Predict(int64_t markPos, double minuteLen) const;
  // A valid minute waits to be published.
  bool Pending() const { return m_pending; }
  // The valid minute waiting to be published: true once (it is published from then on).
  bool TakePending();
  // A valid minute was published since the reset.
  bool HasValidTime() const { return m_hasValidTime; }
  // Seconds from the valid minute's mark to position pos, `length` samples a second.
  double Offset(int64_t pos, double length) const;

  double MinuteUtc() const { return m_utc; }
  int ZoneHours() const { return m_zoneHours; }
  int Station() const { return m_station; }

private:
  bool m_pending = false, m_hasValidTime = false;
  double m_utc = 0;
  int m_zoneHours = 0, m_station = 0;
  int64_t m_markPos = 0;
};
