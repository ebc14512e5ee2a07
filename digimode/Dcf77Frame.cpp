// The time code's frames: the DCF77 and MSF layouts, their fixed bits, parity and ranges.
#include "digimode/Dcf77Frame.h"

#include <initializer_list>

namespace {

// Sum of the bits from..from+count-1 weighted by w (one weight per bit).
int Field(const int32_t* bits, int from, std::initializer_list<int> w)
{
  int v = 0, i = from;
  for (int weight : w) v += bits[i++] ? weight : 0;
  return v;
}

int BitSum(const int32_t* bits, int from, int to)
{
  int v = 0;
  for (int i = from; i <= to; ++i) v += bits[i] ? 1 : 0;
  return v;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// BCD value with its units digit (the first `unitBits` weights 1, 2, 4, 8) checked.
bool UnitsOk(int value, int units) { return units <= 9 && value >= 0; }

bool DateTimeInRange(const Dcf77FrameTime& d, int weekdayMin, int weekdayMax)
{
  return d.minute <= 59 && d.hour <= 23 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= DaysInMonth(d.year, d.month) && d.weekday >= weekdayMin &&
         d.weekday <= weekdayMax;
}

}  // namespace

Dcf77FrameTime Dcf77Frame_DecodeDcf77(const int32_t* b, bool complete)
{
  Dcf77FrameTime d;
  d.zone = Field(b, 17, {2, 1});
  d.minute = Field(b, 21, {1, 2, 4, 8, 10, 20, 40});
  d.hour = Field(b, 29, {1, 2, 4, 8, 10, 20});
  d.day = Field(b, 36, {1, 2, 4, 8, 10, 20});
  d.weekday = Field(b, 42, {1, 2, 4});
  d.month = Field(b, 45, {1, 2, 4, 8, 10});
  d.year = 2000 + Field(b, 50, {1, 2, 4, 8, 10, 20, 40, 80});
  // Fixed bits: 0 starts the minute with 0, 20 starts the time with 1, exactly one of the zone
  // bits 17 (CEST) and 18 (CET). Even parity over 21..28, 29..35 and 36..58.
  const bool fixed = b[0] == 0 && b[20] == 1 && (b[17] != 0) != (b[18] != 0);
  const bool parity = BitSum(b, 21, 28) % 2 == 0 && BitSum(b, 29, 35) % 2 == 0 &&
                      BitSum(b, 36, 58) % 2 == 0;
  const bool bcd = UnitsOk(d.minute, Field(b, 21, {1, 2, 4, 8})) &&
                   UnitsOk(d.hour, Field(b, 29, {1, 2, 4, 8})) &&
                   UnitsOk(d.day, Field(b, 36, {1, 2, 4, 8})) &&
                   UnitsOk(d.month, Field(b, 45, {1, 2, 4, 8})) &&
                   UnitsOk(d.year, Field(b, 50, {1, 2, 4, 8})) &&
                   Field(b, 54, {10, 20, 40, 80}) <= 90;
  d.ok = complete && fixed && parity && bcd && DateTimeInRange(d, 1, 7);
  // A leap second comes after the last second of the hour (UTC and local minutes agree).
  if (b[19] && d.minute > 0) d.leapIn = 60.0 * (60 - d.minute);
  return d;
}

Dcf77FrameTime Dcf77Frame_DecodeMsf(const int32_t* a, const int32_t* bb, bool complete)
{
  Dcf77FrameTime d;
  d.year = 2000 + Field(a, 17, {80, 40, 20, 10, 8, 4, 2, 1});
  d.month = Field(a, 25, {10, 8, 4, 2, 1});
  d.day = Field(a, 30, {20, 10, 8, 4, 2, 1});
  d.weekday = Field(a, 36, {4, 2, 1});
  d.hour = Field(a, 39, {20, 10, 8, 4, 2, 1});
  d.minute = Field(a, 45, {40, 20, 10, 8, 4, 2, 1});
  d.zone = bb[58] ? 1 : 0;  // 58B: British Summer Time in effect (UTC + 1)
  // Minute identifier 01111110 in 52A..59A; odd parity of 17A..24A with 54B, 25A..35A with 55B,
  // 36A..38A with 56B, 39A..51A with 57B; 59B is 0.
  bool fixed = a[52] == 0 && a[59] == 0 && bb[59] == 0;
  for (int i = 53; i <= 58; ++i) fixed = fixed && a[i] == 1;
  const bool parity = (BitSum(a, 17, 24) + bb[54]) % 2 == 1 &&
                      (BitSum(a, 25, 35) + bb[55]) % 2 == 1 &&
                      (BitSum(a, 36, 38) + bb[56]) % 2 == 1 &&
                      (BitSum(a, 39, 51) + bb[57]) % 2 == 1;
  const bool bcd = UnitsOk(d.year, Field(a, 21, {8, 4, 2, 1})) &&
                   Field(a, 17, {80, 40, 20, 10}) <= 90 &&
                   UnitsOk(d.month, Field(a, 26, {8, 4, 2, 1})) &&
                   UnitsOk(d.day, Field(a, 32, {8, 4, 2, 1})) &&
                   UnitsOk(d.hour, Field(a, 41, {8, 4, 2, 1})) &&
                   UnitsOk(d.minute, Field(a, 48, {8, 4, 2, 1}));
  d.ok = complete && fixed && parity && bcd && DateTimeInRange(d, 0, 6);
  return d;
}

bool Dcf77Frame_PulsesComplete(const uint8_t* pulses, const int32_t* bits, bool msf, bool leap)
{
  if (leap && msf) return false;
  for (int i = 0; i < 60; ++i) {
    const bool wanted = msf ? i >= 1 : i <= (leap ? 59 : 58);
    if (pulses[i] != (wanted ? 1 : 0)) return false;
  }
  return !leap || bits[59] == 0;
}
