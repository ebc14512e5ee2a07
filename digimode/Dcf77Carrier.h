#pragma once
// The carrier stage of the time-signal decoder, its search part: which tone in the receiver's
// audio is the time signal's carrier. The envelope at that tone (a mixer and a two-stage
// low-pass) and the presence judgement against the carrier's level around each sample run in
// the decoder's per-sample loop.
//
// Contract to the envelope: CarrierHz holds a clear line between 100 and 3,000 Hz (the one
// seen to drop at the second marks when any was, else the strongest), moved only when a search
// finds one; a silent collection changes nothing. Searches are fed through the state's search
// buffers (SearchBuf holds SearchLen samples taken at `rate`).
#include "digimode/Dcf77Decoder.h"

// The longest transform (the search buffers' size).
constexpr int kDcf77SearchMaxLen = 16384;

// Transform length for a rate: the largest power of two up to 0.4 s of samples,
// 256 .. kDcf77SearchMaxLen.
int Dcf77Carrier_SearchLength(double rate);

// Adds the spectrum of the SearchLen collected samples to the average and moves CarrierHz to
// the carrier's line.
void Dcf77Carrier_Search(Dcf77DecoderState& s, double rate);
