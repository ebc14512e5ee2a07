#pragma once
// The frame stage of the time-signal decoder: the bits of one minute, as the drop stage stored
// them by second, turned into date and time, with every check the layout allows.
//
// Contract from the stages before: bits[i] is the bit of second i after the minute mark (DCF77:
// 0..58; MSF: the A bits 1..59, with the B bits beside them), pulses[i] the number of second
// pulses seen in second i; a drop of a length the station never sends has already spoiled the
// minute. Contract to the decoder: a decoded time is `ok` only when the minute was complete and
// every fixed bit, parity bit, BCD digit and calendar range holds; its time is that of the
// minute mark that ended the frame (DCF77: local time, ZoneHours 1 CET or 2 CEST; MSF: UK civil
// time, ZoneHours 1 during BST). DCF77 announces a leap second in bit 19 during the hour
// before it; it is inserted at the end of that hour (leapIn: the seconds from the minute mark
// to it, 0 when none is announced or the hour just began; MSF announces none).
#include <cstdint>

struct Dcf77FrameTime {
  int zone = 0, hour = 0, minute = 0, day = 0, weekday = 0, month = 0, year = 0;
  bool ok = false;
  double leapIn = 0;
};

// DCF77 layout (also HBG). complete: the minute carried its pulses and marks as it should.
Dcf77FrameTime Dcf77Frame_DecodeDcf77(const int32_t* bits, bool complete);

// MSF layout: A bits `a` and B bits `b`.
Dcf77FrameTime Dcf77Frame_DecodeMsf(const int32_t* a, const int32_t* b, bool complete);

// Whether every second of the minute carried exactly one pulse: DCF77 seconds 0..58 (59 has
// none), MSF seconds 1..59 (0 is the minute mark). leap: a DCF77 minute of 61 seconds whose leap
// second was announced: seconds 0..59 carry a pulse, that of 59 a 0 bit, and 60 has none (an
// MSF minute of 61 seconds is not decoded).
bool Dcf77Frame_PulsesComplete(const uint8_t* pulses, const int32_t* bits, bool msf, bool leap);
