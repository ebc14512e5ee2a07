// PSK receiver through the engine's hooks: transmit hook output fed to the receive hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "digimode/CPSKDet.h"
#include "digimode/DigimodeSettings.h"
#include "digimode/PskTables.h"
#include "tests/digimode/PskLoopback.h"

namespace {

const std::string kText = "CQ CQ de DL0VT: 599 ok? {z}~ 73 & gl!";

}  // namespace

TEST(PskDetTest, CleanLoopbackOfEveryModeAndCarrier)
{
  const struct {
    int modulation;
    double rate;
  } modes[] = {{8, 31.25}, {8, 62.5}, {8, 125.0}, {9, 31.25}};
  for (const auto& m : modes)
    for (double fc : {1000.0, 700.0, 2200.0}) {
      SCOPED_TRACE(testing::Message() << m.modulation << " " << m.rate << " Bd at " << fc << " Hz");
      PskLoopbackConfig c;
      c.modulation = m.modulation;
      c.symbolRate = m.rate;
      c.fcTx = c.fcRx = fc;
      EXPECT_EQ(RunPskLoopback(c, kText).received, kText);
    }
}

TEST(PskDetTest, CleanLoopbackAtOtherProcessingRates)
{
  const struct {
    int rate, divisor;
    double processing;
  } table[] = {{44100, 1, 44100.0}, {48000, 4, 12000.0}, {22050, 2, 11025.0}};
  for (const auto& t : table) {
    SCOPED_TRACE(t.rate);
    PskLoopbackConfig c;
    c.sampleRate = t.rate;
    c.divisor = t.divisor;
    const PskLoopbackResult r = RunPskLoopback(c, kText);
    EXPECT_EQ(r.processingRate, t.processing);
    EXPECT_EQ(r.received, kText);
  }
}

TEST(PskDetTest, AfcFollowsTheCarrierAndIsOffWhenAsked)
{
  for (double offset : {4.0, -3.0, 20.0, -20.0}) {
    SCOPED_TRACE(offset);
    PskLoopbackConfig c;
    c.fcTx = 1000.0 + offset;
    const PskLoopbackResult r = RunPskLoopback(c, kText + " " + kText);
    EXPECT_NE(r.received.find(kText), std::string::npos);
    EXPECT_NEAR(r.lastFreq, c.fcTx, 0.5);
  }
  PskLoopbackConfig c;
  c.useAfc = false;
  c.fcTx = 1001.0;
  c.fcRx = 1000.0;
  const PskLoopbackResult r = RunPskLoopback(c, kText);
  EXPECT_EQ(r.lastFreq, 1000.0);
}

// The AFC box (use_afc) acts from the next block on: the receiver reads it for every block, not
// only when the mode is rebuilt. Half of a transmission 6 Hz off is received with the box as
// the receiver was built, the rest with it turned over.
TEST(PskDetTest, TheAfcSettingActsFromTheNextBlock)
{
  for (bool builtWith : {true, false}) {
    SCOPED_TRACE(builtWith ? "built with AFC, then off" : "built without AFC, then on");
    PskLoopbackConfig c;
    c.fcTx = 1006.0;
    c.useAfc = builtWith;
    PskLoopbackStart(c);
    const std::vector<double> audio = PskLoopbackTransmit(c, kText + " " + kText + " " + kText);
    Digimode_SwitchRxTx(1);
    const size_t block = static_cast<size_t>(PskLoopbackBlock(c));
    const size_t half = audio.size() / 2 / block * block;
    for (size_t i = 0; i < half; i += block) Digimode_ProcessRxAudio(&audio[i], int(block), 0.0);
    const double atSwitch = g_DigimodeRxFreq.load();
    EXPECT_EQ(atSwitch == 1000.0, !builtWith) << atSwitch;
    DigimodeSettings.use_afc = !builtWith;
    for (size_t i = half; i + block <= audio.size(); i += block)
      Digimode_ProcessRxAudio(&audio[i], int(block), 0.0);
    if (builtWith) EXPECT_EQ(g_DigimodeRxFreq.load(), atSwitch);  // held where it was
    else EXPECT_NEAR(g_DigimodeRxFreq.load(), c.fcTx, 0.5);        // follows now
  }
}

// Without a signal the AFC holds the receive frequency: two minutes of silence after a
// transmission or after noise, of noise and of a faint hiss leave it within a hertz or two of
// where it was (it used to walk away, on silence after a signal at several hertz a second).
// Noise behind a receiver's filter edge near the receive frequency leaves it there too. At the
// settings the engine starts with (50 Bd BPSK at 2,200 Hz) and at BPSK31.
TEST(PskDetTest, AfcHoldsTheFrequencyWithoutASignal)
{
  T_DigimodeSettings defaults;
  DigimodeSettings_SetDefaults(defaults);
  const size_t twoMinutes = 11025 * 120;
  const struct {
    const char* what;
    double leadNoise;  // standard deviation of the noise before the silence, 0: none
    bool leadSignal;   // a transmission on the receive frequency before
    double noise;      // standard deviation of the noise during the two minutes
    double edge;       // the noise only above the receive frequency plus this (a receiver's filter edge), Hz
  } inputs[] = {
      {"silence after a transmission", 0.0, true, 0.0, 0.0},
      {"silence after noise", 1000.0, false, 0.0, 0.0},
      {"noise", 0.0, false, 1000.0, 0.0},
      {"hiss of one unit", 0.0, false, 1.0, 0.0},
      {"noise above a filter edge 100 Hz up", 0.0, false, 1000.0, 100.0},
      {"noise above a filter edge 100 Hz down", 0.0, false, 1000.0, -100.0},
  };
  const struct {
    double rate, fc;
  } modes[] = {{defaults.symbol_rate, defaults.fc_rx}, {31.25, 1000.0}};
  for (const auto& m : modes)
    for (const auto& in : inputs) {
      SCOPED_TRACE(testing::Message() << m.rate << " Bd at " << m.fc << " Hz: " << in.what);
      PskLoopbackConfig c;
      c.modulation = defaults.Modulation;
      c.symbolRate = m.rate;
      c.fcTx = c.fcRx = m.fc;
      PskLoopbackStart(c);
      std::vector<double> audio;
      if (in.leadSignal) audio = PskLoopbackTransmit(c, kText);
      std::mt19937 rng(17);
      std::normal_distribution<double> unit(0.0, 1.0);
      for (int i = 0; in.leadNoise > 0.0 && i < 11025 * 5; ++i) audio.push_back(in.leadNoise * unit(rng));
      const size_t start = audio.size();
      for (size_t i = 0; i < twoMinutes; ++i) audio.push_back(in.noise * unit(rng));
      if (in.edge != 0.0) PskLoopbackHighPass(audio.data() + start, twoMinutes, m.fc + in.edge, 11025.0);
      const PskLoopbackResult r = PskLoopbackReceive(c, audio);
      EXPECT_NEAR(r.lastFreq, m.fc, 2.0);
    }
}

// A clean QPSK31 signal right on the receive frequency stays received for a minute with either
// AFC, also at a card rate of 48 kHz, where the engine's blocks are short: the wide AFC used to
// take its phase error from the 0/180 degree steps only, left the +-90 degree steps to its
// discriminator and, counting its offset once per block, rang until the text broke off.
TEST(PskDetTest, CleanQpskOnFrequencyStaysReceivedForAMinute)
{
  const std::string text = PskLoopbackTextLasting(60.0, 31.25);
  for (int rate : {48000, 11025})
    for (bool narrow : {false, true}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << (narrow ? "narrow" : "wide") << " AFC");
      PskLoopbackConfig c;
      c.modulation = 9;
      c.sampleRate = rate;
      c.narrowAfc = narrow;
      const PskLoopbackResult r = RunPskLoopback(c, text);
      EXPECT_EQ(PskCharErrorRate(text, r.received), 0.0) << r.received;
      for (double f : r.freqs) ASSERT_NEAR(f, 1000.0, 2.0);
    }
}

// The wide AFC pulls in a BPSK31 signal 50 Hz off in noise (+3 dB in 2,500 Hz) within a few
// seconds and the text comes through; it used to ask whether a signal was there only of the
// filter outputs, which pass so little of it that it never moved.
TEST(PskDetTest, WideAfcPullsInANoisySignalFiftyHertzOff)
{
  const std::string text = PskLoopbackTextLasting(30.0, 31.25);
  PskLoopbackConfig c;
  c.fcTx = 1050.0;
  c.snrDb = 3.0;
  c.seed = 23;
  const PskLoopbackResult r = RunPskLoopback(c, text);
  const double pullIn = PskLoopbackPullIn(r.freqs, c.fcTx, PskLoopbackBlock(c) / r.processingRate);
  EXPECT_GE(pullIn, 0.0) << "ended at " << r.lastFreq << " Hz";
  EXPECT_LT(pullIn, 15.0);
  EXPECT_LT(PskCharErrorRate(text, r.received), 30.0) << r.received;
}

// The wide AFC pulls in weak signals off frequency before their minute of text is over, and
// most of the text comes through. At the fourth power QPSK at -6 dB in 2,500 Hz leaves the step
// means nothing to see, and a signal 100 Hz off hardly passes the filters: the AFC used to wait
// at the receive frequency, or to follow only now and then.
TEST(PskDetTest, WideAfcPullsInWeakSignalsOffFrequency)
{
  const struct {
    int modulation;
    double rate, offset, snrDb;
  } cases[] = {{9, 31.25, 50.0, -6.0}, {9, 62.5, 100.0, -6.0}, {8, 31.25, 100.0, 3.0}, {9, 62.5, 20.0, -6.0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << (k.modulation == 9 ? "QPSK" : "BPSK") << k.rate << " Bd, " << k.offset
                                    << " Hz off, " << k.snrDb << " dB");
    const std::string text = PskLoopbackTextLasting(60.0, k.rate);
    PskLoopbackConfig c;
    c.modulation = k.modulation;
    c.symbolRate = k.rate;
    c.fcTx = 1000.0 + k.offset;
    c.snrDb = k.snrDb;
    const PskLoopbackResult r = RunPskLoopback(c, text);
    const double pullIn = PskLoopbackPullIn(r.freqs, c.fcTx, PskLoopbackBlock(c) / r.processingRate);
    EXPECT_GE(pullIn, 0.0) << "ended at " << r.lastFreq << " Hz";
    EXPECT_LT(PskCharErrorRate(text, r.received), 20.0) << pullIn;
  }
}

// A weak signal being received keeps the wide AFC when a stronger one starts 100 Hz away (10 dB
// stronger, both in noise): the search for signals beyond the filters' reach steers only while
// nothing is received near the receive frequency.
TEST(PskDetTest, WideAfcStaysWithAWeakSignalBesideAStrongOne)
{
  const std::string text = PskLoopbackTextLasting(40.0, 31.25);
  PskLoopbackConfig c;
  PskLoopbackStart(c);
  std::vector<double> audio = PskLoopbackTransmit(c, text);
  PskLoopbackConfig other = c;
  other.fcTx = 1100.0;
  PskLoopbackStart(other);
  const std::vector<double> strong = PskLoopbackTransmit(other, std::string(text.rbegin(), text.rend()));
  // The strong one starts 5 s later, once the weak one is received.
  const size_t later = 5 * 11025;
  for (size_t i = 0; i + later < audio.size() && i < strong.size(); ++i) audio[i + later] += 3.16 * strong[i];
  PskLoopbackAddNoise(audio, 11025.0, 3.0, 31);
  PskLoopbackStart(c);
  const PskLoopbackResult r = PskLoopbackReceive(c, audio);
  for (double f : r.freqs) ASSERT_NEAR(f, 1000.0, 5.0);
  EXPECT_LT(PskCharErrorRate(text, r.received), 20.0) << r.received;
}

// The AFC runs from the start of a transmission, before the presence measures see it: the
// opening reversals are what pulls the narrow AFC in on a QPSK31 signal 6 Hz off (a turn of 69
// degrees per symbol, past the reach of the data's steps). Waiting for the measures, it let
// them pass and went the wrong way. Both when the receiver starts with the transmission and
// when the transmission begins after 5 s of silence.
TEST(PskDetTest, NarrowAfcPullsInQpskSixHertzOffOnTheOpeningReversals)
{
  const std::string text = PskLoopbackTextLasting(30.0, 31.25);
  for (double lead : {0.0, 5.0}) {
    SCOPED_TRACE(testing::Message() << lead << " s of silence first");
    PskLoopbackConfig c;
    c.modulation = 9;
    c.narrowAfc = true;
    c.fcTx = 1006.0;
    PskLoopbackStart(c);
    std::vector<double> audio(static_cast<size_t>(lead * 11025), 0.0);
    const std::vector<double> signal = PskLoopbackTransmit(c, text);
    audio.insert(audio.end(), signal.begin(), signal.end());
    PskLoopbackStart(c);
    const PskLoopbackResult r = PskLoopbackReceive(c, audio);
    EXPECT_NEAR(r.lastFreq, c.fcTx, 1.0);
    EXPECT_LT(PskCharErrorRate(text, r.received), 40.0) << r.received;  // the first 8 s or so are lost
  }
}

// At a card rate of 48 kHz the receiver's samples come four times as often as at 11,025 Hz;
// its loop is scaled so that it behaves alike in time. Counting its phase error once per
// sample, the QPSK63 loop weighed the error, which repeats every 15.6 Hz at the fourth power,
// four times as much and settled 12 Hz beside a clean signal 8 Hz off.
TEST(PskDetTest, WideAfcPullsInEightHertzOffAtFortyEightKilohertz)
{
  // BPSK31 at -6 dB: about a quarter of the symbol rate off, most symbols lie outside the
  // phase error's windows, and the loop, steered by the last counted symbol's error, stayed
  // near 998 Hz for half a minute.
  const struct {
    int modulation;
    double rate, snrDb;
  } cases[] = {{9, 62.5, NAN}, {8, 31.25, NAN}, {8, 31.25, -6.0}};
  for (const auto& [modulation, rate, snrDb] : cases) {
    SCOPED_TRACE(testing::Message() << (modulation == 9 ? "QPSK" : "BPSK") << rate << " snr " << snrDb);
    const std::string text = PskLoopbackTextLasting(30.0, rate);
    PskLoopbackConfig c;
    c.modulation = modulation;
    c.symbolRate = rate;
    c.sampleRate = 48000;
    c.fcTx = 1008.0;
    c.snrDb = snrDb;
    const PskLoopbackResult r = RunPskLoopback(c, text);
    EXPECT_NEAR(r.lastFreq, c.fcTx, 1.0);
    EXPECT_LT(PskCharErrorRate(text, r.received), 25.0) << r.received;
  }
}

// Having pulled in a clean BPSK63 signal 100 Hz off, the wide AFC settles on it without going
// far beyond it: it used to keep the speed gathered on the way and overshoot by nearly 20 Hz.
TEST(PskDetTest, WideAfcSettlesOnASignalFarOffWithoutOvershoot)
{
  const std::string text = PskLoopbackTextLasting(20.0, 62.5);
  PskLoopbackConfig c;
  c.symbolRate = 62.5;
  c.fcTx = 1100.0;
  const PskLoopbackResult r = RunPskLoopback(c, text);
  double highest = 0.0;
  for (double f : r.freqs) highest = std::max(highest, f);
  EXPECT_LT(highest, c.fcTx + 5.0);
  EXPECT_NEAR(r.lastFreq, c.fcTx, 1.0);
  const double pullIn = PskLoopbackPullIn(r.freqs, c.fcTx, PskLoopbackBlock(c) / r.processingRate);
  EXPECT_GE(pullIn, 0.0);
  EXPECT_LT(pullIn, 10.0);
}

TEST(PskDetTest, SquelchClosesOnACarrierAndOnNoise)
{
  PskLoopbackConfig c;
  PskLoopbackStart(c);
  std::vector<double> carrier(11025 * 6);
  for (size_t i = 0; i < carrier.size(); ++i) carrier[i] = 20000.0 * std::sin(2 * M_PI * 1000.0 * i / 11025.0);
  PskLoopbackResult r = PskLoopbackReceive(c, carrier);
  EXPECT_EQ(r.received, "");
  EXPECT_EQ(g_DigimodeSquelchLevel.load(), 0);
  EXPECT_EQ(g_DigimodeSquelchOpen.load(), 0.0);

  // On noise the squelch opens now and then for a moment (a character every few seconds); open
  // all the time it would let several characters a second through.
  std::vector<double> noise(11025 * 60);
  std::mt19937 rng(7);
  std::normal_distribution<double> n(0.0, 5000.0);
  for (double& v : noise) v = n(rng);
  size_t received[2] = {};
  for (int open = 0; open < 2; ++open) {
    PskLoopbackStart(c);
    if (open) DigimodeSettings.squelch_thrsh = -1;
    received[open] = PskLoopbackReceive(c, noise).received.size();
  }
  EXPECT_GT(received[1], 100u);
  EXPECT_LT(received[0] * 4, received[1]) << received[0] << " characters through the squelch";
}

TEST(PskDetTest, NoisyLoopbackAtMinusFiveDecibels)
{
  std::string text;
  std::mt19937 rng(11);
  const std::string words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog ", "73 "};
  while (text.size() < 300) text += words[rng() % 9];
  PskLoopbackConfig c;
  c.snrDb = -5.0;
  c.seed = 5;
  const PskLoopbackResult r = RunPskLoopback(c, text);
  EXPECT_LE(PskCharErrorRate(text, r.received), 1.0) << r.received;
}

// Near the QPSK threshold the Viterbi decoder meets 8:8 ties, broken by the receiver's own
// generator with a fixed seed: the same audio decodes to the same text on every run.
TEST(PskDetTest, NoisyQpskRunsRepeatExactly)
{
  std::string text;
  std::mt19937 rng(3);
  const std::string words[] = {"cq ", "de ", "n0call ", "pse ", "k ", "rst ", "599 ", "tnx "};
  while (text.size() < 150) text += words[rng() % 8];
  PskLoopbackConfig c;
  c.modulation = 9;
  c.snrDb = -11.0;
  c.seed = 9;
  const PskLoopbackResult first = RunPskLoopback(c, text);
  const PskLoopbackResult second = RunPskLoopback(c, text);
  EXPECT_FALSE(first.received.empty());
  EXPECT_EQ(first.received, second.received);
}

TEST(PskDetTest, DecimationFactorsAndUnservableRates)
{
  const struct {
    double fs, rate;
    int d1, d2, d3, p;
  } table[] = {
      {5512.5, 31.25, 3, 3, 1, 19}, {5512.5, 125.0, 2, 1, 1, 22}, {5512.5, 62.5, 3, 2, 1, 14},
      {24000.0, 1.0, 4, 4, 4, 375}, {24000.0, 0.5, 4, 4, 4, 612},  {5512.5, 5000.0, 2, 1, 1, 0},
      {5512.5, 0.0, 4, 4, 1, 11},   {22050.0, 20.0, 3, 3, 4, 30},  {1.0, 31.25, 3, 3, 1, 0},
      // 48 and 22.05 kHz cards: about 20 samples per symbol at 31.25 Bd and up too.
      {24000.0, 31.25, 3, 3, 4, 21}, {24000.0, 62.5, 3, 2, 3, 21}, {24000.0, 125.0, 2, 1, 4, 24},
      {11025.0, 31.25, 3, 3, 2, 19},
  };
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, 3000.0);
  std::vector<double> x(4096);
  for (const auto& t : table) {
    SCOPED_TRACE(testing::Message() << t.fs << " " << t.rate);
    DigimodeSettings.symbol_rate = t.rate;
    CPSKDet det;
    det.Init(t.fs);
    EXPECT_EQ(det.DecimationFactor(0), t.d1);
    EXPECT_EQ(det.DecimationFactor(1), t.d2);
    EXPECT_EQ(det.DecimationFactor(2), t.d3);
    EXPECT_EQ(det.SamplesPerSymbol(), t.p);
    for (int b = 0; b < 30; ++b) {
      for (double& v : x) v = noise(rng);
      EXPECT_TRUE(std::isfinite(det.ProcessSamples(x.data(), 4096, 1000.0)));
    }
  }
  DigimodeSettings.symbol_rate = 31.25;
  CPSKDet det;
  det.Init(5512.5);
  EXPECT_NEAR(det.DecimatedSamplePeriod(), 1.0 / 612.5, 1e-12);
  // Reverse table: the code without its final 1 -> the character.
  for (int c : {int('e'), int(' '), int('A'), 0xFF, 128}) {
    uint16_t code = VaricodeTable[c];
    while ((code & 1) == 0) code >>= 1;
    EXPECT_EQ(det.ReverseVaricode(code >> 1), c);
  }
}

namespace {

// A transmission of `text` at fcTx (the receiver's mode and card as in c) with something beside
// it: a carrier (psk false) or another transmission of the mode with other text, at `beside` Hz
// and `db` against the signal's power, a carrier there `first` seconds before the signal starts
// (another transmission begins with it: noise alone comes first); white noise for snrDb (the
// signal's power) over all. An offset of 0 adds nothing beside.
std::vector<double> PskWithNeighbour(const PskLoopbackConfig& c, const std::string& text, bool psk, double beside,
                                     double db, double first, double snrDb, unsigned seed)
{
  PskLoopbackStart(c);
  const std::vector<double> signal = PskLoopbackTransmit(c, text);
  const double rate = g_ProcessingSampleRate;
  const double power = PskLoopbackPower(signal.data(), signal.size());
  const size_t lead = static_cast<size_t>(first * rate);
  std::vector<double> audio(lead, 0.0);
  audio.insert(audio.end(), signal.begin(), signal.end());
  const double p = power * std::pow(10.0, db / 10.0);
  if (beside != 0.0 && !psk) PskLoopbackAddCarrier(audio, rate, beside, p);
  if (beside != 0.0 && psk) {
    PskLoopbackConfig o = c;
    o.fcTx = beside;
    PskLoopbackStart(o);
    const std::vector<double> other = PskLoopbackTransmit(o, std::string(text.rbegin(), text.rend()));
    PskLoopbackMix(audio, other, std::sqrt(p / PskLoopbackPower(other.data(), other.size())), lead);
  }
  PskLoopbackAddNoise(audio, rate, snrDb, seed, power);
  return audio;
}

}  // namespace

// A plain carrier never takes the AFC: beside a signal on or near the receive frequency, at its
// level or 6 dB above, there before the signal starts or with it, the text comes through as
// without it (within half a point), and alone, in noise or clean, the frequency stays within
// 2 Hz. The search for signals took the strongest component, and a carrier's steady phase
// counted as a signal: the receiver walked 40 Hz to it and printed nothing; a carrier switched on
// left a trace beside it in the search that the AFC went to.
TEST(PskDetTest, ACarrierNeverTakesTheAfc)
{
  const std::string text = PskLoopbackTextLasting(25.0, 31.25);
  const struct {
    int modulation;
    double signal;  // Hz; 0: no signal, the carrier alone
    double carrier, db, first, snrDb;
  } cases[] = {
      {8, 1000.0, 1040.0, 6.0, 5.0, 10.0}, {9, 1000.0, 1040.0, 0.0, 5.0, 10.0}, {8, 1000.0, 960.0, 6.0, 5.0, 10.0},
      {9, 1020.0, 980.0, 6.0, 5.0, 10.0},  {8, 1020.0, 980.0, 0.0, 5.0, 10.0},  {9, 1000.0, 960.0, 6.0, 0.0, 10.0},
      {9, 1020.0, 980.0, 6.0, 0.0, 10.0},  {8, 0.0, 1040.0, 0.0, 0.0, 10.0},    {8, 0.0, 1040.0, 0.0, 0.0, NAN},
      {9, 0.0, 960.0, 6.0, 0.0, NAN},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << (k.modulation == 9 ? "QPSK" : "BPSK") << " at " << k.signal << " Hz, carrier at "
                                    << k.carrier << " Hz " << k.db << " dB, " << k.first << " s first, " << k.snrDb
                                    << " dB");
    PskLoopbackConfig c;
    c.modulation = k.modulation;
    c.fcTx = k.signal > 0.0 ? k.signal : 1000.0;
    const std::vector<double> plain = PskWithNeighbour(c, text, false, 0.0, 0.0, k.first, k.snrDb, 3);
    std::vector<double> audio = PskWithNeighbour(c, text, false, k.carrier, k.db, k.first, k.snrDb, 3);
    if (k.signal == 0.0) {
      // The carrier alone, in noise as strong as around the signal or none.
      audio = plain;
      PskLoopbackStart(c);
      const std::vector<double> signal = PskLoopbackTransmit(c, text);
      for (size_t i = 0; i < signal.size(); ++i) audio[i] -= signal[i];
      PskLoopbackAddCarrier(audio, g_ProcessingSampleRate, k.carrier,
                            PskLoopbackPower(signal.data(), signal.size()) * std::pow(10.0, k.db / 10.0));
    }
    PskLoopbackStart(c);
    const PskLoopbackResult r = PskLoopbackReceive(c, audio);
    if (k.signal == 0.0) {
      for (double f : r.freqs) ASSERT_NEAR(f, 1000.0, 2.0);
      continue;
    }
    PskLoopbackStart(c);
    const double without = PskCharErrorRate(text, PskLoopbackReceive(c, plain).received);
    EXPECT_NEAR(r.lastFreq, k.signal, 2.0);
    EXPECT_LE(PskCharErrorRate(text, r.received), without + 0.5) << r.received;
  }
}

// Of two PSK signals the AFC takes the one that stands out most for its distance from the
// receive frequency and keeps the one it receives: of two of equal level 20 and 40 Hz off on
// either side, or on the receive frequency and 30 Hz away, the nearer (it went to the farther
// one, or was drawn to the midpoint); a signal being decoded against one 6 dB stronger 30 Hz
// farther off (it went to the stronger); a second one 6 dB weaker, nearer the receive frequency
// than the wanted one or farther, costs the text at most half a point (it went to the nearer);
// so also when both begin together after a second of noise (the search judged them on their
// first symbols; it waits for their own, and the first few characters may go). Also through an
// overdriven card, the wanted one on the receive frequency and one 6 dB stronger 30 Hz away
// beginning together: the opening reversals' nearer tones lie a hertz apart and beat, and with
// the clipping's products the search read the nearer signal weak for a few looks before it was
// received, so the mixer went to the stronger one and stayed. maxCost: CER over the signal alone
// at most (NaN: the frequency alone counts, the stronger neighbour leaving errors in any
// receiver's filter).
TEST(PskDetTest, TheNearerOfTwoSignalsIsTakenAndKept)
{
  const std::string text = PskLoopbackTextLasting(25.0, 31.25);
  const std::string cqText = "CQ CQ de DL0VT DL0VT pse k. " + text;
  const struct {
    int modulation;
    double signal, other, db, maxCost, noiseFirst;
    bool clipped = false;  // the sum clipped at 1.6 times its RMS (an overdriven card)
    unsigned seed = 5;
  } cases[] = {
      {9, 1020.0, 960.0, 0.0, 6.0, 0.0},   {8, 1020.0, 960.0, 0.0, 6.0, 0.0},   {9, 980.0, 1040.0, 0.0, 6.0, 0.0},
      {8, 1000.0, 1030.0, 0.0, 0.5, 0.0},  {9, 1000.0, 1030.0, 0.0, 0.5, 0.0},  {8, 1000.0, 970.0, -6.0, 0.5, 0.0},
      {8, 1020.0, 990.0, -6.0, 0.5, 0.0},  {8, 1020.0, 1050.0, -6.0, 0.5, 0.0}, {8, 1000.0, 1030.0, 6.0, NAN, 0.0},
      {8, 1000.0, 970.0, 6.0, NAN, 0.0},   {8, 1020.0, 990.0, -6.0, 1.0, 1.0},  {8, 980.0, 1040.0, 0.0, 6.0, 1.0},
      {9, 1000.0, 1030.0, 6.0, NAN, 0.0},  {9, 1000.0, 970.0, 6.0, NAN, 0.0},   {9, 1020.0, 990.0, -6.0, 0.5, 0.0},
      {9, 1020.0, 1050.0, -6.0, 0.5, 0.0},
      {9, 1000.0, 970.0, 6.0, NAN, 1.0, true, 2},  {9, 1000.0, 970.0, 6.0, NAN, 1.0, true, 3},
      {9, 1000.0, 970.0, 6.0, NAN, 1.0, true, 77},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << (k.modulation == 9 ? "QPSK" : "BPSK") << " at " << k.signal << " Hz, another at "
                                    << k.other << " Hz " << k.db << " dB, " << k.noiseFirst << " s of noise first"
                                    << (k.clipped ? ", clipped" : "") << ", seed " << k.seed);
    PskLoopbackConfig c;
    c.modulation = k.modulation;
    c.fcTx = k.signal;
    // A PSK neighbour begins with the signal: `first` is noise alone before both.
    std::vector<double> audio = PskWithNeighbour(c, k.clipped ? cqText : text, true, k.other, k.db, k.noiseFirst,
                                                 10.0, k.seed);
    if (k.clipped) {
      double power = 0.0;
      const size_t from = static_cast<size_t>(k.noiseFirst * g_ProcessingSampleRate);
      for (size_t i = from; i < audio.size(); ++i) power += audio[i] * audio[i];
      const double clip = 1.6 * std::sqrt(power / static_cast<double>(audio.size() - from));
      for (double& v : audio) v = std::clamp(v, -clip, clip);
    }
    PskLoopbackStart(c);
    const PskLoopbackResult r = PskLoopbackReceive(c, audio);
    for (size_t i = r.freqs.size() / 2; i < r.freqs.size(); ++i) ASSERT_NEAR(r.freqs[i], k.signal, 2.0);
    if (std::isnan(k.maxCost)) continue;
    PskLoopbackStart(c);
    const double alone = PskCharErrorRate(
        text, PskLoopbackReceive(c, PskWithNeighbour(c, text, true, 0.0, 0.0, k.noiseFirst, 10.0, 5)).received);
    EXPECT_LE(PskCharErrorRate(text, r.received), alone + k.maxCost) << r.received;
  }
}

// The narrow AFC may leave a signal uncaught, but never moves away from it: the receive
// frequency ends nearer the signal than it started. BPSK31 8 Hz off (a quarter turn per symbol,
// where the phase error's sign is no longer to be trusted) went to 992 Hz.
TEST(PskDetTest, NarrowAfcNeverMovesAwayFromASignal)
{
  const struct {
    int modulation;
    double rate, offset, snrDb;
  } cases[] = {
      {8, 31.25, 8.0, -6.0}, {8, 31.25, 8.0, -3.0}, {9, 31.25, 8.0, 3.0},
      {9, 31.25, 20.0, -6.0}, {8, 62.5, 20.0, 3.0}, {9, 62.5, 50.0, 3.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << (k.modulation == 9 ? "QPSK" : "BPSK") << k.rate << " " << k.offset << " Hz off, "
                                    << k.snrDb << " dB");
    PskLoopbackConfig c;
    c.modulation = k.modulation;
    c.symbolRate = k.rate;
    c.narrowAfc = true;
    c.fcTx = 1000.0 + k.offset;
    c.snrDb = k.snrDb;
    c.seed = 7;
    const PskLoopbackResult r = RunPskLoopback(c, PskLoopbackTextLasting(30.0, k.rate));
    for (double f : r.freqs) ASSERT_LE(std::fabs(f - c.fcTx), k.offset + 0.5) << "moved away to " << f << " Hz";
  }
}

// A transmission that begins up to 70 Hz off the receive frequency, while the receiver runs on
// silence or noise, loses at most its first two seconds of text: the AFC goes to it on its
// opening reversals. It lost 4-6 s, the start being told by the power after the receiver's
// filters, which a signal that far off hardly raises.
TEST(PskDetTest, ATransmissionBeginningOffFrequencyLosesAtMostTwoSeconds)
{
  const std::string text = PskLoopbackTextLasting(12.0, 31.25);
  const struct {
    int card;
    double offset, snrDb;
  } cases[] = {{11025, 30.0, NAN}, {11025, 70.0, 3.0}, {44100, -70.0, NAN}, {44100, 70.0, 3.0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.card << " Hz card, " << k.offset << " Hz off, " << k.snrDb << " dB");
    PskLoopbackConfig c;
    c.sampleRate = k.card;
    c.fcTx = 1000.0 + k.offset;
    const std::vector<double> audio = PskWithNeighbour(c, text, false, 0.0, 0.0, 3.0, k.snrDb, 11);
    PskLoopbackStart(c);
    const std::string received = PskLoopbackReceive(c, audio).received;
    EXPECT_LE(PskTextSeconds(text, PskFirstReceived(text, received), 31.25), 2.0) << received;
  }
}

// Weak signals right on the receive frequency keep it: the AFC neither starts off on noise when
// the receiver starts nor follows a phase error too noisy to go by, and the text comes through
// as with the AFC off. It used to run for a second and a half from the start whatever it saw,
// and the frequency wandered by a hertz or more.
TEST(PskDetTest, WeakSignalsOnFrequencyKeepIt)
{
  const std::string text = PskLoopbackTextLasting(40.0, 31.25);
  for (int modulation : {8, 9})
    for (double snrDb : {-10.0, -12.0}) {
      SCOPED_TRACE(testing::Message() << (modulation == 9 ? "QPSK" : "BPSK") << " " << snrDb << " dB");
      PskLoopbackConfig c;
      c.modulation = modulation;
      c.snrDb = snrDb;
      c.seed = 13;
      const PskLoopbackResult r = RunPskLoopback(c, text);
      for (double f : r.freqs) ASSERT_NEAR(f, 1000.0, 1.0);
    }
}
