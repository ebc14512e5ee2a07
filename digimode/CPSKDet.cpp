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
// The AFC (see SearchSignals and ProcessDecimated). The search looks for PSK signals of the mode
// within kSearchReach symbol rates of the mixer with the wide AFC, within kNarrowReach with the
// narrow one. A signal is there from a strength (the cyclic spectrum's peak over what noise
// leaves in it) of kSignalThere to below kSignalGone. Of several, the AFC takes the one whose
// level in decibels less kDbPerSymbolRate for each symbol rate it lies from the mixer is
// highest. The symbols' phase error steers the loop within an eighth of the symbol rate
// (kLoopReach). A signal found beyond it, clearly (a strength of kJumpStrength, the averages
// holding kJumpSymbols symbols of input), in kJumpLooks looks in a row that agree within kJumpAgree
// symbol rates, the mixer goes straight to, unless a signal is being received or decoded at
// the mixer. It gets there about half a second into a transmission that begins off frequency,
// with half of the 32 opening reversals still to come, and the squelch's quality settles on
// them before the text also beside a neighbour or a carrier that slows it (after 19 symbols a
// quarter were left, and there the first word was lost). One found within the loop's reach (or
// decoded at the mixer, its symbols' quality below kDecodedQuality) for kReceivingSeconds is
// being received, and within kKeepSymbolRates it stays so until it has been missed for as long
// as it was found (kHeldSeconds at most). The loop
// follows it while its level (its peak over the noise power density, which grows with the
// energy per symbol; averaged from naught with kLevelKeep a look while it is received, so the
// opening reversals, which read several times higher than the text, do not start the loop on a
// weak signal) stays from kTrackLevel above kTrackGoneLevel; below, its phase error is too noisy
// to follow and the AFC holds.
constexpr double kSearchReach = 4.0;
constexpr double kNarrowReach = 2.0;
constexpr double kSignalThere = 6.0;
constexpr double kSignalGone = 5.0;
constexpr double kDbPerSymbolRate = 12.0;
constexpr double kLoopReach = 0.125;
constexpr double kJumpStrength = 20.0;
constexpr double kJumpSymbols = 13.0;
constexpr int kJumpLooks = 3;
constexpr double kJumpAgree = 0.125;
constexpr double kDecodedQuality = 0.3;
constexpr double kReceivingSeconds = 0.3;
constexpr double kKeepSymbolRates = 0.5;
constexpr double kHeldSeconds = 2.0;
constexpr double kLevelKeep = 0.02;
constexpr double kTrackLevel = 2.0;
constexpr double kTrackGoneLevel = 1.6;
// The AFC's constants hold for input samples at kAfcRefRate and the engine's blocks of
// kAfcRefBlock seconds (4,096 samples at 11,025 Hz).
constexpr double kAfcRefRate = 5512.5;
constexpr double kAfcRefBlock = 2048.0 / kAfcRefRate;
constexpr double kAfcA = 0.99966666666666667;
constexpr double kAfcB = 0.000083333333333333;
// QPSK's loop runs at kQpskGain of that gain. Its phase error (the step to the fourth power)
// reaches half as far as BPSK's (an eighth of the symbol rate, not a quarter), so the frequency
// may wander half as far, and the wander goes with the square root of the gain. Beside a
// neighbour 6 dB stronger a symbol rate away, the full gain let the frequency wander 5 Hz and
// slip by a quarter of the symbol rate (where the fourth power looks alike); a quarter of the
// gain still follows a signal drifting 30 Hz a minute.
constexpr double kQpskGain = 0.25;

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
  m_SignalPresent = false;
  m_JumpVotes = 0;
  m_Held = 0.0;
  m_Receiving = m_Following = false;
  m_Level = 0.0;
  m_SearchIn = 0;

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
  {
    // The loop's constants hold per decimated sample at the reference input rate; elsewhere
    // they are scaled so that the loop behaves alike in time.
    const double rho = m_Td / (d1 * d2 * ThirdStageFactor(kAfcRefRate, m_Ts, d1 * d2) / kAfcRefRate);
    m_AfcKeep = std::pow(kAfcA, rho);
    m_AfcGainE = kAfcB * rho * (m_Modulation == 9 ? kQpskGain : 1.0);
  }
  const double p = m_Ts / m_Td;
  m_P = p >= kPskDetMaxSamplesPerSymbol ? kPskDetMaxSamplesPerSymbol : static_cast<int>(p);
  m_Decimation = d1 * d2 * d3;
  m_Search.Init(m_Td, m_Ts, m_P, kSearchReach);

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
    m_JumpVotes = 0;
    m_Held = 0.0;
    m_Receiving = m_Following = false;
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
  if (m_UseAfc && m_Following) {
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

  // AFC, only while a signal is being received (see SearchSignals): on noise the phase error
  // wanders, on silence the last one stays, and a carrier would be followed.
  m_Search.Add(z, m_Phase);
  if (--m_SearchIn <= 0) {
    m_SearchIn = std::max(1, m_P);
    SearchSignals();
  }
  if (m_UseAfc && m_Following) {
    double& f = m_AfcF;
    const double keep = m_AfcKeep, ge = m_AfcGainE;
    const double e = std::clamp(m_AfcE, -0.01, 0.01);
    f = keep * f + ge * e;
    if (!m_NarrowAfc) f = keep * f + ge * e;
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

// Where the signal is, and what the AFC does about it. The search finds the PSK signals of the
// mode around the mixer (never a carrier or noise), and the AFC takes the one that stands out
// most for its distance from the mixer: of two alike the nearer; a stronger one only when it is
// not much farther (6 dB stronger and 30 Hz off at 31.25 Bd weighs as much as 11.5 dB less).
// - One found within the loop's reach, or one whose symbols the receiver decodes at the mixer,
//   is being received after a moment: the loop follows it by its symbols' phase error, and
//   nothing else moves the mixer until it has been missed for as long as it was found. Beside a
//   neighbour up to 6 dB stronger about a symbol rate away the search may lose it for a while,
//   while its symbols still decode; a signal a symbol rate off, or a carrier half a symbol rate
//   off, reads as cleanly decoded symbols too, so decoding counts only where the power at the
//   mixer has the shape of a signal of the mode (see PskSignalSearch::SignalHere).
// - One found clearly beyond the loop's reach while nothing is received or decoded, the mixer
//   goes straight to: a transmission beginning 70 Hz off is received from its opening
//   reversals on.
void CPSKDet::SearchSignals()
{
  m_Search.Evaluate((m_PhaseInc + m_AfcOffset) * m_Decimation);
  const double rate = 1.0 / m_Ts;
  const double reach = (m_NarrowAfc ? kNarrowReach : kSearchReach) * rate;
  const double least = m_SignalPresent ? kSignalGone : kSignalThere;
  const double dbPerHz = kDbPerSymbolRate / rate;
  const double loopReach = kLoopReach * rate;
  const PskSignalSearch::Found* f = m_Search.Best(reach, least, dbPerHz);
  const PskSignalSearch::Found* near =
      m_Search.Best(m_Receiving ? kKeepSymbolRates * rate : loopReach, least, dbPerHz);
  m_SignalPresent = f != nullptr;
  const bool decoding = m_Quality < kDecodedQuality && m_Search.SignalHere();
  const double look = m_P * m_Td;  // a look's time
  m_Held = std::clamp(m_Held + (near || decoding ? look : -look), 0.0, kHeldSeconds);
  if (m_Held >= kReceivingSeconds) m_Receiving = true;
  if (m_Held <= 0.0) m_Receiving = false;
  const double level = near ? near->level : 0.0;
  m_Level = m_Receiving ? m_Level + kLevelKeep * (level - m_Level) : 0.0;
  m_Following = m_Receiving && m_Level >= (m_Following ? kTrackGoneLevel : kTrackLevel);
  if (near) m_HeldOffset = near->offset;
  else if (decoding) m_HeldOffset = 0.0;
  // One found at the mixer a moment ago and not yet missed for as long is not left for another
  // elsewhere: two transmissions beginning together a symbol rate apart beat in the search
  // (the opening reversals' nearer tones are a hertz apart), and the nearer may read weak for
  // a look or two before it is received.
  const bool heldElsewhere =
      m_Held > 0.0 && std::fabs(f ? f->offset - m_HeldOffset : 0.0) > kJumpAgree * rate;
  if (!f || m_Receiving || heldElsewhere || decoding || std::fabs(f->offset) <= loopReach ||
      f->strength < kJumpStrength || m_Search.Seconds() < kJumpSymbols * m_Ts) {
    m_JumpVotes = 0;
    return;
  }
  // Looks in a row that agree, averaged.
  if (m_JumpVotes > 0 && std::fabs(f->offset - m_JumpOffset / m_JumpVotes) > kJumpAgree * rate) m_JumpVotes = 0;
  m_JumpOffset = m_JumpVotes > 0 ? m_JumpOffset + f->offset : f->offset;
  if (++m_JumpVotes < kJumpLooks || !m_UseAfc) return;
  m_PhaseInc += kTwoPi * (m_JumpOffset / m_JumpVotes) / m_fs;
  m_AfcF = m_AfcOffset = 0.0;
  m_AfcMoved = true;
  m_JumpVotes = 0;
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
  const bool everyStep = !m_NarrowAfc;
  if (everyStep) {
    // The wide AFC: every step counts. The step squared for BPSK, to the fourth power for QPSK,
    // takes the data (0 and 180 degrees; 0, +-90 and 180) out and leaves two or four times the
    // frequency's turn per symbol: the error follows the offset up to a quarter (an eighth) of
    // the symbol rate. With the 0/180 degree steps inside windows alone, QPSK's +-90 degree steps
    // were left out and the frequency wandered, and BPSK symbols an eighth of the symbol rate off
    // fell outside the windows, where no error said which way to go. (The narrow AFC, with the
    // phase error alone and limited, keeps to the 0/180 steps.)
    const cplx step = z0 * std::conj(z1);
    const int power = m_Modulation == 9 ? 4 : 2;
    cplx raised = step * step;
    if (power == 4) raised *= raised;
    if (std::norm(raised) > 1e-30) m_AfcE = -0.08 * std::arg(raised) / power;
  }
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
