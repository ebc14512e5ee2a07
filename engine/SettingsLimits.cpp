/*
 * Checks settings values against the ranges declared in SettingsLimits.h: a level range is clamped
 * or replaced, and a card sample rate gets a refusal text, which is empty when the rate is usable.
 */
#include "engine/SettingsLimits.h"

bool LimitAmplitudeRange(double* amplMin, double* amplMax, bool* minClamped, bool* maxClamped)
{
  double lo = *amplMin, hi = *amplMax;
  if (minClamped) *minClamped = false;
  if (maxClamped) *maxClamped = false;
  // A range that is already usable returns early, with the flags false and both values untouched.
  if (hi - lo >= kMinAmplSpan && lo >= -kAmplRangeLimit && hi <= kAmplRangeLimit) return false;
  if (lo < -kAmplRangeLimit) {
    lo = -kAmplRangeLimit;
    if (minClamped) *minClamped = true;
  }
  if (hi > kAmplRangeLimit) {
    hi = kAmplRangeLimit;
    if (maxClamped) *maxClamped = true;
  }
  // Example: -200 .. -160 clamps to -150 .. -160, whose span is still negative, so -90 .. 10 is
  // taken.
  if (!(hi - lo >= kMinAmplSpan)) {  // also catches a NaN
    lo = kFallbackAmplMin;
    hi = kFallbackAmplMax;
  }
  *amplMin = lo;
  *amplMax = hi;
  return true;
}

std::string CardSampleRateRefusal(int rate)
{
  // Both ends are accepted: 4000 and 192000 give an empty text.
  if (rate >= kMinCardSampleRate && rate <= kMaxCardSampleRate) return "";
  return "the sample rate of " + std::to_string(rate) +
         " Hz cannot be used: the audio chain runs at " + std::to_string(kMinCardSampleRate) +
         " to " + std::to_string(kMaxCardSampleRate) + " samples/sec" +
         (rate < kMinCardSampleRate
              ? " (below it a block of 4096 samples takes over a second to come, below 2048 Hz "
                "longer than the sound card waits for it)"
              : " (the sound service takes no higher rate)");
}
