// Sensitivity of the PSK receiver: 1,500 characters of English text through the transmitter at
// 11,025 Hz, white Gaussian noise at a given SNR in 2,500 Hz (fixed seed), the sum through the
// engine's receive hook in 4,096-sample blocks. Prints one line per mode and SNR:
//   <BPSK31|QPSK31|BPSK63> snr=<dB> cer=<percent>%
// and from -8 dB down the same over four noise seeds (seeds=4, the mean and the worst CER).
// Then the AFC table, receiving at 1,000 Hz: 60 s of text per mode, AFC setting, offset of the
// transmitter and SNR, over four noise seeds (one without noise), one line per cell:
//   psk mode=QPSK31 afc=wide offset=50Hz snr=+3dB seeds=4 cer=1.2% cer_max=1.5% pull_in=4.1s f_end=1049.9Hz
// (snr=inf: no noise; cer: the mean, cer_max the worst; pull_in: when the receive frequency stays
// within 2 Hz of the carrier, the latest of the seeds, none when one never does; f_end: the end
// frequency farthest from the carrier), and how the wide AFC holds 1,000 Hz through two minutes
// of silence or noise after a transmission:
//   psk mode=BPSK31 afc=wide hold=silence_120s f_end=1000.0Hz
// or noise only above a receiver's filter edge 100 Hz above or below (hold=noise_above_1100Hz_120s),
// and, at a card rate of 48 kHz, the table for the wide AFC (marked card=48000Hz) and the clean
// signal on the receive frequency with either AFC, and a sweep of BPSK31 8 Hz off at -6 dB over
// card rates, leads of silence and noise seeds (cer_mean, cer_max). Then the interference table
// (a carrier or a second transmission beside the signal, see InterferenceTable) and the starts
// of transmissions off frequency (see StartTable). A part alone: bench_psk_loopback <part>.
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

constexpr int kSeeds = 4;  // noise seeds of the AFC tables

// The summary of a cell over its noise seeds: mean and worst CER, the latest pull-in (none when
// one seed does not pull in) and the end frequency farthest from the signal.
struct CellResult {
  double cerSum = 0.0, cerMax = 0.0, pullIn = 0.0, fEnd = NAN;
  int runs = 0;
  void Add(const std::string& sent, const PskLoopbackResult& r, double target, double blockSeconds)
  {
    const double cer = PskCharErrorRate(sent, r.received);
    const double p = PskLoopbackPullIn(r.freqs, target, blockSeconds);
    cerSum += cer;
    cerMax = std::max(cerMax, cer);
    pullIn = pullIn < 0.0 || p < 0.0 ? -1.0 : std::max(pullIn, p);
    if (std::isnan(fEnd) || std::fabs(r.lastFreq - target) > std::fabs(fEnd - target)) fEnd = r.lastFreq;
    ++runs;
  }
  // " cer=..% cer_max=..% pull_in=..s f_end=..Hz"
  std::string Text() const
  {
    char pull[16], line[96];
    if (pullIn < 0.0) std::snprintf(pull, sizeof pull, "none");
    else std::snprintf(pull, sizeof pull, "%.1fs", pullIn);
    std::snprintf(line, sizeof line, " cer=%.1f%% cer_max=%.1f%% pull_in=%s f_end=%.1fHz", cerSum / runs, cerMax, pull,
                  fEnd);
    return line;
  }
};

std::string SnrText(double snr)
{
  char text[16];
  if (std::isnan(snr)) std::snprintf(text, sizeof text, "inf");
  else std::snprintf(text, sizeof text, "%+gdB", snr);
  return text;
}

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
          c.useAfc = afc.use;
          c.narrowAfc = afc.narrow;
          CellResult cell;
          for (int seed = 0; seed < (std::isnan(snr) ? 1 : kSeeds); ++seed) {
            std::vector<double> audio = clean;
            PskLoopbackAddNoise(audio, g_ProcessingSampleRate, snr, 20261212u + seed);
            PskLoopbackStart(c);
            cell.Add(text, PskLoopbackReceive(c, audio), c.fcTx, blockSeconds);
          }
          char cardText[24] = "";
          if (card > 0) std::snprintf(cardText, sizeof cardText, " card=%dHz", card);
          std::printf("psk mode=%s afc=%s offset=%gHz snr=%s%s seeds=%d%s\n", m.name, afc.name, offset,
                      SnrText(snr).c_str(), cardText, cell.runs, cell.Text().c_str());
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

// A wanted signal at +10 dB (its power over the noise in 2,500 Hz) with something beside it, the
// wide AFC, 40 s of text, BPSK31 and QPSK31, the signal on the receive frequency and 20 Hz off,
// over four noise seeds:
//   psk mode=BPSK31 afc=wide offset=0Hz snr=+10dB interferer=carrier@1040Hz/+6dB seeds=4 cer=..
// The interferer: none; an unmodulated carrier 40 and 80 Hz above and below the signal at its
// level and 6 dB above it (interferer=carrier@<Hz>/<dB>), also there 5 s before the signal
// starts (/5s_first); another transmission of the same mode (other text) 30, 60 and 100 Hz
// above and below at -6, 0 and +6 dB (interferer=psk@<Hz>/<dB>), starting with the signal; and
// two equal signals on either side of the receive frequency, the wanted one 20 Hz off and the
// other 40 Hz off on the other side; a few of these after a second of noise, both signals
// beginning together (/after_1s_noise), and the wanted one on the receive frequency with one 6 dB
// stronger 30 Hz away so through an overdriven card (the sum clipped at 1.6 times its RMS,
// /clipped). The cells end in mean and worst CER, the latest pull-in
// and the end frequency farthest from the signal (see CellResult).
void InterferenceTable()
{
  struct Interferer {
    bool psk;
    double offset;  // Hz from the wanted signal
    double db;      // power against the wanted signal's
    double first;   // seconds the interferer is there before the signal starts
  };
  std::vector<Interferer> beside;
  for (double db : {0.0, 6.0})
    for (double off : {40.0, -40.0, 80.0, -80.0}) beside.push_back({false, off, db, 0.0});
  for (double db : {0.0, 6.0})
    for (double off : {40.0, -40.0}) beside.push_back({false, off, db, 5.0});
  for (double db : {-6.0, 0.0, 6.0})
    for (double off : {30.0, -30.0, 60.0, -60.0, 100.0, -100.0}) beside.push_back({true, off, db, 0.0});
  const Mode modes[] = {{"BPSK31", 8, 31.25}, {"QPSK31", 9, 31.25}};
  const double snr = 10.0;
  for (const Mode& m : modes) {
    const std::string text = PskLoopbackTextLasting(40.0, m.rate);
    const std::string otherText(text.rbegin(), text.rend());
    struct Cell {
      double offset;
      std::vector<Interferer> what;  // empty: none
      double noiseFirst = 0.0;       // seconds of noise before both begin
      bool clipped = false;          // the sum clipped at 1.6 times its RMS
    };
    std::vector<Cell> cells;
    for (double offset : {0.0, 20.0}) {
      cells.push_back({offset, {}});
      for (const Interferer& i : beside) cells.push_back({offset, {i}});
    }
    // Two equal signals on either side: the wanted one 20 Hz off, the other 40 Hz off the other
    // way (20 Hz above, the other 60 Hz below it, is among the cells above).
    cells.push_back({-20.0, {}});
    cells.push_back({-20.0, {{true, 60.0, 0.0, 0.0}}});
    // Some of these after a second of noise, both signals beginning together: the search's
    // averages then hold the noise too.
    for (const Interferer& i : std::vector<Interferer>{{true, -30.0, -6.0, 0.0}, {true, 30.0, -6.0, 0.0},
                                                      {true, -60.0, 6.0, 0.0}, {true, -30.0, 0.0, 0.0}})
      cells.push_back({20.0, {i}, 1.0});
    cells.push_back({-20.0, {{true, 60.0, 0.0, 0.0}}, 1.0});
    for (double off : {-30.0, 30.0}) cells.push_back({0.0, {{true, off, 6.0, 0.0}}, 1.0, true});
    for (const Cell& cell : cells) {
      PskLoopbackConfig c;
      c.modulation = m.modulation;
      c.symbolRate = m.rate;
      c.fcTx = 1000.0 + cell.offset;
      PskLoopbackStart(c);
      const std::vector<double> wanted = PskLoopbackTransmit(c, text);
      const double power = PskLoopbackPower(wanted.data(), wanted.size());
      const double rate = g_ProcessingSampleRate;
      const double first = (cell.what.empty() ? 0.0 : cell.what[0].first) + cell.noiseFirst;
      const size_t lead = static_cast<size_t>(first * rate);
      std::vector<double> clean(lead, 0.0);
      clean.insert(clean.end(), wanted.begin(), wanted.end());
      std::string name = "none";
      for (const Interferer& i : cell.what) {
        const double f = c.fcTx + i.offset;
        const double p = power * std::pow(10.0, i.db / 10.0);
        char label[96];
        std::snprintf(label, sizeof label, "%s@%gHz/%+gdB%s%s%s", i.psk ? "psk" : "carrier", f, i.db,
                      i.first > 0.0 ? "/5s_first" : "", cell.noiseFirst > 0.0 ? "/after_1s_noise" : "",
                      cell.clipped ? "/clipped" : "");
        name = label;
        if (i.psk) {
          PskLoopbackConfig o = c;
          o.fcTx = f;
          PskLoopbackStart(o);
          const std::vector<double> other = PskLoopbackTransmit(o, otherText);
          PskLoopbackMix(clean, other, std::sqrt(p / PskLoopbackPower(other.data(), other.size())), lead);
        } else {
          PskLoopbackAddCarrier(clean, rate, f, p);
        }
      }
      CellResult result;
      for (int seed = 0; seed < kSeeds; ++seed) {
        std::vector<double> audio = clean;
        PskLoopbackAddNoise(audio, rate, snr, 20261214u + seed, power);
        if (cell.clipped) {
          double sum = 0.0;
          for (size_t i = lead; i < audio.size(); ++i) sum += audio[i] * audio[i];
          const double clip = 1.6 * std::sqrt(sum / static_cast<double>(audio.size() - lead));
          for (double& v : audio) v = std::clamp(v, -clip, clip);
        }
        PskLoopbackStart(c);
        result.Add(text, PskLoopbackReceive(c, audio), c.fcTx, PskLoopbackBlock(c) / rate);
      }
      std::printf("psk mode=%s afc=wide offset=%gHz snr=%s interferer=%s seeds=%d%s\n", m.name, cell.offset,
                  SnrText(snr).c_str(), name.c_str(), result.runs, result.Text().c_str());
      std::fflush(stdout);
    }
  }
}

// A transmission that begins off the receive frequency, wide AFC: the receiver starts with it
// (after=0s) or has run on silence or noise for 3 s before (after=3s), at card rates of 11,025
// and 44,100 Hz, clean and at +3 dB (four noise seeds). lost is how many seconds of the text
// (after the opening reversals) pass before the first character that comes through, mean and
// worst over the seeds:
//   psk mode=BPSK31 afc=wide offset=70Hz snr=+3dB card=44100Hz after=3s seeds=4 lost=1.2s lost_max=1.5s cer=2.0%
void StartTable()
{
  const Mode modes[] = {{"BPSK31", 8, 31.25}, {"QPSK31", 9, 31.25}};
  for (const Mode& m : modes) {
    const std::string text = PskLoopbackTextLasting(20.0, m.rate);
    for (int card : {11025, 44100})
      for (double offset : {30.0, 70.0, -70.0}) {
        PskLoopbackConfig c;
        c.modulation = m.modulation;
        c.symbolRate = m.rate;
        c.sampleRate = card;
        c.fcTx = 1000.0 + offset;
        PskLoopbackStart(c);
        const std::vector<double> signal = PskLoopbackTransmit(c, text);
        const double rate = g_ProcessingSampleRate;
        const double power = PskLoopbackPower(signal.data(), signal.size());
        for (double after : {0.0, 3.0})
          for (double snr : {static_cast<double>(NAN), 3.0}) {
            std::vector<double> clean(static_cast<size_t>(after * rate), 0.0);
            clean.insert(clean.end(), signal.begin(), signal.end());
            double lostSum = 0.0, lostMax = 0.0, cerSum = 0.0;
            const int runs = std::isnan(snr) ? 1 : kSeeds;
            for (int seed = 0; seed < runs; ++seed) {
              std::vector<double> audio = clean;
              PskLoopbackAddNoise(audio, rate, snr, 20261216u + seed, power);
              PskLoopbackStart(c);
              const std::string received = PskLoopbackReceive(c, audio).received;
              const double lost = PskTextSeconds(text, PskFirstReceived(text, received), m.rate);
              lostSum += lost;
              lostMax = std::max(lostMax, lost);
              cerSum += PskCharErrorRate(text, received);
            }
            std::printf("psk mode=%s afc=wide offset=%gHz snr=%s card=%dHz after=%gs seeds=%d lost=%.1fs lost_max=%.1fs "
                        "cer=%.1f%%\n",
                        m.name, offset, SnrText(snr).c_str(), card, after, runs, lostSum / runs, lostMax,
                        cerSum / runs);
            std::fflush(stdout);
          }
      }
  }
}

// The sensitivity lines (see the top); with seeds > 1 over that many noise seeds, the mean and the
// worst CER, from -8 dB down, where one seed's 1,500 characters differ by a point and more
// between seeds:
//   BPSK31 snr=-12 seeds=4 cer=3.0% cer_max=4.5%
void Sensitivity(int seeds)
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
      if (seeds > 1 && snr > -8.0) continue;
      double sum = 0.0, worst = 0.0;
      for (int seed = 0; seed < seeds; ++seed) {
        std::vector<double> audio = clean;
        PskLoopbackAddNoise(audio, g_ProcessingSampleRate, snr, 20261210u + seed);
        PskLoopbackStart(c);
        const double cer = PskCharErrorRate(text, PskLoopbackReceive(c, audio).received);
        sum += cer;
        worst = std::max(worst, cer);
      }
      if (seeds == 1) std::printf("%s snr=%g cer=%.2f%%\n", m.name, snr, sum);
      else std::printf("%s snr=%g seeds=%d cer=%.2f%% cer_max=%.2f%%\n", m.name, snr, seeds, sum / seeds, worst);
      std::fflush(stdout);
    }
  }
}

}  // namespace

// Each part of the bench runs when no part is named on the command line or its name is:
// sensitivity, sensitivity4, afc, afc48, onfreq48, sweep, hold, interference, start.
int main(int argc, char** argv)
{
  const auto run = [&](const char* part) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (std::string(argv[i]) == part) return true;
    return false;
  };
  if (run("sensitivity")) Sensitivity(1);
  if (run("sensitivity4")) Sensitivity(kSeeds);
  if (run("afc")) AfcTable(0);
  if (run("afc48")) AfcTable(48000);
  if (run("onfreq48")) OnFrequencyAtFortyEightKilohertz();
  if (run("sweep")) QuarterRateOffsetSweep();
  if (run("hold")) AfcHold();
  if (run("interference")) InterferenceTable();
  if (run("start")) StartTable();
  return 0;
}
