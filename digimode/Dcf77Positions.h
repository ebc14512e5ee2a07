#pragma once
// Sample positions in the time-signal decoder's stages: 64-bit counts of the samples since the
// reset, at the rate of the samples passed in; 0 means "none". When the samples come at another
// rate, each stage counts what lies behind the newest sample anew, so its positions keep their
// distance in time before it.
#include <cmath>
#include <cstdint>

// The highest sample rate the decoder takes (Hz); the envelope's delay is sized for it.
constexpr double kDcf77MaxRate = 1e6;

// Whole minutes from the mark at `from` to the mark at `to` for seconds of secondLen samples (a
// leap second among them rounds away).
inline int64_t Dcf77_WholeMinutes(int64_t from, int64_t to, double secondLen)
{
  return std::llround(static_cast<double>(to - from) / (60 * secondLen));
}

// The position `pos` (0: none, left so), counted anew for samples that now come at `factor`
// times the rate, `now` being the newest sample.
inline void Dcf77_RecountPosition(int64_t& pos, int64_t now, double factor)
{
  if (pos > 0) pos = now - std::llround(static_cast<double>(now - pos) * factor);
}
