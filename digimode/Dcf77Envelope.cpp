// The envelope stage: mixer, low-pass, bins, delay and the presence judgement.
#include "digimode/Dcf77Envelope.h"

#include <algorithm>
#include <cmath>

#include "digimode/Dcf77Positions.h"

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

double FlushTiny(double v) { return std::fabs(v) < 1e-200 ? 0.0 : v; }

}  // namespace

CDcf77Envelope::CDcf77Envelope()
    : m_delay(static_cast<size_t>(kDcf77EnvDelayBins) *
              static_cast<size_t>(kDcf77MaxRate * kDcf77EnvBinS + 1))
{
}

void CDcf77Envelope::Reset()
{
  m_mixRe = 1;
  m_mixIm = 0;
  m_lp1Re = m_lp1Im = m_lp2Re = m_lp2Im = 0;
  m_high = m_highNow = 0;
  ResetDropLevels();
  m_hz = 0;
  m_rate = 0;  // the bins and the delay are set up again by the next block
  m_quickPresent = false;
  m_soundFrom = -1;
}

void CDcf77Envelope::ResetDropLevels()
{
  m_low = CDcf77DropMeter::kStart;
  m_drop.Reset();
}

int64_t CDcf77Envelope::EdgeDelay(double rate)
{
  // The two low-pass stages reach half of a step 1.68 time constants after it; the threshold
  // lies about half-way between the levels (a little above, as the low level creeps up between
  // drops), so a carrier edge crosses it some 1.6 time constants late.
  return static_cast<int64_t>(1.55 * rate / (2 * M_PI * kDcf77EnvLowPassHz));
}

void CDcf77Envelope::Retune(double hz, double rate)
{
  // The carrier jumped to another line: the levels of the old one mean nothing for it. A beat
  // note that drifts moves in small steps, which keep them (the narrow band loses a tenth of
  // the carrier's level only 10 Hz off).
  if (std::fabs(hz - m_hz) > kDcf77EnvRetuneHz) {
    m_bins.Mean.fill(0.0);
    m_bins.KnownFrom = m_bins.Count + (m_binFill > 0 ? 1 : 0);
    m_high = m_highNow = 0;
  }
  m_hz = hz;
  // Mixer step e^(-j w); the phasor is renormalised at every block and retune.
  const double w = 2 * M_PI * hz / rate;
  m_stepRe = std::cos(w);
  m_stepIm = -std::sin(w);
  const double norm = std::hypot(m_mixRe, m_mixIm);
  if (norm > 0.5 && norm < 2) {
    m_mixRe /= norm;
    m_mixIm /= norm;
  } else {
    m_mixRe = 1;
    m_mixIm = 0;
  }
}

void CDcf77Envelope::BeginBlock(double hz, double rate, int64_t now)
{
  Retune(hz, rate);
  m_aLp = 1 - std::exp(-2 * M_PI * kDcf77EnvLowPassHz / rate);
  m_aLow = 1 - std::exp(-1 / (kDcf77EnvLowAverageS * rate));
  if (rate != m_rate) SetRate(rate, now);
}

// Bins and the delay for a new rate.
void CDcf77Envelope::SetRate(double rate, int64_t now)
{
  const int oldLen = m_delayLen;
  const double factor = m_rate > 0 ? rate / m_rate : 1.0;
  m_binLen = std::max(1, static_cast<int>(std::lround(rate * kDcf77EnvBinS)));
  m_delayLen = kDcf77EnvDelayBins * m_binLen;
  if (!(m_rate > 0 && oldLen > 0 &&
        static_cast<size_t>(oldLen) + static_cast<size_t>(m_delayLen) <= m_delay.size())) {
    SetUpRate(rate, now);
    return;
  }
  // The rate changed while running: the bins stay (means over 10 ms whatever the rate), the
  // delayed envelope is counted anew at the new rate (oldest first, through the free space
  // behind it), and the bins' origin keeps its distance in time, as the other stages'
  // positions do. Starting them afresh would judge the next 0.85 s as silence and spoil the
  // running minute.
  float* d = m_delay.data();
  std::rotate(d, d + m_delayPos, d + oldLen);
  float* scratch = d + oldLen;
  const int64_t newLen = m_delayLen;
  for (int64_t i = 0; i < newLen; ++i)
    scratch[i] = d[std::min<int64_t>(oldLen - 1, (2 * i + 1) * oldLen / (2 * newLen))];
  std::copy(scratch, scratch + m_delayLen, d);
  m_delayPos = 0;
  const int fill = std::min(m_binLen - 1, static_cast<int>(std::lround(m_binFill * factor)));
  m_binSum = m_binFill > 0 ? m_binSum * fill / m_binFill : 0.0;
  m_binFill = fill;
  m_start = now - std::llround(static_cast<double>(now - m_start) * factor);
  m_rate = rate;
}

// The bins and the delay from nothing (at the start, or after a rate they could not follow).
void CDcf77Envelope::SetUpRate(double rate, int64_t now)
{
  m_rate = rate;
  std::fill(m_delay.begin(), m_delay.begin() + m_delayLen, 0.0f);
  m_bins.Mean.fill(0.0);
  m_delayPos = 0;
  m_binSum = 0;
  m_binFill = 0;
  m_bins.Count = 0;
  m_bins.KnownFrom = 0;
  ResetDropLevels();
  m_high = m_highNow = 0;
  m_start = now;
}

void CDcf77Envelope::Restart(double hz, double rate, const double* x, int n, int64_t from)
{
  m_mixRe = 1;
  m_mixIm = 0;
  m_lp1Re = m_lp1Im = m_lp2Re = m_lp2Im = 0;
  m_quickPresent = false;
  SetUpRate(rate, from);
  m_hz = hz;
  Retune(hz, rate);
  constexpr int kChunk = 512;
  uint8_t unused[kChunk];
  const Dcf77LockView unlocked;
  for (int done = 0; done < n; done += kChunk)
    Run(x + done, std::min(kChunk, n - done), from + done, unlocked, unused);
}

// The carrier's level for the judged bin b, its newest sample at position n.
double CDcf77Envelope::LevelOfJudged(int64_t b, int64_t n, const Dcf77LockView& lock,
                                     double low) const
{
  if (!lock.locked) return Dcf77EnvLevel_Around(m_bins, b, low);
  // The mark of the judged sample's second (its position as the state machine will count it),
  // and its bin.
  int64_t ph = (n - lock.edgeDelay - lock.phase) % lock.R;
  if (ph < 0) ph += lock.R;
  const int64_t markBin = FloorDiv(n - ph - m_delayLen - m_start, m_binLen);
  // Late in the second (after its own window) the window before the next mark, which holds
  // the sample, stands for the level before it.
  const int64_t beforeBin =
      ph >= lock.k700 ? FloorDiv(n - ph + lock.R - m_delayLen - m_start, m_binLen) : markBin;
  return Dcf77EnvLevel_Locked(m_bins, markBin, beforeBin, low);
}

bool CDcf77Envelope::Run(const double* x, int m, int64_t base, const Dcf77LockView& lock,
                         uint8_t* present)
{
  bool flash = false;
  double mixRe = m_mixRe, mixIm = m_mixIm;
  double lp1Re = m_lp1Re, lp1Im = m_lp1Im, lp2Re = m_lp2Re, lp2Im = m_lp2Im;
  const double aLp = m_aLp, aLow = m_aLow, stepRe = m_stepRe, stepIm = m_stepIm;
  double high = m_high, low = m_low;
  double lowCut = Dcf77EnvLevel_DropSampleCut(m_drop.Level());
  const int binLen = m_binLen, delayLen = m_delayLen;
  for (int j = 0; j < m; ++j) {
    // Samples that are not finite count as silence.
    double v = x[j];
    if (!(std::fabs(v) < 1e9)) v = 0;
    if (m_soundFrom < 0 && v != 0) m_soundFrom = base + j;
    lp1Re += aLp * (v * mixRe - lp1Re);
    lp1Im += aLp * (v * mixIm - lp1Im);
    lp2Re += aLp * (lp1Re - lp2Re);
    lp2Im += aLp * (lp1Im - lp2Im);
    const double t = mixRe * stepRe - mixIm * stepIm;
    mixIm = mixRe * stepIm + mixIm * stepRe;
    mixRe = t;
    const double env = 2 * std::sqrt(lp2Re * lp2Re + lp2Im * lp2Im);  // the tone's amplitude
    m_binSum += env;
    if (++m_binFill == binLen) {
      m_bins.Mean[m_bins.Count % kDcf77EnvBinRing] = m_binSum / binLen;
      ++m_bins.Count;
      m_binSum = 0;
      m_binFill = 0;
      // The level before the newest sample, for the second-mark flash.
      m_highNow = Dcf77EnvLevel_Before(m_bins, m_bins.Count - 1, low);
    }
    // The delayed sample; its bin's level once it enters a new bin.
    const int64_t pos = base + j - m_start - delayLen;
    const double delayed = m_delay[m_delayPos];
    m_delay[m_delayPos] = static_cast<float>(env);
    if (++m_delayPos == delayLen) m_delayPos = 0;
    if (pos >= 0 && pos % binLen == 0) {
      const int64_t b = pos / binLen;
      high = LevelOfJudged(b, base + j, lock, low);
      // Until a second is measured after a start: the drops that came in, however shallow,
      // set the levels, and the carrier's level is taken again with them.
      if (m_drop.Seconds() == 0 && m_drop.Look(m_bins)) {
        lowCut = Dcf77EnvLevel_DropSampleCut(m_drop.Level());
        low = m_drop.Level();
        high = LevelOfJudged(b, base + j, lock, low);
      }
      // Each second's weakest 80 ms, whatever the threshold.
      if (m_drop.Measure(m_bins, b, high)) {
        lowCut = Dcf77EnvLevel_DropSampleCut(m_drop.Level());
        // The first second measured: the drop ratio starts from its level, so the next drop is
        // found however shallow the keying (averaged from the start value, it would take a few
        // drops to get there).
        if (m_drop.Seconds() == 1) low = m_drop.Level();
      }
    }
    const double thr = high * 0.5 * (1 + low);
    present[j] = pos >= 0 && delayed > thr ? 1 : 0;
    // The drop ratio from the samples well below the carrier (not the edges): in the lower
    // quarter between the drop level measured and the carrier's. Exact silence (a muted input
    // before the signal) is no drop.
    if (high > 0 && delayed > 0 && delayed < high * lowCut) low += aLow * (delayed / high - low);
    // The flash follows the input at once, against the level before it.
    const bool onNow = env > m_highNow * 0.5 * (1 + low);
    if (m_quickPresent && !onNow) flash = true;
    m_quickPresent = onNow;
  }
  m_mixRe = mixRe;
  m_mixIm = mixIm;
  m_lp1Re = lp1Re;
  m_lp1Im = lp1Im;
  m_lp2Re = lp2Re;
  m_lp2Im = lp2Im;
  m_high = high;
  m_low = low;
  return flash;
}

void CDcf77Envelope::EndBlock()
{
  m_lp1Re = FlushTiny(m_lp1Re);
  m_lp1Im = FlushTiny(m_lp1Im);
  m_lp2Re = FlushTiny(m_lp2Re);
  m_lp2Im = FlushTiny(m_lp2Im);
  m_high = FlushTiny(m_high);
}
