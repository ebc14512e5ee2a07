#pragma once
// Loop-back of the digimode engine for the receiver tests and the sensitivity benchmark: text
// goes through the transmit hook, optional white Gaussian noise is added, and the sum goes
// through the receive hook in blocks of the audio thread's size. No sound card.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "control/Chebyshev.h"
#include "digimode/DigimodeDll.h"
#include "digimode/DigimodeEngine.h"
#include "digimode/DigimodeHooks.h"
#include "digimode/DigimodeSettings.h"
#include "digimode/DigimodeShared.h"
#include "digimode/PskTables.h"
#include "engine/SampleRates.h"
#include "engine/SettingsIni.h"
#include "engine/SndConfig.h"
#include "engine/SoundThd.h"

struct PskLoopbackConfig {
  int modulation = 8;        // 8 BPSK, 9 QPSK
  double symbolRate = 31.25;
  double fcTx = 1000.0;      // Hz
  double fcRx = 1000.0;      // receive frequency given to the receiver, Hz
  int sampleRate = 11025;    // nominal card rate
  int divisor = 1;           // input divisor 1, 2, 4, 8
  bool useAfc = true;
  bool narrowAfc = false;
  double snrDb = NAN;        // in 2,500 Hz; NaN: no noise
  unsigned seed = 1;
};

struct PskLoopbackResult {
  std::string received;
  double lastFreq = 0.0;       // g_DigimodeRxFreq after the last block
  std::vector<double> freqs;   // g_DigimodeRxFreq after each block
  double processingRate = 0.0;
};

// Starts the engine for the configuration (receiver built at half the processing rate).
inline void PskLoopbackStart(const PskLoopbackConfig& c)
{
  SetDefaultSettings();
  SndConfig.SampleRate = c.sampleRate;
  SndConfig.SampleRateDivisor = c.divisor;
  SetSoundInOutWanted(true, false);
  Digimode_Init();
  DigimodeSettings.Modulation = c.modulation;
  DigimodeSettings.symbol_rate = c.symbolRate;
  DigimodeSettings.fc_tx = c.fcTx;
  DigimodeSettings.fc_rx = c.fcRx;
  DigimodeSettings.use_afc = c.useAfc;
  DigimodeSettings.narrow_afc = c.narrowAfc;
  Digimode_SetMode(DIGIMODE_OPMODE_CHARS);
}

inline int PskLoopbackBlock(const PskLoopbackConfig& c) { return 4096 / std::max(1, c.divisor); }

// The transmitted audio of text: preamble, text, postamble and the ramp.
inline std::vector<double> PskLoopbackTransmit(const PskLoopbackConfig& c, const std::string& text)
{
  std::vector<double> audio;
  const int block = PskLoopbackBlock(c);
  std::vector<double> y(static_cast<size_t>(block));
  size_t pos = 0;
  Digimode_SwitchRxTx(2);
  bool stopping = false;
  for (int guard = 0; guard < 1000000; ++guard) {
    while (pos < text.size() && !Digimode_IsTxBufferFull())
      Digimode_PutTxChar(static_cast<unsigned char>(text[pos++]));
    if (pos == text.size() && !stopping) {
      Digimode_SwitchRxTx(1);  // the rest and the postamble still go out
      stopping = true;
    }
    if (Digimode_GenerateTxAudio(y.data(), block, 0.0)) audio.insert(audio.end(), y.begin(), y.end());
    Digimode_PollDll();
    if (stopping && g_DigimodeDllParams.TxState.load() == 1) break;
  }
  return audio;
}

// Fourth-order Butterworth high-pass at fc (Hz) over n samples at rate, in place: noise behind a
// receiver's filter edge. The program's Chebyshev sections with no ripple, each scaled to unity
// at half the sample rate.
inline void PskLoopbackHighPass(double* x, size_t n, double fc, double rate)
{
  for (int pair = 1; pair <= 2; ++pair) {
    double a0, a1, a2, b1, b2;
    CalcChebyshevPolePair(4, pair, fc / rate, 1, 0.0, &a0, &a1, &a2, &b1, &b2);
    const double g = (1.0 + b1 - b2) / (a0 - a1 + a2);  // y = x at z = -1
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double y = g * (a0 * x[i] + a1 * x1 + a2 * x2) + b1 * y1 + b2 * y2;
      x2 = x1;
      x1 = x[i];
      y2 = y1;
      y1 = y;
      x[i] = y;
    }
  }
}

// Mean power of a stretch of audio.
inline double PskLoopbackPower(const double* x, size_t n)
{
  double power = 0.0;
  for (size_t i = 0; i < n; ++i) power += x[i] * x[i];
  return n > 0 ? power / static_cast<double>(n) : 0.0;
}

// Adds white Gaussian noise for snrDb: the signal's power (signalPower, or the mean power of the
// audio when not given) over the noise power in 2,500 Hz (white noise of variance s^2 has
// s^2 x 2,500 / (rate / 2) there).
inline void PskLoopbackAddNoise(std::vector<double>& audio, double rate, double snrDb, unsigned seed,
                                double signalPower = NAN)
{
  if (std::isnan(snrDb) || audio.empty()) return;
  const double power = std::isnan(signalPower) ? PskLoopbackPower(audio.data(), audio.size()) : signalPower;
  const double sigma2 = power / std::pow(10.0, snrDb / 10.0) / (2500.0 / (rate / 2.0));
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, std::sqrt(sigma2));
  for (double& v : audio) v += noise(rng);
}

// Adds an unmodulated carrier of frequency fc (Hz) and mean power `power` from sample `from` on.
inline void PskLoopbackAddCarrier(std::vector<double>& audio, double rate, double fc, double power, size_t from = 0)
{
  const double a = std::sqrt(2.0 * power);
  for (size_t i = from; i < audio.size(); ++i) audio[i] += a * std::sin(2.0 * M_PI * fc * static_cast<double>(i - from) / rate);
}

// Adds `other` times gain, its first sample at `from`, as far as audio reaches.
inline void PskLoopbackMix(std::vector<double>& audio, const std::vector<double>& other, double gain, size_t from = 0)
{
  for (size_t i = 0; i < other.size() && from + i < audio.size(); ++i) audio[from + i] += gain * other[i];
}

// The audio through the receive hook; the characters received.
inline PskLoopbackResult PskLoopbackReceive(const PskLoopbackConfig& c, const std::vector<double>& audio)
{
  PskLoopbackResult r;
  Digimode_SwitchRxTx(0);
  Digimode_SwitchRxTx(1);
  r.processingRate = g_ProcessingSampleRate;
  const int block = PskLoopbackBlock(c);
  for (size_t i = 0; i + static_cast<size_t>(block) <= audio.size(); i += static_cast<size_t>(block)) {
    Digimode_ProcessRxAudio(&audio[i], block, 0.0);
    for (int ch; (ch = Digimode_GetRxChar()) != 0;) r.received += static_cast<char>(ch);
    r.freqs.push_back(g_DigimodeRxFreq.load());
  }
  r.lastFreq = g_DigimodeRxFreq.load();
  return r;
}

inline PskLoopbackResult RunPskLoopback(const PskLoopbackConfig& c, const std::string& text)
{
  PskLoopbackStart(c);
  std::vector<double> audio = PskLoopbackTransmit(c, text);
  PskLoopbackAddNoise(audio, g_ProcessingSampleRate, c.snrDb, c.seed);
  return PskLoopbackReceive(c, audio);
}

// Character error rate in percent: edit distance between the sent text and the best-matching
// stretch of the received text (junk before and after it is free), over the characters sent.
inline double PskCharErrorRate(const std::string& sent, const std::string& received)
{
  const size_t n = sent.size(), m = received.size();
  if (n == 0) return 0.0;
  std::vector<size_t> prev(m + 1, 0), cur(m + 1);  // row 0: a match may start anywhere
  for (size_t i = 1; i <= n; ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= m; ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (sent[i - 1] == received[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  const size_t best = *std::min_element(prev.begin(), prev.end());  // may end anywhere
  return 100.0 * static_cast<double>(best) / static_cast<double>(n);
}

// A paragraph of English text for the loop-back runs.
inline const std::string& PskLoopbackParagraph()
{
  static const std::string para =
      "It was the best of times, it was the worst of times, it was the age of wisdom, it was the "
      "age of foolishness, it was the epoch of belief, it was the epoch of incredulity, it was "
      "the season of Light, it was the season of Darkness, it was the spring of hope, it was the "
      "winter of despair, we had everything before us, we had nothing before us. ";
  return para;
}

// English text that takes about `seconds` to send at symbolRate (one bit per symbol: the
// Varicode of each character and the two 0 bits after it), without preamble and postamble.
inline std::string PskLoopbackTextLasting(double seconds, double symbolRate)
{
  const std::string& para = PskLoopbackParagraph();
  std::string text;
  double bits = 0.0;
  for (size_t i = 0;; ++i) {
    const char ch = para[i % para.size()];
    bits += VaricodeLength(VaricodeTable[static_cast<unsigned char>(ch)]) + 2;
    if (bits > seconds * symbolRate) return text;
    text += ch;
  }
}

// Seconds from the start of the received audio until the receive frequency stays within 2 Hz of
// target (after each block of blockSeconds, as the loop-back records it; a clean QPSK lock
// jitters by a hertz); negative when it is not there at the end.
inline double PskLoopbackPullIn(const std::vector<double>& freqs, double target, double blockSeconds)
{
  size_t settled = freqs.size();
  while (settled > 0 && std::fabs(freqs[settled - 1] - target) <= 2.0) --settled;
  if (settled == freqs.size()) return -1.0;
  return static_cast<double>(settled) * blockSeconds;
}

// The index of the first character of sent that came through: the first of four sent
// characters in a row that an alignment of least edit distance between sent and received (junk
// before and after the match free, as for PskCharErrorRate) pairs with equal received
// characters; sent.size() when there is none. A stray junk character that happens to equal a
// sent one does not count.
inline size_t PskFirstReceived(const std::string& sent, const std::string& received)
{
  const size_t n = sent.size(), m = received.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1, 0));
  for (size_t i = 1; i <= n; ++i) {
    d[i][0] = i;
    for (size_t j = 1; j <= m; ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (sent[i - 1] == received[j - 1] ? 0 : 1)});
  }
  size_t j = static_cast<size_t>(std::min_element(d[n].begin(), d[n].end()) - d[n].begin());
  std::vector<char> matched(n, 0);
  for (size_t i = n; i > 0;) {
    if (j > 0 && sent[i - 1] == received[j - 1] && d[i][j] == d[i - 1][j - 1]) {
      matched[i - 1] = 1;
      --i;
      --j;
    } else if (j > 0 && d[i][j] == d[i - 1][j - 1] + 1) {
      --i;
      --j;
    } else if (d[i][j] == d[i - 1][j] + 1) {
      --i;
    } else {
      --j;
    }
  }
  for (size_t i = 0; i + 4 <= n; ++i)
    if (matched[i] && matched[i + 1] && matched[i + 2] && matched[i + 3]) return i;
  return n;
}

// Seconds the first `count` characters of text take to send at symbolRate (one bit per symbol:
// each character's Varicode and the two 0 bits after it).
inline double PskTextSeconds(const std::string& text, size_t count, double symbolRate)
{
  double bits = 0.0;
  for (size_t i = 0; i < count && i < text.size(); ++i)
    bits += VaricodeLength(VaricodeTable[static_cast<unsigned char>(text[i])]) + 2;
  return bits / symbolRate;
}
