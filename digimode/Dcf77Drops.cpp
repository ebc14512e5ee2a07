// Drop lengths: which class, and whether the station sends that length.
#include "digimode/Dcf77Drops.h"

#include <cstdlib>
#include <initializer_list>

Dcf77DropClass Dcf77Drops_Classify(int64_t len, int64_t R)
{
  const int64_t k150 = R * 150 / 1000, k700 = R * 700 / 1000;
  if (len < k150) return Dcf77DropClass::Short;
  // Three times k150 is the 450 ms bound: at R = 48000 it is 21,600 samples, so a drop of 20,000
  // samples is Long.
  if (len < 3 * k150) return Dcf77DropClass::Long;
  if (len <= k700) return Dcf77DropClass::Mark;
  return Dcf77DropClass::TooLong;
}

bool Dcf77Drops_ClearLength(int64_t len, int64_t R, bool dcfLayout)
{
  const int64_t k40 = R * 40 / 1000;
  // The 300 ms length counts only when dcfLayout is false; at R = 48000, k40 is 1,920 samples.
  for (int64_t ms : {100, 200, 300})
    if ((ms < 300 || !dcfLayout) && std::llabs(len - R * ms / 1000) < k40) return true;
  return false;
}
