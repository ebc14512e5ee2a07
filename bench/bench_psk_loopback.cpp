// Sensitivity of the PSK receiver: 1,500 characters of English text through the transmitter at
// 11,025 Hz, white Gaussian noise at a given SNR in 2,500 Hz (fixed seed), the sum through the
// engine's receive hook in 4,096-sample blocks. Prints one line per mode and SNR:
//   <BPSK31|QPSK31|BPSK63> snr=<dB> cer=<percent>%
// Then the AFC table, receiving at 1,000 Hz: 60 s of text per mode, AFC setting, offset of the
// transmitter and SNR, one line per cell:
//   psk mode=QPSK31 afc=wide offset=50Hz snr=+3dB cer=1.2% pull_in=4.1s f_end=1049.9Hz
// (snr=inf: no noise; pull_in: when the receive frequency stays within 1 Hz of the carrier,
// none when it never does), and how the wide AFC holds 1,000 Hz through two minutes of silence
// or noise after a transmission:
//   psk mode=BPSK31 afc=wide hold=silence_120s f_end=1000.0Hz
// or noise only above a receiver's filter edge 100 Hz above or below (hold=noise_above_1100Hz_120s),
// and, at a card rate of 48 kHz, the table for the wide AFC (marked card=48000Hz) and the clean
// signal on the receive frequency with either AFC, and a sweep of BPSK31 8 Hz off at -6 dB over
// card rates, leads of silence and noise seeds (cer_mean, cer_max).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/digimode/PskLoopback.h"

namespace {

std::string EnglishText()
{
  std::string text;
  while (text.size() < 1500) text += PskLoopbackParagraph();
  return text.substr(0, 1500);
}

struct Mode {
  const char* name;
  int modulation;
  double rate;
};

// The modes of the AFC runs.
const Mode kAfcModes[] = {{"BPSK31", 8, 31.25}, {"BPSK63", 8, 62.5}, {"QPSK31", 9, 31.25}, {"QPSK63", 9, 62.5}};

// card: 0 for the table at 11,025 Hz (every AFC setting), else the card rate (wide AFC only,
// the lines marked card=<rate>Hz).
void AfcTable(int card)
{
  const struct {
    const char* name;
    bool use, narrow;
  } afcs[] = {{"off", false, false}, {"wide", true, false}, {"narrow", true, true}};
  const double snrs[] = {NAN, 3.0, -6.0};
  for (const Mode& m : kAfcModes) {
    const std::string text = PskLoopbackTextLasting(60.0, m.rate);
    for (double offset : {0.0, 8.0, 20.0, 50.0, 100.0}) {
      PskLoopbackConfig c;
      c.modulation = m.modulation;
      c.symbolRate = m.rate;
      if (card > 0) c.sampleRate = card;
      c.fcTx = 1000.0 + offset;
      PskLoopbackStart(c);
      const std::vector<double> clean = PskLoopbackTransmit(c, text);
      const double blockSeconds = PskLoopbackBlock(c) / g_ProcessingSampleRate;
      for (const auto& afc : afcs)
        for (double snr : snrs) {
          if (card > 0 && !(afc.use && !afc.narrow)) continue;
          std::vector<double> audio = clean;
          PskLoopbackAddNoise(audio, g_ProcessingSampleRate, snr, 20261212u);
          c.useAfc = afc.use;
          c.narrowAfc = afc.narrow;
          PskLoopbackStart(c);
          const PskLoopbackResult r = PskLoopbackReceive(c, audio);
          const double pullIn = PskLoopbackPullIn(r.freqs, c.fcTx, blockSeconds);
          char snrText[16], pullText[16];
          if (std::isnan(snr)) std::snprintf(snrText, sizeof snrText, "inf");
          else std::snprintf(snrText, sizeof snrText, "%+gdB", snr);
          if (pullIn < 0.0) std::snprintf(pullText, sizeof pullText, "none");
          else std::snprintf(pullText, sizeof pullText, "%.1fs", pullIn);
          char cardText[24] = "";
          if (card > 0) std::snprintf(cardText, sizeof cardText, " card=%dHz", card);
          std::printf("psk mode=%s afc=%s offset=%gHz snr=%s%s cer=%.1f%% pull_in=%s f_end=%.1fHz\n", m.name,
                      afc.name, offset, snrText, cardText, PskCharErrorRate(text, r.received), pullText, r.lastFreq);
          std::fflush(stdout);
        }
    }
  }
}

// A clean signal right on the receive frequency at a card rate of 48 kHz (the engine's blocks
// are shorter there), 60 s of text, each mode with the wide and the narrow AFC:
//   psk mode=QPSK31 afc=wide offset=0Hz snr=inf card=48000Hz cer=0.0% f_min=999.9Hz f_max=1000.1Hz
void OnFrequencyAtFortyEightKilohertz()
{
  for (const Mode& m : kAfcModes) {
    const std::string text = PskLoopbackTextLasting(60.0, m.rate);
    for (bool narrow : {false, true}) {
      PskLoopbackConfig c;
      c.modulation = m.modulation;
      c.symbolRate = m.rate;
      c.sampleRate = 48000;
      c.narrowAfc = narrow;
      const PskLoopbackResult r = RunPskLoopback(c, text);
      double lo = c.fcRx, hi = c.fcRx;
      for (double f : r.freqs) {
        lo = std::min(lo, f);
        hi = std::max(hi, f);
      }
      std::printf("psk mode=%s afc=%s offset=0Hz snr=inf card=48000Hz cer=%.1f%% f_min=%.1fHz f_max=%.1fHz\n",
                  m.name, narrow ? "narrow" : "wide", PskCharErrorRate(text, r.received), lo, hi);
      std::fflush(stdout);
    }
  }
}

// BPSK31 8 Hz off at -6 dB, about a quarter of the symbol rate, where most symbols lie outside
// the phase error's windows: the wide AFC at each card rate, the signal starting with the
// receiver or after a lead of silence, over six noise seeds (the start decides whether the loop
// gets there, so one seed says little):
//   psk mode=BPSK31 afc=wide offset=8Hz snr=-6dB card=48000Hz lead=1s seeds=6 cer_mean=5.4% cer_max=6.5%
void QuarterRateOffsetSweep()
{
  const std::string text = PskLoopbackTextLasting(60.0, 31.25);
  for (int card : {11025, 22050, 44100, 48000}) {
    PskLoopbackConfig c;
    c.sampleRate = card;
    c.fcTx = 1008.0;
    PskLoopbackStart(c);
    const std::vector<double> clean = PskLoopbackTransmit(c, text);
    for (double lead : {0.0, 1.0, 3.0}) {
      double sum = 0.0, worst = 0.0;
      const int seeds = 6;
      for (int seed = 0; seed < seeds; ++seed) {
        // The noise runs through the lead too; the SNR counts the signal's own length.
        std::vector<double> audio = clean;
        audio.insert(audio.begin(), static_cast<size_t>(lead * g_ProcessingSampleRate), 0.0);
        const double share = static_cast<double>(clean.size()) / static_cast<double>(audio.size());
        PskLoopbackAddNoise(audio, g_ProcessingSampleRate, -6.0 + 10.0 * std::log10(share), 20261212u + seed);
        PskLoopbackStart(c);
        const double cer = PskCharErrorRate(text, PskLoopbackReceive(c, audio).received);
        sum += cer;
        worst = std::max(worst, cer);
      }
      std::printf("psk mode=BPSK31 afc=wide offset=8Hz snr=-6dB card=%dHz lead=%gs seeds=%d cer_mean=%.1f%% cer_max=%.1f%%\n",
                  card, lead, seeds, sum / seeds, worst);
      std::fflush(stdout);
    }
  }
}

// Ten seconds of BPSK31 on 1,000 Hz, then two minutes of silence or of noise as strong as the
// signal was, wide AFC.
void AfcHold()
{
  PskLoopbackConfig c;
  PskLoopbackStart(c);
  const std::vector<double> lead = PskLoopbackTransmit(c, PskLoopbackTextLasting(10.0, c.symbolRate));
  double power = 0.0;
  for (double v : lead) power += v * v;
  const double sigma = std::sqrt(power / static_cast<double>(lead.size()));
  const size_t twoMinutes = static_cast<size_t>(120.0 * g_ProcessingSampleRate);
  // Silence; noise; noise only above a receiver's filter edge 100 Hz above or below.
  for (int kind = 0; kind < 4; ++kind) {
    std::vector<double> audio = lead;
    std::mt19937 rng(20261212u);
    std::normal_distribution<double> noise(0.0, sigma);
    for (size_t i = 0; i < twoMinutes; ++i) audio.push_back(kind > 0 ? noise(rng) : 0.0);
    const double edge = kind == 2 ? 1100.0 : 900.0;
    if (kind >= 2) PskLoopbackHighPass(audio.data() + lead.size(), twoMinutes, edge, g_ProcessingSampleRate);
    PskLoopbackStart(c);
    const PskLoopbackResult r = PskLoopbackReceive(c, audio);
    char what[40];
    if (kind < 2) std::snprintf(what, sizeof what, "%s", kind ? "noise" : "silence");
    else std::snprintf(what, sizeof what, "noise_above_%.0fHz", edge);
    std::printf("psk mode=BPSK31 afc=wide hold=%s_120s f_end=%.1fHz\n", what, r.lastFreq);
    std::fflush(stdout);
  }
}

}  // namespace

int main()
{
  const std::string text = EnglishText();
  const Mode modes[] = {{"BPSK31", 8, 31.25}, {"QPSK31", 9, 31.25}, {"BPSK63", 8, 62.5}};
  for (const Mode& m : modes) {
    PskLoopbackConfig c;
    c.modulation = m.modulation;
    c.symbolRate = m.rate;
    PskLoopbackStart(c);
    const std::vector<double> clean = PskLoopbackTransmit(c, text);
    for (double snr : {10.0, 0.0, -5.0, -8.0, -10.0, -11.0, -12.0, -13.0}) {
      std::vector<double> audio = clean;
      PskLoopbackAddNoise(audio, g_ProcessingSampleRate, snr, 20261210u);
      PskLoopbackStart(c);
      const PskLoopbackResult r = PskLoopbackReceive(c, audio);
      std::printf("%s snr=%g cer=%.2f%%\n", m.name, snr, PskCharErrorRate(text, r.received));
      std::fflush(stdout);
    }
  }
  AfcTable(0);
  AfcTable(48000);
  OnFrequencyAtFortyEightKilohertz();
  QuarterRateOffsetSweep();
  AfcHold();
  return 0;
}
