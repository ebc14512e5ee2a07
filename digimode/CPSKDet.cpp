// BPSK / QPSK receiver.
#include "digimode/CPSKDet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "control/Remez.h"
#include "digimode/DigimodeSettings.h"
#include "digimode/DigimodeShared.h"
#include "digimode/PskTables.h"
#include "engine/CDec2FIR.h"
#include "engine/Cfft.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Blackman-windowed sinc low-pass for decimation by `factor`, cut-off at half the output rate,
// DC gain 1.
template <int Taps>
struct DecimationTable {
  double c[Taps];
  explicit DecimationTable(int factor)
  {
    const double fc = 0.5 / factor;
    double sum = 0.0;
    for (int i = 0; i < Taps; ++i) {
      const double m = i - (Taps - 1) / 2.0;
      const double sinc = m == 0.0 ? 2.0 * fc : std::sin(kTwoPi * fc * m) / (kPi * m);
      const double w = 0.42 - 0.5 * std::cos(kTwoPi * i / (Taps - 1)) + 0.08 * std::cos(2 * kTwoPi * i / (Taps - 1));
      c[i] = sinc * w;
      sum += c[i];
    }
    for (double& v : c) v /= sum;
  }
};

const double* Dec3Table()
{
  static const DecimationTable<27> t(3);
  return t.c;
}

const double* Dec4Table()
{
  static const DecimationTable<35> t(4);
  return t.c;
}

// The third stage decimates to about 20 samples per symbol, by 1 to 4: at 5,512.5 Hz it is 1
// from 30 Bd on, at the higher card rates it is not. Without it, 31.25 Bd at 22,050 Hz and
// above would have 40 to 85 samples per symbol: the 79-tap filters would span less than two
// symbols, and the wide one, designed for that rate, would pass a few hertz only and fall off
// up to its cut-off, so the discriminator would see the lower of a transmission's two opening
// tones and steer the wrong way.
int ThirdStageFactor(double fs, double ts, int firstTwo)
{
  const double v = std::round(fs * ts / (20.0 * firstTwo));
  return v < 1.0 || !std::isfinite(v) ? 1 : v > 4.0 ? 4 : static_cast<int>(v);
}

int DecimationTaps(int factor) { return factor == 2 ? 45 : factor == 3 ? 27 : factor == 4 ? 35 : 0; }

const double* DecimationCoeffs(int factor)
{
  return factor == 2 ? g_Dec2FirCoeffs : factor == 3 ? Dec3Table() : factor == 4 ? Dec4Table() : nullptr;
}

// The narrow set: a raised-cosine pulse 1.75 symbols long (samplesPerSymbol decimated samples
// per symbol; at most the 79 taps), DC gain 1. The filter matched to the transmitted two-symbol
// cosine pulse would leave a sixth of each neighbouring symbol in a symbol sample; the shorter
// pulse leaves less at a small cost in noise, which the loop-back benchmark shows as fewer
// errors at low SNR, above all for QPSK. A low-pass whose stop band began at half the symbol
// rate would remove the tones of a run of phase reversals, the very pattern that carries the
// zeros and the timing, and the receiver would decode nothing.
void NarrowPulseFilter(double samplesPerSymbol, double* h)
{
  std::fill(h, h + kPskDetTaps, 0.0);
  double span = 1.75 * samplesPerSymbol;
  if (!(span >= 1.0)) span = 1.0;
  if (span > kPskDetTaps + 1) span = kPskDetTaps + 1;
  const int half = kPskDetTaps / 2;
  double sum = 0.0;
  for (int k = -half; k <= half; ++k) {
    const double t = k / span;  // -0.5..0.5 inside the pulse
    if (std::fabs(t) >= 0.5) continue;
    h[half + k] = 0.5 + 0.5 * std::cos(kTwoPi * t);
    sum += h[half + k];
  }
  if (!(sum > 0.0)) {
    h[half] = 1.0;
    return;
  }
  for (int k = 0; k < kPskDetTaps; ++k) h[k] /= sum;
}

void CentreImpulse(double* h, int taps)
{
  std::fill(h, h + taps, 0.0);
  h[taps / 2] = 1.0;
}

constexpr double kRefKeep = 0.6;  // carrier reference: weight of the past per symbol
constexpr double kRotKeep = 0.9;  // rotation per symbol: weight of the past
constexpr double kIsiShift = 0.1;  // decision threshold along the reference, of its length
constexpr int kViterbiDelay = 20;  // decided bit: bit 20 of the path histories
// Signal presence: the step means average over about 30 symbols; a signal is there above
// kSignalThere and gone below kSignalGone on the filter outputs (noise stays near 0.1 there,
// their neighbouring samples being alike), above kBroadSignalThere and below kBroadSignalGone
// on their broad input (noise stays near 0.03 and below 0.08 there; a BPSK31 signal 50 Hz
// off at -6 dB in 2,500 Hz reaches 0.15-0.2).
constexpr double kPresenceSymbols = 30.0;
constexpr double kSignalThere = 0.25;
constexpr double kSignalGone = 0.15;
constexpr double kBroadSignalThere = 0.12;
constexpr double kBroadSignalGone = 0.09;
// The spectrum search: a power spectrum of the decimated input, its frames about three
// symbols long, averaged over kSpectrumSeconds. A signal is found in a band 1.5 symbol rates
// wide whose power exceeds that of both bands of its width beside it (half a width away) by
// kSignalAboveFloor times theirs and by kSignalAboveNoise times the noise in such a band (the
// spectrum's median), the two beside it being level to within kFloorLevel; the strongest within
// kSearchReach symbol rates of the mixer counts. A filter edge, a slope or a broad hump of the
// noise floor is never well above both sides, so it finds nothing there.
// - Beyond kNearSymbolRates symbol rates, found in kFarSignalFrames frames running on the same
//   side and standing out more than anything nearer, it is far off: unless the filter outputs
//   receive a signal, the wide AFC steers straight towards it, at full speed from
//   kFullSteerSymbolRates symbol rates away.
// - Nearer, its power against the noise in 2,500 Hz tells whether a signal is there: from
//   kSpectrumSignalThereDb to below kSpectrumSignalGoneDb. A weak QPSK signal at -6 dB leaves the
//   step means next to nothing at the fourth power, and the AFC would wait; far weaker signals
//   do better with the AFC holding still, so the mark is set between.
constexpr double kSpectrumSeconds = 1.0;
constexpr double kSignalAboveNoise = 1.0;
constexpr double kSignalAboveFloor = 1.5;
constexpr double kFloorLevel = 0.3;
constexpr double kSearchReach = 4.0;
constexpr double kNearSymbolRates = 0.4;
constexpr int kFarSignalFrames = 3;
constexpr double kFullSteerSymbolRates = 2.0;
constexpr double kSpectrumSignalThereDb = -7.0;
constexpr double kSpectrumSignalGoneDb = -8.0;
// The AFC's constants hold for input samples at kAfcRefRate and the engine's blocks of
// kAfcRefBlock seconds (4,096 samples at 11,025 Hz).
constexpr double kAfcRefRate = 5512.5;
constexpr double kAfcRefBlock = 2048.0 / kAfcRefRate;
constexpr double kAfcA = 0.99966666666666667;
constexpr double kAfcB = 0.000083333333333333;
// Once the wide AFC has carried the mixer past the signal (the discriminator turns against F
// while F, above kAfcBrakeAbove, about 3.5 Hz, still drives the mixer on), F fades with a time
// constant of kAfcBrakeSeconds: without it the loop, having gathered speed over a pull-in of
// 100 Hz, went nearly 20 Hz beyond the signal and rang for seconds. Approaching the signal, and
// near it, the loop is as before.
constexpr double kAfcBrakeAbove = 0.004;
constexpr double kAfcBrakeSeconds = 0.5;
// From a (re)start the AFC runs at once for kAfcStartSeconds, signal or not (see
// ProcessDecimated).
constexpr double kAfcStartSeconds = 1.5;
constexpr double kOnsetRise = 1.6;  // 2 dB
constexpr double kOnsetSymbols = 4.0;
constexpr double kOnsetBaseSeconds = 5.0;
constexpr double kOffsetFall = 0.25;  // 6 dB
// Symbols in a row outside the phase error's windows before the discriminator steers (see
// SymbolDecision).
constexpr int kUncountedRun = 3;

}  // namespace

CPSKDet::~CPSKDet() = default;

CPSKDet::CPSKDet() : m_TieRng(0x5053u)
{
  std::memset(m_Reverse, 0, sizeof(m_Reverse));
  CentreImpulse(m_W, kPskDetTaps);
  CentreImpulse(m_N, kPskDetTaps);
  std::fill(std::begin(m_Energy), std::end(m_Energy), 0.0);
  std::fill(std::begin(m_PathMetric), std::end(m_PathMetric), 0.0);
  std::fill(std::begin(m_History), std::end(m_History), 0u);
}

bool CPSKDet::DesignFilter(double cutoff, int taps, double* h)
{
  if (!h || taps < 1 || taps > kPskDetTaps || !(cutoff > 0.0 && cutoff < 0.5)) return false;
  double t = 3.0 / taps;
  if (t > 0.95 * cutoff) t = 0.95 * cutoff;
  double bands[4] = {0.0, cutoff - t, cutoff, 0.5};
  const double desired[2] = {1.0, 0.00005};
  const double weight[2] = {1.0, 20.0};
  return Remez_DesignFIR(h, taps, 2, bands, desired, weight, REMEZ_BANDPASS);
}

bool CPSKDet::Init(double fs)
{
  if (!(fs >= 1.0)) fs = 1.0;
  m_fs = fs;
  const double rate = DigimodeSettings.symbol_rate;
  m_Ts = rate > 0.0 && std::isfinite(rate) ? 1.0 / rate : 0.032;
  m_Modulation = DigimodeSettings.Modulation;
  m_Codeset = DigimodeSettings.CodesetNr;

  // 1. Rings, energies, symbols.
  for (Stage& s : m_Stage) {
    std::fill(std::begin(s.ring), std::end(s.ring), cplx());
    s.pos = s.fill = 0;
  }
  std::fill(std::begin(m_Ring), std::end(m_Ring), cplx());
  m_RingPos = 0;
  std::fill(std::begin(m_Energy), std::end(m_Energy), 0.0);
  std::fill(std::begin(m_Sym), std::end(m_Sym), cplx());
  std::fill(std::begin(m_AfcHist), std::end(m_AfcHist), cplx());
  m_UncountedRun = 0;
  for (StepCoherence& s : m_Steps) {
    std::fill(std::begin(s.past), std::end(s.past), cplx());
    std::fill(std::begin(s.pastPhase), std::end(s.pastPhase), 0.0);
    s.pos = 0;
    s.mean = cplx();
  }
  m_SignalPresent = false;
  m_PowerFast = m_PowerSlow = RunningMean();

  // 2. Reverse Varicode: code without trailing zeros and without its final 1 -> character.
  std::memset(m_Reverse, 0, sizeof(m_Reverse));
  for (int c = 0; c < 256; ++c) {
    uint32_t code = VaricodeTable[c];
    if (code == 0) continue;
    while ((code & 1) == 0) code >>= 1;
    code >>= 1;
    if (code < 2048) m_Reverse[code] = static_cast<uint8_t>(c);
  }

  // 3. Decimation factors.
  const double r = rate;
  const int d1 = r >= 70 ? 2 : r >= 5 ? 3 : 4;
  const int d2 = r >= 70 ? 1 : r >= 50 ? 2 : r >= 8 ? 3 : 4;
  const int d3 = ThirdStageFactor(fs, m_Ts, d1 * d2);
  const int factors[3] = {d1, d2, d3};
  for (int i = 0; i < 3; ++i) {
    m_Stage[i].factor = factors[i];
    m_Stage[i].taps = DecimationTaps(factors[i]);
    m_Stage[i].table = DecimationCoeffs(factors[i]);
  }
  m_Td = d1 * d2 * d3 / fs;
  m_AfcBrake = std::exp(-m_Td / kAfcBrakeSeconds);
  {
    // The loop's constants hold per decimated sample at the reference input rate; elsewhere
    // they are scaled so that the loop behaves alike in time.
    const double rho = m_Td / (d1 * d2 * ThirdStageFactor(kAfcRefRate, m_Ts, d1 * d2) / kAfcRefRate);
    m_AfcKeep = std::pow(kAfcA, rho);
    m_AfcGainE = kAfcB * rho;
    m_AfcLimit = 0.15 * rho;
  }
  const double p = m_Ts / m_Td;
  m_P = p >= kPskDetMaxSamplesPerSymbol ? kPskDetMaxSamplesPerSymbol : static_cast<int>(p);
  m_SpectrumN = Cfft::kMinSize;
  while (m_SpectrumN < 3 * m_P && m_SpectrumN < kPskDetSpectrumPoints) m_SpectrumN *= 2;
  // The Hann window taken at the middle of each sample (the transform's own is one sample
  // longer, which the thresholds were not set with).
  if (!m_SpectrumFft || m_SpectrumFft->GetSize() != m_SpectrumN)
    m_SpectrumFft = std::make_unique<Cfft>(m_SpectrumN, true, Cfft::kWindowRectangle);
  for (int i = 0; i < m_SpectrumN; ++i) m_SpectrumWindow[i] = 0.5 - 0.5 * std::cos(kTwoPi * (i + 0.5) / m_SpectrumN);
  ResetSpectrum();

  // 4. Output filters: wide at 1.4, narrow at 0.5 times the symbol rate.
  if (!DesignFilter(1.4 * m_Td / m_Ts, kPskDetTaps, m_W)) CentreImpulse(m_W, kPskDetTaps);
  NarrowPulseFilter(m_Ts / m_Td, m_N);

  // 5. Tracking state.
  m_AgcAvg = 1.0;
  m_Quality = 0.4;
  m_ReversalRun = m_SteadyRun = 0;
  m_Ref = m_Rot = cplx();
  m_Phase = 0.0;
  m_PhaseInc = 0.0;
  m_AfcOffset = m_AfcF = m_AfcE = 0.0;
  m_LastFreq = 1000.0;
  m_FirstBlock = true;
  m_AfcMoved = false;
  m_Pos = 0;
  m_TimeInSymbol = 0.0;
  m_Chosen = m_Best = 0;
  m_Acc = 0;
  m_PrevZero = false;
  m_SquelchHist = 0;
  m_TieRng.seed(0x5053u);
  std::fill(std::begin(m_PathMetric), std::end(m_PathMetric), 0.0);
  std::fill(std::begin(m_History), std::end(m_History), 0u);
  const cplx steady[4] = {1.0, 1.0, 1.0, 1.0};
  double metric[4];
  QpskBranchMetrics(steady, metric);
  for (int i = 0; i < 613; ++i) ViterbiStep(metric);
  g_TuningScopeBuffer.Flag.store(0);
  return true;
}

double CPSKDet::ProcessSamples(const double* x, int n, double freq)
{
  if (!(m_Td > 0.0) || !x || n < 1) return freq;
  if (!std::isfinite(freq)) freq = m_LastFreq;
  // The terminal's AFC box acts from this block on.
  m_UseAfc = DigimodeSettings.use_afc;
  m_NarrowAfc = DigimodeSettings.narrow_afc;
  // The engine hands back the frequency this receiver returned, and the mixer goes on where it
  // is. Any other frequency (the user's, the first one) and a block without AFC start the mixer
  // there afresh.
  if (m_FirstBlock || freq != m_LastFreq || !m_UseAfc) {
    m_PhaseInc = kTwoPi * freq / m_fs;
    m_AfcF = m_AfcOffset = 0.0;
    m_AfcMoved = false;
    m_FirstBlock = false;
    m_GivenFreq = freq;
    m_StartLeft = kAfcStartSeconds;
    m_StartInc = m_PhaseInc;
    m_StartMoved = false;
    // The spectrum so far lies elsewhere against a mixer set anew.
    if (freq != m_LastFreq) ResetSpectrum();
  }
  for (int i = 0; i < n; ++i) {
    const double v = std::isfinite(x[i]) ? x[i] : 0.0;
    cplx z(v * std::cos(m_Phase), v * std::sin(m_Phase));
    m_Phase += m_PhaseInc + m_AfcOffset;
    if (m_Phase > kTwoPi || m_Phase < -kTwoPi) m_Phase = std::fmod(m_Phase, kTwoPi);
    bool out = true;
    for (Stage& s : m_Stage) {
      if (s.factor <= 1) continue;
      s.pos = s.pos == 0 ? s.taps - 1 : s.pos - 1;
      s.ring[s.pos] = z;
      s.ring[s.pos + s.taps] = z;
      if (++s.fill < s.factor) {
        out = false;
        break;
      }
      s.fill = 0;
      cplx acc;
      const cplx* r = s.ring + s.pos;
      for (int k = 0; k < s.taps; ++k) acc += s.table[k] * r[k];
      z = acc;
    }
    if (out) ProcessDecimated(z);
  }
  // While the AFC follows a signal, the frequency moves by its offset F over each reference
  // block: the loop integrates twice. Taken in time, not once per block of whatever length, the
  // loop behaves alike at every rate; counted per block of 4,096 samples at 44.1 or 48 kHz it
  // had sixteen times the gain and rang. Without AFC, and until it has followed a signal, the
  // given frequency comes back as it is (no rounding through the increment).
  if (m_UseAfc && m_AfcRuns) {
    m_PhaseInc += m_AfcOffset * (n / m_fs) / kAfcRefBlock;
    m_AfcMoved = true;
  }
  m_LastFreq = m_AfcMoved ? m_PhaseInc * m_fs / kTwoPi : m_GivenFreq;
  return m_LastFreq;
}

void CPSKDet::ProcessDecimated(cplx z)
{
  m_RingPos = m_RingPos == 0 ? kPskDetTaps - 1 : m_RingPos - 1;
  m_Ring[m_RingPos] = z;
  m_Ring[m_RingPos + kPskDetTaps] = z;
  cplx a, b;
  const cplx* r = m_Ring + m_RingPos;
  for (int k = 0; k < kPskDetTaps; ++k) {
    a += m_W[k] * r[k];
    b += m_N[k] * r[k];
  }

  // AGC on the wide output.
  const double m = std::abs(a);
  m_AgcAvg = m > m_AgcAvg ? 0.996 * m_AgcAvg + 0.004 * m : 0.999 * m_AgcAvg + 0.001 * m;
  if (m_AgcAvg >= 1.0) {
    a /= m_AgcAvg;
    b /= m_AgcAvg;
  }

  // Tuning scope: narrow output samples.
  T_TuningScopeBuffer& scope = g_TuningScopeBuffer;
  if (scope.Flag.load(std::memory_order_relaxed) != 0) {
    if (TuningScope_Append(b.real(), b.imag(), 6)) scope.SampleRate.store(1.0 / m_Td);
    if (scope.FillCount.load() >= kTuningScopeEntries) scope.Flag.store(0);
  }

  // AFC, only while a signal is there: on noise the discriminator and the phase errors wander,
  // and on silence the last phase error stays, so the frequency would walk away.
  SignalPresence(z, a, b);
  // From a (re)start, and when the input's power rises by kOnsetRise within a few symbols over
  // its level of the last seconds (a transmission begins), the AFC runs at once for
  // kAfcStartSeconds: the presence measures need a third of a second and more to see a signal,
  // and a transmission's opening reversals, which pull best, would pass unused. Has none shown
  // by then, the mixer returns to where it was.
  const double power = std::norm(z);
  const double kFast = m_Td / (kOnsetSymbols * m_Ts), kSlow = m_Td / kOnsetBaseSeconds;
  m_PowerFast.Add(power, kFast);
  m_PowerSlow.Add(power, kSlow);
  const double fast = m_PowerFast.Mean(), slow = m_PowerSlow.Mean();
  if (!m_SignalPresent && !(m_StartLeft > 0.0) && fast > kOnsetRise * slow && fast > 1e-12) {
    m_StartLeft = kAfcStartSeconds;
    m_StartInc = m_PhaseInc;
    m_StartMoved = m_AfcMoved;
  }
  // When the level falls to a quarter (a transmission ends), the spectrum so far would show the
  // signal for seconds more and keep the AFC running on what follows: it starts afresh, and the
  // level of the last seconds is the new one.
  if (fast < kOffsetFall * slow) {
    ResetSpectrum();
    m_PowerSlow.Set(fast);
  }
  if (m_StartLeft > 0.0) {
    m_StartLeft -= m_Td;
    if (m_StartLeft <= 0.0 && !m_SignalPresent) {
      m_PhaseInc = m_StartInc;
      m_AfcF = m_AfcOffset = 0.0;
      m_AfcMoved = m_StartMoved;
    }
  }
  m_AfcRuns = m_SignalPresent || m_StartLeft > 0.0;
  m_AfcHist[2] = m_AfcHist[1];
  m_AfcHist[1] = m_AfcHist[0];
  m_AfcHist[0] = a;
  if (m_UseAfc && m_AfcRuns) {
    double& f = m_AfcF;
    const double keep = m_AfcKeep, ge = m_AfcGainE, gd = kAfcB, lim = m_AfcLimit;
    if (m_NarrowAfc) {
      const double e = std::clamp(m_AfcE, -0.01, 0.01);
      f = keep * f + ge * e;
    } else {
      const cplx& z0 = m_AfcHist[0];
      const cplx& z1 = m_AfcHist[1];
      const cplx& z2 = m_AfcHist[2];
      double d = (z0.real() - z2.real()) * z1.imag() - (z0.imag() - z2.imag()) * z1.real();
      // A signal beyond the filters' reach: straight towards it, the nearer the slower.
      if (m_FarSignal) d = -lim * std::clamp(m_FarOffset * m_Ts / kFullSteerSymbolRates, -1.0, 1.0);
      d = std::clamp(d, -lim, lim);
      if (f * d < 0.0 && std::fabs(f) > kAfcBrakeAbove) f *= m_AfcBrake;
      const double e = m_AfcE;
      if (std::fabs(f) > 0.012 || m_FarSignal || m_UncountedRun >= kUncountedRun) {
        f = keep * f + gd * d;
      } else {
        f = (e > -0.048 && f <= 0.0) ? keep * f + ge * e : keep * f + gd * d;
        f = (e < 0.048 && f >= 0.0) ? keep * f + ge * e : keep * f + gd * d;
      }
    }
    // F is the offset at the reference rate (see ProcessSamples for the frequency's own move).
    m_AfcOffset = f * kAfcRefRate / m_fs;
  } else {
    // The mixer stays where the frequency has got to; F fades as it would without an error,
    // so a signal lost for a moment is followed on at nearly its pace, and one after a long
    // pause starts afresh.
    m_AfcF *= m_AfcKeep;
    m_AfcOffset = 0.0;
  }

  // Symbol timing on the narrow output.
  if (m_P < 1) return;  // a symbol rate the decimation cannot serve
  double p = std::norm(b);
  // Large values are limited to 4.0. Replacing them by 1.0 instead would, while the AGC is
  // still rising at the start of a signal, count the symbol peaks below the edges between
  // them, and the sampling point would start at the edges and take a hundred symbols to leave.
  if (p > 4.0) p = 4.0;
  m_Energy[m_Pos] = 0.99 * m_Energy[m_Pos] + 0.01 * p;
  if (m_Pos == (m_P / 2 + m_Chosen) % m_P) m_Chosen = m_Best;
  const bool symbolInstant = m_Pos == m_Chosen;
  m_TimeInSymbol += m_Td;
  if (m_TimeInSymbol >= m_Ts) {
    m_TimeInSymbol -= m_Ts;
    m_Pos = 0;
    m_Best = 0;
    for (int i = 1; i < m_P; ++i)
      if (m_Energy[i] > m_Energy[m_Best]) m_Best = i;
  } else if (m_Pos + 1 < kPskDetEnergySize) {
    ++m_Pos;
  }
  if (symbolInstant) SymbolDecision(b);
}

// Whether a signal is there. A PSK signal turns by the same angle over every symbol length,
// apart from its data: the step from an output sample to the one a symbol earlier, squared for
// BPSK (a reversal drops out) and to the fourth power for QPSK, points the same way all the
// time; on noise it points anywhere, and silence gives none. So the mean of these steps as
// unit vectors is near 1 for a signal and near 0 otherwise, independent of the symbol timing
// and of the level. The mixer's own turn over the step is taken out, so the signal's steps stay
// alike while the AFC moves the mixer towards it. The decimated input of the output filters
// (which passes a signal as far off as the AFC can pull, a hundred hertz and more at 31.25 Bd,
// where the wide output would hardly pass one 50 Hz off), the wide output (less noise, for a
// weak signal some 20 Hz off) and the narrow output (least noise, near the centre) all count.
double CPSKDet::StepCoherence::Step(cplx z, double mixerPhase, int samplesPerSymbol, int modulation)
{
  cplx d = z * std::conj(past[pos]) * std::polar(1.0, pastPhase[pos] - mixerPhase);
  past[pos] = z;
  pastPhase[pos] = mixerPhase;
  pos = (pos + 1) % samplesPerSymbol;
  const double dn = std::norm(d);
  cplx u;
  if (dn > 1e-30) {
    u = d * d / dn;
    if (modulation == 9) u *= u;
  }
  const double k = 1.0 / (kPresenceSymbols * samplesPerSymbol);
  mean += k * (u - mean);
  return std::abs(mean);
}

void CPSKDet::SignalPresence(cplx decimated, cplx wide, cplx narrow)
{
  if (m_P < 1) return;  // no symbol length: never a signal, the AFC holds
  const double broad = m_Steps[0].Step(decimated, m_Phase, m_P, m_Modulation);
  const double filtered = std::max(m_Steps[1].Step(wide, m_Phase, m_P, m_Modulation),
                                   m_Steps[2].Step(narrow, m_Phase, m_P, m_Modulation));
  SpectrumSearch(decimated);
  // The narrow AFC reaches a few hertz only: the broad measure and a signal far off would start
  // it on signals it can only be pulled away by. The wide AFC also follows a signal far off.
  const bool inSpectrum = m_SpectrumSnrDb >= (m_SignalPresent ? kSpectrumSignalGoneDb : kSpectrumSignalThereDb);
  // A signal the filters pass is received; the AFC stays with it.
  if (filtered > kSignalThere) m_FarSignal = false;
  if (m_NarrowAfc) {
    m_SignalPresent = inSpectrum || filtered > (m_SignalPresent ? kSignalGone : kSignalThere);
    m_FarSignal = false;
  } else if (m_SignalPresent) {
    m_SignalPresent = inSpectrum || m_FarSignal || broad >= kBroadSignalGone || filtered >= kSignalGone;
  } else {
    m_SignalPresent = inSpectrum || m_FarSignal || broad > kBroadSignalThere || filtered > kSignalThere;
  }
}

// A weak signal far off leaves nothing for the step means at the fourth power (QPSK at -6 dB in
// 2,500 Hz reads as noise there) and hardly passes the output filters, but in the spectrum of
// the decimated input it stands well above the noise (by about 10 times at -6 dB). The search
// runs once a frame; its findings hold until the next.
void CPSKDet::SpectrumSearch(cplx decimated)
{
  const double w = m_SpectrumWindow[m_SpectrumFill];
  m_SpectrumFrame[2 * m_SpectrumFill] = w * decimated.real();
  m_SpectrumFrame[2 * m_SpectrumFill + 1] = w * decimated.imag();
  if (++m_SpectrumFill < m_SpectrumN) return;
  m_SpectrumFill = 0;
  SpectrumFrame();
}

void CPSKDet::ResetSpectrum()
{
  std::fill(std::begin(m_SpectrumPower), std::end(m_SpectrumPower), 0.0);
  m_SpectrumFill = 0;
  m_SpectrumTime = 0.0;
  m_FarSignal = false;
  m_FarFrames = 0;
  m_FarOffset = 0.0;
  m_SpectrumSnrDb = -99.0;
}

void CPSKDet::SpectrumFrame()
{
  const int n = m_SpectrumN;
  const double frame = n * m_Td;
  const double keep = std::min(1.0, frame / kSpectrumSeconds);
  double power[kPskDetSpectrumPoints];
  m_SpectrumFft->CalcPower(m_SpectrumFrame, power);
  for (int k = 0; k < n; ++k) m_SpectrumPower[k] += keep * (power[k] - m_SpectrumPower[k]);
  m_SpectrumTime += frame;
  m_FarSignal = false;
  m_SpectrumSnrDb = -99.0;
  if (m_SpectrumTime < kSpectrumSeconds) return;
  // In order of baseband frequency: p[j] is -n/2 + j bins. The transform puts a component
  // exp(-j w t) into bin +w, so its bin k holds the baseband frequency -k bins.
  double p[kPskDetSpectrumPoints];
  double sorted[kPskDetSpectrumPoints];
  for (int j = 0; j < n; ++j) p[j] = sorted[j] = m_SpectrumPower[(n / 2 - j + n) & (n - 1)];
  std::nth_element(sorted, sorted + n / 2, sorted + n);
  const double noise = sorted[n / 2];
  if (!(noise > 1e-30)) return;
  const double bin = 1.0 / (n * m_Td);
  const double rate = 1.0 / m_Ts;
  const int h = std::max(1, static_cast<int>(std::lround(0.75 * rate / bin)));
  const int beside = 3 * h + 1;
  // The strongest signal near the mixer and the strongest beyond.
  double best[2] = {0.0, 0.0}, bestHz[2] = {0.0, 0.0};
  for (int j = beside + h; j + beside + h < n; ++j) {
    const double hz = (j - n / 2) * bin;
    if (std::fabs(hz) > kSearchReach * rate) continue;
    double centre = 0.0, below = 0.0, above = 0.0;
    for (int q = -h; q <= h; ++q) {
      centre += p[j + q];
      below += p[j - beside + q];
      above += p[j + beside + q];
    }
    const double side = std::max(below, above);
    if (std::fabs(below - above) > kFloorLevel * side || centre - side < kSignalAboveFloor * side) continue;
    const double score = (centre - side) / ((2 * h + 1) * noise);
    const int far = std::fabs(hz) < kNearSymbolRates * rate ? 0 : 1;
    if (score > best[far]) {
      // Where in the band the signal's power lies, finer than the bins.
      const double floorBin = side / (2 * h + 1);
      double sum = 0.0, moment = 0.0;
      for (int q = -h; q <= h; ++q) {
        const double excess = std::max(0.0, p[j + q] - floorBin);
        sum += excess;
        moment += excess * q;
      }
      best[far] = score;
      bestHz[far] = hz + (sum > 0.0 ? moment / sum * bin : 0.0);
    }
  }
  // The near one's power over the noise in 2,500 Hz: the band's excess counts `best` times the
  // noise of (2h + 1) bins.
  if (best[0] > kSignalAboveNoise) m_SpectrumSnrDb = 10.0 * std::log10(best[0] * (2 * h + 1) * bin / 2500.0);
  // The far one counts when it stands out more than anything near the mixer (and, see
  // SignalPresence, while the filter outputs receive no signal): a weak signal being received is
  // not left for a strong neighbour.
  if (best[1] > kSignalAboveNoise && best[1] > best[0]) {
    m_FarFrames = m_FarFrames > 0 && (bestHz[1] > 0.0) == (m_FarOffset > 0.0) ? m_FarFrames + 1 : 1;
    m_FarOffset = bestHz[1];
  } else {
    m_FarFrames = 0;
  }
  m_FarSignal = m_FarFrames >= kFarSignalFrames;
}

void CPSKDet::SymbolDecision(cplx z0)
{
  m_Sym[3] = m_Sym[2];
  m_Sym[2] = m_Sym[1];
  m_Sym[1] = m_Sym[0];
  m_Sym[0] = z0;
  const cplx z1 = m_Sym[1];
  const double dot = z0.real() * z1.real() + z0.imag() * z1.imag();
  const double cross = z1.real() * z0.imag() - z0.real() * z1.imag();
  const bool noStep = std::fabs(dot + cross) < 1e-10;
  const double angle = noStep ? 0.0 : std::atan2(dot, cross) + kPi;
  // Silence has no phase step that says where the frequency is; the last phase error would
  // otherwise steer on until the AFC notices the signal has gone.
  if (noStep) m_AfcE = 0.0;

  // Quality: distance from the nearest of reversal (pi/2) and no change (3 pi/2).
  double error = 0.0;
  bool counted = false;
  if (angle >= kPi / 4 && angle <= 3 * kPi / 4) {
    error = angle - kPi / 2;
    counted = true;
    ++m_ReversalRun;
    m_SteadyRun = 0;
  } else if (angle >= 5 * kPi / 4 && angle <= 7 * kPi / 4) {
    error = angle - 3 * kPi / 2;
    counted = true;
    ++m_SteadyRun;
    m_ReversalRun = 0;
  } else {
    m_ReversalRun = m_SteadyRun = 0;
  }
  const bool everyStep = m_Modulation == 9 && !m_NarrowAfc;
  if (everyStep) {
    // QPSK with the wide AFC: every step counts. The fourth power of the step takes the data
    // (0, +-90, 180 degrees) out and leaves four times the frequency's turn per symbol. With the
    // 0/180 degree steps alone, the +-90 degree steps were left to the discriminator, which
    // they turn as the data wants, and the frequency wandered. (The narrow AFC, with the
    // phase error alone and limited, keeps to the 0/180 steps: their range reaches further.)
    const cplx step = z0 * std::conj(z1);
    const cplx step2 = step * step;
    if (std::norm(step2) > 1e-30) m_AfcE = -0.08 * std::arg(step2 * step2) / 4.0;
  }
  // A symbol outside both windows leaves E at the last counted symbol's error. A single one is
  // mostly noise or a weak symbol, but a run of them means the signal turns by about a quarter
  // of a turn per symbol against the mixer (8 Hz at 31.25 Bd), where few symbols are counted:
  // driven by the stale error until the next counted symbol, the loop stayed beside such a
  // signal for half a minute or went the wrong way at the start. From kUncountedRun symbols in
  // a row the discriminator, which sees the offset, steers instead.
  m_UncountedRun = counted || everyStep ? 0 : m_UncountedRun + 1;
  if (counted) {
    if (!everyStep) m_AfcE = 0.08 * error;
    const double q = std::fabs(error);
    m_Quality = q < m_Quality ? 0.98 * m_Quality + 0.02 * q : 0.99 * m_Quality + 0.01 * q;
  }
  if (m_ReversalRun > 21) m_Quality = 0.1;
  if (m_SteadyRun > 21) m_Quality = 0.4;
  const int level = std::clamp(100 - static_cast<int>(250.0 * m_Quality), 0, 100);
  g_DigimodeSquelchLevel.store(level);
  const bool open = level > DigimodeSettings.squelch_thrsh;
  g_DigimodeSquelchOpen.store(open ? 1.0 : 0.0);
  if (g_TuningScopeBuffer.Kind.load() != 2) g_TuningScopeBuffer.Flag.store(1);

  int bit;
  if (m_Modulation == 9) {
    double metric[4];
    QpskBranchMetrics(m_Sym, metric);
    bit = ViterbiStep(metric);
  } else {
    bit = CoherentBpskBit(DecideBpskBit());
  }
  // The squelch state travels with the symbols: a QPSK bit leaves the decoder 20 symbols after
  // its symbol arrived, and it counts as received with the squelch open only when the squelch
  // was open then.
  m_SquelchHist = (m_SquelchHist << 1) | (open ? 1u : 0u);
  const bool bitOpen = ((m_Modulation == 9 ? m_SquelchHist >> kViterbiDelay : m_SquelchHist) & 1u) != 0;
  if (m_Codeset == 5) VaricodeBit(bit, bitOpen);
}

// Decision against a carrier reference averaged over the last symbols instead of the last
// four samples alone: the reference follows the symbol samples with their decided signs taken
// out and is turned by the mean rotation per symbol (estimated from the squared phase steps, so
// a reversal does not disturb it). The narrow filter leaves a little of each neighbouring symbol
// in a symbol sample; the previous symbol's share always points along the reference, so the
// threshold sits that share towards "no change". Until a reference exists the four-sample
// decision counts.
int CPSKDet::CoherentBpskBit(int fallback)
{
  const cplx z0 = m_Sym[0];
  const cplx z1 = m_Sym[1];
  cplx ref = m_Ref;
  const cplx rot = std::sqrt(m_Rot);
  const double rotMag = std::abs(rot);
  if (rotMag > 1e-12) ref *= rot / rotMag;
  int bit = fallback;
  if (std::norm(ref) > 1e-12) bit = (z0 * std::conj(ref)).real() >= kIsiShift * std::norm(ref) ? 1 : 0;
  const double s = bit ? 1.0 : -1.0;
  const cplx d = z0 * std::conj(z1);
  const double dn = std::norm(d);
  if (dn > 1e-20) m_Rot = kRotKeep * m_Rot + (1.0 - kRotKeep) * d * d / dn;
  m_Ref = kRefKeep * s * ref + (1.0 - kRefKeep) * z0;
  return bit;
}

int CPSKDet::DecideBpskBit() const
{
  // Candidates: z3 always +; z2's I and Q signs vary; (z1, z0) equal signs for the first eight
  // (no phase change), opposite for the last eight (reversal).
  static constexpr int kNewest[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
  static constexpr int kSecond[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  const cplx& z0 = m_Sym[0];
  const cplx& z1 = m_Sym[1];
  const cplx& z2 = m_Sym[2];
  const cplx& z3 = m_Sym[3];
  double best = -1.0;
  int winner = 0;
  for (int g = 0; g < 4; ++g)
    for (int s = 0; s < 4; ++s) {
      const double i = z3.real() + kSecond[s][0] * z2.real() + kNewest[g][0] * z1.real() + kNewest[g][1] * z0.real();
      const double q = z3.imag() + kSecond[s][1] * z2.imag() + kNewest[g][0] * z1.imag() + kNewest[g][1] * z0.imag();
      const double e = i * i + q * q;
      if (e > best) {
        best = e;
        winner = g * 4 + s;
      }
    }
  return winner < 8 ? 1 : 0;
}

void CPSKDet::QpskBranchMetrics(const cplx z[4], double metric[4]) const
{
  static const cplx kRot[4] = {cplx(1, 0), cplx(0, 1), cplx(-1, 0), cplx(0, -1)};
  double e[4];
  double emax = 0.0;
  for (int k = 0; k < 4; ++k) {
    e[k] = 0.0;
    const cplx inner = z[1] + kRot[k] * z[0];
    for (const cplx& r2 : kRot)
      for (const cplx& r1 : kRot) e[k] = std::max(e[k], std::norm(z[3] + r2 * z[2] + r1 * inner));
    emax = std::max(emax, e[k]);
  }
  for (int k = 0; k < 4; ++k) metric[k] = emax > 0.0 ? -std::log10(e[k] / emax + 1e-100) : 0.0;
}

int CPSKDet::ViterbiStep(const double metric[4])
{
  double pm[16];
  uint32_t hist[16];
  std::fill(std::begin(pm), std::end(pm), 1e300);
  for (int t = 0; t < 32; ++t) {
    const int from = t >> 1;
    const int to = t & 15;
    const double cand = m_PathMetric[from] + metric[QpskCodeTable[t]];
    if (cand < pm[to]) {
      pm[to] = cand;
      hist[to] = (m_History[from] << 1) | static_cast<uint32_t>(t & 1);
    }
  }
  const double least = *std::min_element(std::begin(pm), std::end(pm));
  int ones = 0;
  for (int s = 0; s < 16; ++s) {
    m_PathMetric[s] = pm[s] - least;
    m_History[s] = hist[s];
    ones += (hist[s] >> kViterbiDelay) & 1;
  }
  if (ones == 8) return static_cast<int>(m_TieRng() & 1);
  return ones > 8 ? 1 : 0;
}

void CPSKDet::VaricodeBit(int bit, bool squelchOpen)
{
  // squelchOpen: the squelch state when the bit's symbol arrived.
  if (bit == 0 && m_PrevZero && m_Acc != 0) {
    const int c = m_Reverse[(m_Acc >> 2) % 2048];
    m_Acc = 0;
    if (c != 0 && squelchOpen) Digimode_PutRxChar(c);
    return;
  }
  m_Acc = (m_Acc << 1) | static_cast<uint32_t>(bit & 1);
  m_PrevZero = bit == 0;
}
