#pragma once
// The carrier search of the time-signal decoder: which tone in the receiver's audio is the time
// signal's carrier.
//
// Every 1.375 s (once a line has been found eight times, every 4.375 s) a Hann-windowed FFT of
// about 0.2 to 0.4 s of audio adds to an averaged power spectrum; silent collections are
// skipped, and before the first one that counts exact silence (a muted input) is not
// collected, so the first collection begins with the signal. Of its clear lines between 100 and 3,000 Hz the one whose level was seen to drop
// (the second marks) is the carrier, not a stronger steady beat note beside it; the strongest
// line only while none has dropped yet. A line that has shown keying stays the carrier while it
// is there (a clear line near where it was, so a drifting beat note is followed), though most
// collections, 0.2 to 0.4 s each, hold no drop of it; a search that misses it keeps the
// frequency, and only after three such searches in a row (about 13 s) is it taken as gone.
//
// Contract to the envelope: Hz() is the carrier's frequency, at least 100 Hz (650 Hz after a
// reset, until a search finds a line); it moves only when a search finds one, or to a fixed
// frequency the caller sets. Feed tells where in the samples it moved; the collection it was
// found in stays readable until the next one begins.
#include <cstdint>
#include <vector>

// The longest transform (the search buffers' size).
constexpr int kDcf77SearchMaxLen = 16384;

class CDcf77CarrierSearch {
public:
  CDcf77CarrierSearch();  // sizes the buffers once: searching never allocates
  // Back to 650 Hz with nothing averaged.
  void Reset();

  // fixedHz between 0 and 1 MHz (both excluded) sets the frequency instead of searching; any
  // other value searches.
  void SetFixed(double fixedHz);
  // Before each block of samples at `rate`, `now` the position of its first sample: a new rate
  // starts the average afresh.
  void SetRate(double rate, int64_t now);
  // Collects the n samples from position `pos` (values that are not finite count as 0) and
  // searches when a collection is complete. Returns the number of samples taken: all n, or up
  // to the one that completed a search (the frequency may have moved from the next sample on).
  int Feed(const double* x, int n, int64_t pos);

  // The carrier's frequency (Hz), at least 100.
  double Hz() const { return m_hz >= 100 ? m_hz : 100; }
  // The samples of the last complete collection and the position of its first.
  const double* Collected() const { return m_buf.data(); }
  int CollectedLength() const { return m_len; }
  int64_t CollectedFrom() const { return m_collectedFrom; }

  // The transform length for a rate: the largest power of two up to 0.4 s of samples,
  // 256 .. kDcf77SearchMaxLen.
  static int SearchLength(double rate);
  // Searches the given collection of SearchLength(rate) samples (for tests).
  void SearchCollected(const double* x, double rate);

private:
  void Search(double rate);
  int ChooseLine(const int* cand, int nCand, double rate, bool& keyedLine);
  double DipRatio(double hz, double rate) const;

  std::vector<double> m_buf, m_re, m_im, m_avg;
  std::vector<double> m_keyed;  // per bin: averaged evidence that the line dropped
  double m_hz = 650;
  double m_keyedHz = 0;   // the line that has shown keying (0: none yet)
  int32_t m_keyedMissed = 0;  // searches in a row that found no clear line near it
  bool m_searching = true;
  int32_t m_len = 0;      // transform length for m_rate (0: not set up)
  double m_rate = 0;
  int32_t m_fill = 0;     // samples collected
  int64_t m_next = 0;     // position at which the next collection starts
  int64_t m_collectedFrom = 0;  // position of the collection's first sample
  int32_t m_count = 0;    // spectra averaged (silent collections do not count)
  int32_t m_found = 0;    // searches that found a clear line
};
