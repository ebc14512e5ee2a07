#pragma once
// The station choice of the time-signal decoder: whose layout the minutes are decoded with.
//
// The station is decided by the first minute mark after 100,000 samples that begins on the
// locked second (the caller tells which kind of mark it was). When the decided station gives
// no valid minute while marks of the other one arrive on the locked second a whole number of
// minutes apart, it changes to the other; when it has given valid minutes but none while the
// other station's marks kept fitting for three minutes (the receiver was retuned), too.
//
// Contract: Station() is one of the DCF77_STATION_* values; OtherFits is asked at each mark of
// the station not decided, ValidMinute told of each valid minute of the decided one.
#include <cstdint>

// Station values.
constexpr int DCF77_STATION_UNKNOWN = 0;
constexpr int DCF77_STATION_DCF77 = 1;
constexpr int DCF77_STATION_HBG = 2;  // DCF77 format; never chosen by the detection
constexpr int DCF77_STATION_MSF = 3;

class CDcf77StationChoice {
public:
  void Reset();
  // The samples now come at `factor` times the rate; `now` is the newest sample.
  void Recount(int64_t now, double factor);

  int Station() const { return m_station; }
  // The minutes are decoded with the DCF77 layout.
  bool DcfLayout() const
  {
    return m_station == DCF77_STATION_DCF77 || m_station == DCF77_STATION_HBG;
  }
  void Decide(int station);
  // A minute mark of the station not decided at `pos`, on the locked second (markOnLock);
  // `minute` samples a minute, R a nominal second. True when the decided station is to give
  // way. Such marks form a chain while each lies a whole number of minutes (one to five,
  // within 40 ms) after the one before; a valid minute of the decided station breaks it.
  bool OtherFits(bool markOnLock, int64_t pos, int64_t minute, int64_t R);
  // A valid minute of the decided station.
  void ValidMinute();

private:
  int m_station = DCF77_STATION_UNKNOWN;
  bool m_validSinceDecision = false;
  int64_t m_otherMarkPos = 0;     // last mark that fits the other station (0: none)
  int64_t m_otherChainStart = 0;  // first of the other station's marks fitting one after another
};
