#pragma once
// The envelope stage of the time-signal decoder: the carrier's amplitude in a narrow band
// around its frequency, and for each sample whether the carrier is present.
//
// Per sample a complex mixer at the carrier's frequency and a two-stage low-pass (30 Hz each)
// give the tone's amplitude; its means over 10 ms bins (Dcf77EnvBins) give the carrier's level
// around each sample (Dcf77EnvLevels.h) and the drop level (CDcf77DropMeter). A sample is
// judged kDcf77EnvDelayBins bins after it came in, so the windows after it are known: present
// while its amplitude lies above the middle between the carrier's level and the drop level
// (the drop ratio `low`, averaged over the samples well below the carrier, so it holds when
// the carrier fades; the samples it is averaged from are picked by the drop level measured
// whatever the threshold, so a threshold that misses shallow drops does not keep itself). A
// beat note that drifts keeps its levels; a jump of more than 10 Hz to another line starts
// them afresh.
//
// Contract from the carrier search: the frequency before each block (and wherever it moves).
// Contract from the second lock: where the second marks lie, as values at the start of each
// run (Dcf77LockView). Contract to the debounce: present[] for each sample of a run, the
// samples Delay() behind the input; a flash (the newest sample fell below its level) follows
// the input at once. Nothing here allocates after the constructor (the delay for rates up to
// 1 MHz, about 3 MB).
#include <cstdint>
#include <vector>

#include "digimode/Dcf77DropMeter.h"
#include "digimode/Dcf77EnvLevels.h"

constexpr double kDcf77EnvLowPassHz = 30;  // corner of each low-pass stage
constexpr double kDcf77EnvRetuneHz = 10;   // a carrier jump beyond this starts the levels afresh
constexpr double kDcf77EnvLowAverageS = 0.3;  // time constant of the drop ratio

// What the second lock says at the start of a run: whether the phase is locked, the current
// second mark, and the nominal second (R), 700 ms (k700) and the envelope's edge delay in
// samples.
struct Dcf77LockView {
  bool locked = false;
  int64_t phase = 0;
  int64_t R = 0, k700 = 0, edgeDelay = 0;
};

class CDcf77Envelope {
public:
  CDcf77Envelope();
  void Reset();

  // Before each block: the carrier's frequency `hz`, the rate of the samples and the position
  // `now` of the block's first sample. A jump of the frequency forgets the levels; a new rate
  // sets up the bins and the delay (counted anew when the rate changes while running).
  void BeginBlock(double hz, double rate, int64_t now);
  // The carrier moved to `hz` from the next sample on (same rules as at a block's start).
  void Retune(double hz, double rate);
  // Position of the first sample the bins and the delay hold.
  int64_t Start() const { return m_start; }
  // All it took before position `pos` was exact silence (a muted input before the signal).
  bool SilentBefore(int64_t pos) const { return m_soundFrom < 0 || m_soundFrom >= pos; }
  // Starts afresh at position `from` tuned to `hz` and takes the n samples x from there again
  // (n at most Delay(): none of them is judged yet, or all before them were silence). So the
  // carrier found in the first collection after a start (or after silence) is used from there.
  void Restart(double hz, double rate, const double* x, int n, int64_t from);
  // Samples from the input to the sample judged.
  int64_t Delay() const { return m_delayLen; }
  // Samples from a carrier edge to its crossing of the threshold at `rate` (taken a little
  // short: the decoded time may lag by a fraction of a millisecond but does not run ahead).
  static int64_t EdgeDelay(double rate);

  // The m samples x from position `base`: present[j] is the judgement of the sample Delay()
  // before x[j]. True when the newest samples' level fell (a second mark to flash).
  bool Run(const double* x, int m, int64_t base, const Dcf77LockView& lock, uint8_t* present);
  // After the last run of a block.
  void EndBlock();

  // For tests: the drop level.
  double DropLevel() const { return m_drop.Level(); }

private:
  void SetRate(double rate, int64_t now);
  void SetUpRate(double rate, int64_t now);
  void ResetDropLevels();
  double LevelOfJudged(int64_t b, int64_t n, const Dcf77LockView& lock, double low) const;

  // Mixer phasor and step, two low-pass stages (I, Q) and their coefficient.
  double m_mixRe = 1, m_mixIm = 0, m_stepRe = 1, m_stepIm = 0;
  double m_lp1Re = 0, m_lp1Im = 0, m_lp2Re = 0, m_lp2Im = 0;
  double m_aLp = 0, m_aLow = 0;
  double m_high = 0;      // the carrier's level around the judged sample
  double m_low = 0.3;     // the drop ratio (0 .. 1)
  double m_highNow = 0;   // the carrier's level before the newest sample (the flash)
  bool m_quickPresent = false;  // the newest sample lies above the threshold
  CDcf77DropMeter m_drop;
  // The envelope of the last m_delayLen samples (the sample judged is the oldest) and the
  // bins (m_binFill samples of the next one summed in m_binSum).
  std::vector<float> m_delay;
  Dcf77EnvBins m_bins;
  double m_rate = 0;  // the rate the bins and the delay were set up for
  int32_t m_binLen = 1, m_delayLen = 0, m_delayPos = 0, m_binFill = 0;
  double m_binSum = 0;
  int64_t m_start = 0;  // position of the first sample of bin 0
  int64_t m_soundFrom = -1;  // position of the first sample that was not 0 (-1: none yet)
  double m_hz = 0;      // the frequency tuned (a jump starts the levels afresh)
};
