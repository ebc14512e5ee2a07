#include "engine/WaveLogDecimator.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "engine/BigSampleBuffer.h"
#include "engine/C_WaveIO.h"
#include "engine/SampleRates.h"
#include "engine/SndConfig.h"

WaveLogDecimator g_WaveLogDecimator[2];
std::atomic<int32_t> g_WaveLogState{0};

namespace {

void ClearBlocks(WaveLogDecimator* d) {
  for (int i = 0; i < kWaveLogMaxBlocks; ++i) {
    d->State[i].store(kWaveLogEmpty);
    d->Fill[i].store(0);
  }
  d->FillBlock = 0;
  d->DropPartner = false;
  d->Produced.store(0);
  d->Dropped.store(0);
  d->FirstDrop.store(-1);
}

// The blocks live as long as the decimator: made once, on the GUI thread, before the audio
// thread is let in (Active).
void EnsureStorage(WaveLogDecimator* d) {
  if (d->Storage.load(std::memory_order_acquire)) return;
  d->StorageOwner.reset(new (std::nothrow)
                            int16_t[size_t{kWaveLogMaxBlocks} * kWaveLogBlockSize]);
  d->Storage.store(d->StorageOwner.get(), std::memory_order_release);
}

void Drop(WaveLogDecimator* d, int64_t at) {
  int64_t none = -1;
  d->FirstDrop.compare_exchange_strong(none, at, std::memory_order_relaxed);
  d->Dropped.fetch_add(1, std::memory_order_release);
}

}  // namespace

int WaveLogBlocksFor(double valuesPerSecond, int capacity) {
  if (!(valuesPerSecond > 0.0) || capacity < 1) return 2;
  const double waiting = std::ceil(kWaveLogHoldSeconds * valuesPerSecond / capacity);
  if (!(waiting < kWaveLogMaxBlocks)) return kWaveLogMaxBlocks;
  return std::clamp(static_cast<int>(waiting) + 1, 2, kWaveLogMaxBlocks);
}

void ResetWaveLogDecimator(WaveLogDecimator* d) {
  if (!d) return;
  d->Active.store(false);
  d->HeaderRate.store(0);
  d->RateDivider.store(1);
  d->AvgSum = 0.0;
  d->AvgCounter = 0;
  d->Ratio = 1;
  d->Capacity = kWaveLogBlockSize;
  d->Channels = 1;
  d->NrBlocks = 2;
  ClearBlocks(d);
  PlanDecimationChain(d->Stages, 2, 1);
}

double InitWaveLogDecimator(WaveLogDecimator* d) {
  // The rate of the blocks handed to WaveLogDecimate, not the card's nominal rate: with input
  // decimation they run at a half, a quarter or an eighth of it.
  double sampleRate = g_ProcessingSampleRate;
  if (!(sampleRate > 0.0)) sampleRate = SndConfig.SampleRate;
  if (!d) return sampleRate;
  const bool active = d->Active.exchange(false);
  int ratio = 1;
  if (SndConfig.WaveSaveDownsampled) {
    const double q = sampleRate / std::max(1, SndConfig.WaveSaveSampleRate.load()) + 0.2;
    ratio = q >= 20.0 ? 20 : static_cast<int>(q);  // also keeps huge quotients in range
  }
  ratio = std::clamp(ratio, 1, 20);
  const int product = PlanDecimationChain(d->Stages, 2, ratio);
  if (SndConfig.WaveSaveAntiAlias) ratio = product;
  d->Ratio = ratio;
  d->AvgSum = 0.0;
  d->AvgCounter = 0;
  d->Capacity = kWaveLogBlockSize;
  d->Channels = 1;
  d->NrBlocks = WaveLogBlocksFor(sampleRate / ratio, d->Capacity);
  EnsureStorage(d);
  ClearBlocks(d);
  d->HeaderRate.store(C_WaveIO::HeaderSampleRate(sampleRate / ratio));
  d->RateDivider.store(ratio);
  d->Active.store(active);
  return sampleRate / ratio;
}

double InitWaveLogPassThrough(WaveLogDecimator* d) {
  // The pairs come at the rate ring 0 was last set up for: the card's processing rate live,
  // the file's rate during an off-line analysis, each divided by the ring's decimation.
  double rate;
  int divider;
  {
    std::lock_guard<CCriticalSection> lock(g_BigBufferLock);
    rate = g_BigBuffers[0].OutputRate;
    divider = std::max(1, g_BigBuffers[0].DecimationRatio);
  }
  if (!std::isfinite(rate) || rate <= 0.0) {
    rate = g_ProcessingSampleRate;
    divider = 1;
  }
  if (!d) return rate;
  const bool active = d->Active.exchange(false);
  d->Ratio = 1;
  PlanDecimationChain(d->Stages, 2, 1);
  d->AvgSum = 0.0;
  d->AvgCounter = 0;
  const double cap = 10.0 * rate;
  int capacity = cap >= kWaveLogBlockSize ? kWaveLogBlockSize : (cap > 0 ? int(cap) : 0);
  capacity = std::clamp(capacity, 512, kWaveLogBlockSize);
  d->Capacity = capacity & ~1;  // whole I/Q pairs per block
  d->Channels = 2;
  d->NrBlocks = WaveLogBlocksFor(2.0 * rate, d->Capacity);
  EnsureStorage(d);
  ClearBlocks(d);
  d->HeaderRate.store(C_WaveIO::HeaderSampleRate(rate));
  d->RateDivider.store(divider);
  d->Active.store(active);
  return rate;
}

void WaveLogDecimate(WaveLogDecimator* d, const double* x, int n) {
  if (!d || !x) return;
  if (n > 4096) n = 4096;
  if (n < 1) return;
  if (d->Ratio < 1) d->Ratio = 1;
  d->Capacity = std::clamp<int32_t>(d->Capacity, 1, kWaveLogBlockSize);
  d->NrBlocks = std::clamp<int32_t>(d->NrBlocks, 1, kWaveLogMaxBlocks);
  if (d->FillBlock < 0 || d->FillBlock >= d->NrBlocks) d->FillBlock = 0;
  int16_t* const storage = d->Storage.load(std::memory_order_acquire);
  const bool pairs = d->Channels == 2;
  const bool antiAlias = SndConfig.WaveSaveAntiAlias != 0;
  int64_t produced = d->Produced.load(std::memory_order_relaxed);
  for (int i = 0; i < n; ++i) {
    double y;
    if (antiAlias) {
      if (!DecimChainStep(d->Stages, 2, x[i], &y)) continue;
    } else {
      d->AvgSum += x[i];
      if (++d->AvgCounter < d->Ratio) continue;
      y = d->AvgSum / d->Ratio;
      d->AvgSum = 0.0;
      d->AvgCounter = 0;
    }
    const int64_t at = produced++;
    y = std::clamp(y, -32767.0, 32767.0);
    if (!(y == y)) y = 0.0;
    if (pairs && (at & 1)) {
      // The Q value goes where its I value went: into the file or away with it.
      if (d->DropPartner) {
        d->DropPartner = false;
        Drop(d, at);
        continue;
      }
    }
    const int b = d->FillBlock;
    std::atomic<int32_t>& state = d->State[b];
    std::atomic<int32_t>& fill = d->Fill[b];
    const int s = state.load(std::memory_order_acquire);
    if (s == kWaveLogFull || !storage) {
      // The GUI has not written this block yet: the ring is full.
      if (pairs && !(at & 1)) d->DropPartner = true;
      Drop(d, at);
      continue;
    }
    int f = s == kWaveLogEmpty ? 0 : fill.load(std::memory_order_relaxed);
    if (f < 0 || f >= kWaveLogBlockSize) f = 0;
    storage[static_cast<size_t>(b) * kWaveLogBlockSize + f++] = static_cast<int16_t>(y);
    fill.store(f, std::memory_order_relaxed);
    if (f >= d->Capacity) {
      state.store(kWaveLogFull, std::memory_order_release);
      d->FillBlock = b + 1 < d->NrBlocks ? b + 1 : 0;
    } else if (s == kWaveLogEmpty) {
      state.store(kWaveLogFilling, std::memory_order_release);
    }
  }
  d->Produced.store(produced, std::memory_order_relaxed);
}

int64_t TakeFirstWaveLogDrop(WaveLogDecimator* d) {
  return d ? d->FirstDrop.exchange(-1, std::memory_order_acq_rel) : -1;
}
