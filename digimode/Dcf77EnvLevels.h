#pragma once
// The carrier's level for the envelope stage of the time-signal decoder: judged from the
// envelope's means over bins of kDcf77EnvBinS (Dcf77EnvBins).
//
// Each sample is judged against the carrier's level around it outside any drop window, so
// fading of a few seconds' period, 12 dB deep, and shallow keying are both held. Once the
// phase is locked, the level is the smallest of the means over its second's windows where
// every second has the carrier present: before its mark (late in the second: before the next
// mark), after the longest drop (the MSF minute mark), and after the bit drops (left out when
// it lies at the drop level, as in the MSF minute mark). Before the lock, on each side of the
// sample the nearest of three windows 0.2 to 0.65 s away whose mean is not that of a drop
// gives the level of that side; the windows span more than the longest drop, so one holds the
// carrier. The level is the smaller side (the nearer side of a fade), or the side after it
// while the side before reaches back before KnownFrom or into exact silence (the signal after
// a muted input starts as at a start). The judgement therefore runs
// kDcf77EnvDelayBins bins behind the input.
//
// Contract: the bins from KnownFrom on hold the envelope at the line now tuned; the bins
// before it (before the start, or of a line before a jump) say nothing of its level. Each
// function gives the level as an envelope value, 0 when nothing is known of it; `low` is the
// drop level as a fraction of the carrier's.
#include <array>
#include <cstdint>

constexpr double kDcf77EnvBinS = 0.01;
constexpr int kDcf77EnvDelayBins = 85;  // beyond the farthest window's far end
constexpr int kDcf77EnvBinRing = 256;   // bins kept: more than twice kDcf77EnvDelayBins

// The envelope's means over bins, a ring: bin b at Mean[b % kDcf77EnvBinRing].
struct Dcf77EnvBins {
  std::array<double, kDcf77EnvBinRing> Mean{};
  int64_t Count = 0;      // bins completed
  int64_t KnownFrom = 0;  // the first bin of the carrier now tuned
};

// Mean of the bins from..to-1 (bins before the start count as silence).
double Dcf77EnvLevel_RangeMean(const Dcf77EnvBins& bins, int64_t from, int64_t to);

// The carrier's level before the lock around bin b.
double Dcf77EnvLevel_Around(const Dcf77EnvBins& bins, int64_t b, double low);

// The carrier's level before bin b (its side before only).
double Dcf77EnvLevel_Before(const Dcf77EnvBins& bins, int64_t b, double low);

// The carrier's level with the phase locked: markBin the bin of the judged sample's second
// mark, beforeBin that of the mark whose window before it stands for the level before.
double Dcf77EnvLevel_Locked(const Dcf77EnvBins& bins, int64_t markBin, int64_t beforeBin,
                            double low);

// The level (of the carrier's) below which a sample counts towards the drop ratio: the lower
// quarter between the drop level measured and the carrier's.
double Dcf77EnvLevel_DropSampleCut(double dropLevel);
