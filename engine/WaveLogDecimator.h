#pragma once
// Decimator for recording to a wave file: reduces the logged signal and parks it in a ring of
// blocks of 16-bit samples that the GUI writes to disk.
//
// Hand-over: the audio thread fills the blocks in turn; it sets a block's state to 2 (full)
// with release ordering and goes on with the next one. The GUI, seeing 2 (acquire), writes Fill
// values of that block, sets its state back to 0 and goes on with the next one, in the same
// order. The ring holds at least kWaveLogHoldSeconds of the recording at its rate, so the GUI
// may fall behind by that long without a sample lost; when the block the audio thread would
// fill next is still full, the values are dropped and counted (Dropped), never silently.
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/DecimStage.h"

// Values in one block: what the GUI writes at a time.
constexpr int kWaveLogBlockSize = 16384;
// Seconds of the recording the blocks that wait for the GUI hold, at every rate.
constexpr double kWaveLogHoldSeconds = 2.0;
// Blocks enough for kWaveLogHoldSeconds of I/Q pairs (two values) at the highest card rate,
// calibrated up to a tenth above it, plus the block being filled.
constexpr int kWaveLogMaxBlocks = 56;

enum { kWaveLogEmpty = 0, kWaveLogFilling = 1, kWaveLogFull = 2 };

struct WaveLogDecimator {
  std::atomic<bool> Active;    // the audio thread may feed it
  // The rate the recording's header states (C_WaveIO::HeaderSampleRate of the rate of the
  // samples it receives; 0: any rate) and the number of the chain's block samples that make
  // one of them (Ratio for the input and the output, ring 0's decimation for its I/Q pairs).
  // The audio thread hands it only blocks whose rate over RateDivider rounds to HeaderRate:
  // calibrated rates of two configurations that the header states alike (11,025.3 Hz and
  // 44,101 Hz / 4) both go on into the file, a block made at another rate does not.
  std::atomic<uint32_t> HeaderRate;
  std::atomic<int32_t> RateDivider;
  double AvgSum;               // averaging mode
  int32_t AvgCounter;
  int32_t Ratio;               // 1 .. 20
  int32_t Capacity;            // values per block, at most kWaveLogBlockSize (even for I/Q)
  int32_t Channels;            // values per frame: 2 for I/Q pairs (dropped only whole), else 1
  int32_t NrBlocks;            // blocks in the ring, 2 .. kWaveLogMaxBlocks
  int32_t FillBlock;           // audio thread: the block it fills now
  bool DropPartner;            // audio thread: the I value of a pair was dropped, so is its Q
  std::atomic<int32_t> State[kWaveLogMaxBlocks];  // kWaveLogEmpty / Filling / Full
  std::atomic<int32_t> Fill[kWaveLogMaxBlocks];   // values in each block
  DecimStage Stages[2];
  // kWaveLogMaxBlocks blocks of kWaveLogBlockSize values. Allocated by InitWaveLogDecimator or
  // InitWaveLogPassThrough (the GUI preparing a recording) when there is none yet and kept: the
  // audio thread never allocates, and never meets a block that went away.
  std::atomic<int16_t*> Storage;
  std::unique_ptr<int16_t[]> StorageOwner;
  std::atomic<int64_t> Produced;  // values made since the set-up, the dropped ones included
  std::atomic<int64_t> Dropped;   // values dropped since the set-up: the ring was full
  // Produced at the first value dropped since the GUI last looked (TakeFirstDrop); -1 none.
  std::atomic<int64_t> FirstDrop;

  int16_t* Block(int i) const {
    return Storage.load(std::memory_order_acquire) + static_cast<size_t>(i) * kWaveLogBlockSize;
  }
};

extern WaveLogDecimator g_WaveLogDecimator[2];
// 0 off, 1 log the input, 2 log the output, 3 log ring 0's decimated I/Q pairs.
extern std::atomic<int32_t> g_WaveLogState;

// Start-up state: inactive, every block empty, two stages of factor 1, ratio 1, two blocks.
void ResetWaveLogDecimator(WaveLogDecimator* d);

// Set up for logging the input or output of the chain at a reduced rate
// (SndConfig.WaveSaveDownsampled, WaveSaveSampleRate, WaveSaveAntiAlias). The logged blocks
// run at g_ProcessingSampleRate (the card's rate after the input halving stages; the nominal
// SndConfig.SampleRate while that is not known yet): returns that rate / ratio, the rate of
// the samples the blocks receive. HeaderRate and RateDivider follow (the ratio); the ring gets
// the blocks for kWaveLogHoldSeconds at that rate.
double InitWaveLogDecimator(WaveLogDecimator* d);

// Set up for logging ring 0's I/Q pairs unchanged. Capacity is 10 s of values, clamped to
// 512 .. 16,384 and made even so that no pair is split between blocks. Returns the rate of
// the pairs: ring 0's OutputRate (the rate the ring was last set up with). HeaderRate and
// RateDivider follow (the ring's decimation); the ring of blocks holds kWaveLogHoldSeconds.
double InitWaveLogPassThrough(WaveLogDecimator* d);

// The number of blocks that hold kWaveLogHoldSeconds of `valuesPerSecond` at `capacity` values
// a block, besides the one being filled: 2 .. kWaveLogMaxBlocks.
int WaveLogBlocksFor(double valuesPerSecond, int capacity);

// Feeds n values (at most 4,096; n < 1 nothing). Outputs are limited to +-32,767 and truncated.
// When the block to be filled next is still full, further outputs are dropped and counted
// (a pair of an I/Q recording whole) until the GUI has written it.
void WaveLogDecimate(WaveLogDecimator* d, const double* x, int n);

// GUI: the position (in values made) of the first value dropped since the last call; -1 when
// none was.
int64_t TakeFirstWaveLogDrop(WaveLogDecimator* d);
