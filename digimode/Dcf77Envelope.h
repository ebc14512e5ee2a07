#pragma once
// The envelope stage of the time-signal decoder: the carrier's level around each judged sample
// and the drop level, from the envelope's means over bins of kDcf77EnvBinS (the ring BinMean,
// BinCount bins completed). The mixer, the two-stage low-pass and the delay that feed the bins
// run in the decoder's per-sample loop.
//
// Contract from the carrier stage: the bins from BinKnownFrom on hold the envelope at the
// line now tuned; the bins before it (before the start, or of a line before a jump) say
// nothing of its level. Contract to the debounce: a judged sample is present when its envelope
// lies above high x (1 + low) / 2, high the level these functions give (0 when nothing is
// known: every sample is present), low the drop ratio EnvLow.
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
// while the side before reaches back before BinKnownFrom. The judgement therefore runs
// kDcf77EnvDelayBins bins behind the input.
//
// The drop ratio is averaged over the samples well below the carrier (below
// Dcf77Envelope_DropSampleCut of the drop level), so it holds when the carrier fades; the drop
// level is measured whatever the threshold, so keying of any depth is found: per second, the
// weakest 80 ms against the carrier's level there; the median of the last
// Dcf77DecoderState::kDropMinSeconds seconds, at most 0.8 (keying 20 % deep).
#include <cstdint>

#include "digimode/Dcf77Decoder.h"

constexpr double kDcf77EnvLowPassHz = 30;  // corner of each low-pass stage
constexpr double kDcf77EnvRetuneHz = 10;   // a carrier jump beyond this starts the levels afresh
constexpr double kDcf77EnvBinS = 0.01;
constexpr int kDcf77EnvDelayBins = 85;  // beyond the farthest window's far end
constexpr double kDcf77EnvLowAverageS = 0.3;  // time constant of the drop ratio
constexpr int kDcf77EnvBinRing = 256;  // bins kept: more than twice kDcf77EnvDelayBins

// The drop levels start again from 0.3, with no second measured.
void Dcf77Envelope_ResetDropLevels(Dcf77DecoderState& s);

// The level (of the carrier's) below which a sample counts towards the drop ratio: the lower
// quarter between the drop level measured and the carrier's.
double Dcf77Envelope_DropSampleCut(double dropLevel);

// The carrier's level before the lock around bin b; 0 when nothing is known of it there.
double Dcf77Envelope_LevelAround(const Dcf77DecoderState& s, int64_t b, double low);

// The carrier's level before bin b (its side before only); 0 when it is not known.
double Dcf77Envelope_LevelBefore(const Dcf77DecoderState& s, int64_t b, double low);

// The carrier's level with the phase locked: markBin the bin of the judged sample's second
// mark, beforeBin that of the mark whose window before it stands for the level before.
double Dcf77Envelope_LevelLocked(const Dcf77DecoderState& s, int64_t markBin, int64_t beforeBin,
                                 double low);

// Judged bin b, the carrier's level there `high`: its 80 ms joins the second's weakest; at the
// end of a second (100 bins) DropLevel becomes the median of the last seconds'. True then.
bool Dcf77Envelope_MeasureDrop(Dcf77DecoderState& s, int64_t b, double high);
