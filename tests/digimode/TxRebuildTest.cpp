// A rebuild of the coders while the station transmits (the configuration dialog's OK, a mode
// change, a new card-rate setting) as it sounds on the air: the transmitted audio decoded by the
// program's own PSK receiver or by a demodulator of Hellschreiber columns, its largest sample
// step and its power outside +-500 Hz of the carrier, against the same transmission without the
// rebuild.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "digimode/CHellMod.h"
#include "digimode/CPSKMod.h"
#include "digimode/DigimodeDll.h"
#include "tests/digimode/PskLoopback.h"
#include "tests/digimode/TxOnAir.h"

namespace {

struct PskMode {
  const char* name;
  int modulation;
  double rate;
};
const PskMode kPskModes[] = {{"PSK31", 8, 31.25}, {"PSK63", 8, 62.5}, {"QPSK31", 9, 31.25}, {"QPSK63", 9, 62.5}};
const std::string kText = "the quick brown fox jumps over the lazy dog";

// What a PSK transmission sounds like: its audio, and where a rebuild came.
struct PskAir {
  std::vector<double> audio;
  size_t rebuiltAt = 0;
};

// The text through the transmit hook in 1,024-sample blocks at 11,025 Hz (as the audio thread
// asks for them): switch to transmit, the text fed as the ring takes it, one switch to receive
// once it is queued, until the engine is back in receive. rebuild() (when given) runs before the
// block that starts at about atSeconds. level: output_level, %.
PskAir TransmitPsk(const PskLoopbackConfig& c, double level, const std::function<void()>& rebuild,
                  double atSeconds)
{
  PskLoopbackStart(c);
  DigimodeSettings.output_level = level;
  PskAir air;
  size_t pos = 0;
  bool stopping = false;
  Digimode_SwitchRxTx(2);
  const int atBlock = rebuild ? static_cast<int>(atSeconds * 11025.0 / 1024.0) : -1;
  air.audio = TxRunBlocks(
      1024,
      [&] {
        while (pos < kText.size() && !Digimode_IsTxBufferFull())
          Digimode_PutTxChar(static_cast<unsigned char>(kText[pos++]));
        if (pos == kText.size() && !stopping) {
          Digimode_SwitchRxTx(1);  // the rest and the postamble still go out
          stopping = true;
        }
      },
      [&] { return stopping && g_DigimodeDllParams.TxState.load() == 1; }, atBlock,
      [&] {
        if (rebuild) rebuild();
      },
      &air.rebuiltAt);
  return air;
}

std::string Receive(const PskLoopbackConfig& c, std::vector<double> audio)
{
  audio.resize((audio.size() / 4096 + 2) * 4096, 0.0);  // the last block and a little silence
  PskLoopbackStart(c);
  return PskLoopbackReceive(c, audio).received;
}

// Whether the text comes through: some split of the audio within 4 s after the rebuild, at a
// block boundary, gives a first part whose decoding by `before` holds the start of the text and
// a second part whose decoding by `after` holds the rest. Settings the receiver does not depend
// on (the level) need no split.
bool DecodesAcrossTheChange(const PskAir& air, const PskLoopbackConfig& before, const PskLoopbackConfig& after)
{
  if (before.modulation == after.modulation && before.symbolRate == after.symbolRate)
    return PskCharErrorRate(kText, Receive(after, air.audio)) == 0.0;
  const size_t end = std::min(air.audio.size(), air.rebuiltAt + 4 * 11025);
  for (size_t split = air.rebuiltAt; split < end; split += 1024) {
    const std::string first = Receive(before, {air.audio.begin(), air.audio.begin() + static_cast<long>(split)});
    const std::string second = Receive(after, {air.audio.begin() + static_cast<long>(split), air.audio.end()});
    for (size_t i = 1; i < kText.size(); ++i)
      if (first.find(kText.substr(0, i)) != std::string::npos &&
          second.find(kText.substr(i)) != std::string::npos)
        return true;
  }
  return false;
}

}  // namespace

// PSK31, PSK63, QPSK31 and QPSK63, each rebuilt 2.97 s into "the quick brown fox jumps over
// the lazy dog" (mid-character): with nothing the transmitter uses changed the signal is the one
// without a rebuild, sample for sample. With a new symbol rate, modulation or output level every
// character still decodes (the part before the change with the old settings, the rest with the
// new), no sample step is larger than a transmission's without a rebuild, and the power beyond
// +-500 Hz stays within 3 dB of it.
TEST(TxRebuildTest, APskRebuildDuringATransmissionIsNotHeard)
{
  struct Way {
    const char* what;
    std::function<void(PskLoopbackConfig&, double& level)> change;  // on the receiving side too
  } const ways[] = {
      {"nothing changed", [](PskLoopbackConfig&, double&) {}},
      {"symbol rate", [](PskLoopbackConfig& n, double&) { n.symbolRate = n.symbolRate == 31.25 ? 62.5 : 31.25; }},
      {"modulation", [](PskLoopbackConfig& n, double&) { n.modulation = n.modulation == 8 ? 9 : 8; }},
      {"output level", [](PskLoopbackConfig&, double& level) { level = 50.0; }},
  };
  for (const PskMode& m : kPskModes) {
    PskLoopbackConfig old;
    old.modulation = m.modulation;
    old.symbolRate = m.rate;
    old.fcTx = old.fcRx = 1000.0;
    const PskAir plain = TransmitPsk(old, 100.0, nullptr, 0.0);
    ASSERT_EQ(PskCharErrorRate(kText, Receive(old, plain.audio)), 0.0) << m.name;
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(m.name) + ", " + w.what);
      PskLoopbackConfig next = old;
      double level = 100.0;
      w.change(next, level);
      const bool changed = next.symbolRate != old.symbolRate || next.modulation != old.modulation || level != 100.0;
      const PskAir air = TransmitPsk(old, 100.0, [&] {
        DigimodeSettings.symbol_rate = next.symbolRate;
        DigimodeSettings.Modulation = next.modulation;
        DigimodeSettings.output_level = level;
        Digimode_SetMode(DIGIMODE_OPMODE_CHARS);
      }, 2.97);
      if (!changed) {
        EXPECT_EQ(air.audio, plain.audio) << "an unchanged rebuild touched the transmission";
        continue;
      }
      // Decoded by a receiver set up for the old settings up to some point after the rebuild,
      // and by one for the new settings from there (an operator who follows the change).
      EXPECT_TRUE(DecodesAcrossTheChange(air, old, next)) << Receive(old, air.audio);

      // A transmission with either settings and no rebuild.
      const PskAir plainNext = TransmitPsk(next, level, nullptr, 0.0);
      const double normalStep = std::max(TxLargestStep(plain.audio), TxLargestStep(plainNext.audio));
      const double normalOut = std::max(TxPowerBeyondDb(plain.audio, 11025.0, 1000.0, 500.0),
                                        TxPowerBeyondDb(plainNext.audio, 11025.0, 1000.0, 500.0));
      EXPECT_LE(TxLargestStep(air.audio), normalStep * 1.0001);
      EXPECT_LE(TxPowerBeyondDb(air.audio, 11025.0, 1000.0, 500.0), normalOut + 3.0);
    }
  }
}

namespace {

// Parallel Hellschreiber (Modulation 7): 8 rows 100 Hz apart from 1450 Hz (row 0) down to
// 750 Hz, 10 columns per second, 20 % shaping.
constexpr double kHellFc = 1050.0, kHellShift = 800.0, kHellRate = 10.0;
constexpr int kHellRows = 8;

// Characters of five columns with a pattern of their own and one dark column; after every
// second character a space of three dark columns.
std::vector<HellColumn> HellText(int characters)
{
  std::vector<HellColumn> cols;
  auto dark = [] {
    HellColumn c{};
    c.PixelCount = kHellRows;
    return c;
  };
  for (int ch = 0; ch < characters; ++ch) {
    for (int k = 0; k < 5; ++k) {
      HellColumn c = dark();
      for (int r = 0; r < kHellRows; ++r) c.Pixel[r] = ((r * 3 + k * 5 + ch * 7) % 4 == 0 || r == k) ? 1.0 : 0.0;
      cols.push_back(c);
    }
    cols.push_back(dark());
    if (ch % 2 == 1)
      for (int k = 0; k < 3; ++k) cols.push_back(dark());
  }
  return cols;
}

struct HellAir {
  std::vector<double> audio;
  size_t rebuiltAt = 0;
};

// The columns through the transmit hook in 512-sample blocks, until two column periods after
// the ring ran empty; rebuild() (when given) before the block at about atSeconds. The
// settings are set by settings() first.
HellAir TransmitHell(const std::vector<HellColumn>& cols, const std::function<void()>& settings,
                     const std::function<void()>& rebuild, double atSeconds)
{
  g_ProcessingSampleRate = 11025.0;
  SetDefaultSettings();
  SetSoundInOutWanted(true, false);
  Digimode_Init();
  DigimodeSettings.Modulation = 7;
  DigimodeSettings.symbol_rate = kHellRate;
  DigimodeSettings.fc_tx = kHellFc;
  DigimodeSettings.f_shift = kHellShift;
  DigimodeSettings.pulse_shaping = 1;
  DigimodeSettings.shape_percent = 20.0;
  DigimodeSettings.output_level = 100.0;
  settings();
  Digimode_SetMode(DIGIMODE_OPMODE_HELL);
  Digimode_SwitchRxTx(2);
  HellAir air;
  size_t next = 0;
  int emptyBlocks = 0;
  air.audio = TxRunBlocks(
      512,
      [&] {
        while (next < cols.size() && Digimode_PutHellColumn(&cols[next])) ++next;
        const bool empty = g_HellColumnRing.Head.load() == g_HellColumnRing.Tail.load();
        emptyBlocks = next == cols.size() && empty ? emptyBlocks + 1 : 0;
      },
      [&] { return emptyBlocks * 512 > 2 * 11025 / kHellRate; },
      rebuild ? static_cast<int>(atSeconds * 11025.0 / 512.0) : -1,
      [&] {
        if (rebuild) rebuild();
      },
      &air.rebuiltAt);
  Digimode_SwitchRxTx(0);
  return air;
}

}  // namespace

// A parallel Hellschreiber transmission rebuilt 2.3 s in (in the middle of a character): with
// nothing changed it goes on sample for sample; a new level, shaping, generator or column rate
// takes effect only after a whole silent column (the signal is off where it changes), every
// column still demodulates as it was sent (the column rate aside, which stretches the picture),
// no sample step is larger than a transmission's without a rebuild, and the power beyond +-500
// Hz stays within 3 dB of it.
TEST(TxRebuildTest, AHellschreiberRebuildDuringATransmissionIsNotHeard)
{
  const std::vector<HellColumn> cols = HellText(10);
  struct Way {
    const char* what;
    std::function<void()> change;
    bool sameTiming;
  } const ways[] = {
      {"nothing changed", [] {}, true},
      {"output level", [] { DigimodeSettings.output_level = 50.0; }, true},
      {"shaping", [] { DigimodeSettings.shape_percent = 5.0; }, true},
      {"generator", [] { DigimodeSettings.Modulation = 14; }, true},
      {"column rate", [] { DigimodeSettings.symbol_rate = 12.5; }, false},
  };
  const HellAir plain = TransmitHell(cols, [] {}, nullptr, 0.0);
  const double period = 11025.0 / kHellRate;
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    const HellAir air = TransmitHell(cols, [] {}, [&] {
      w.change();
      Digimode_SetMode(DIGIMODE_OPMODE_HELL);
    }, 2.3);
    if (std::string(w.what) == "nothing changed") {
      EXPECT_EQ(air.audio, plain.audio) << "an unchanged rebuild touched the transmission";
      continue;
    }
    // The first sample that differs comes after a whole column of silence.
    size_t first = 0;
    while (first < std::min(air.audio.size(), plain.audio.size()) && air.audio[first] == plain.audio[first]) ++first;
    ASSERT_GT(first, air.rebuiltAt);
    ASSERT_GT(first, static_cast<size_t>(period));
    for (size_t i = first - static_cast<size_t>(period); i < first; ++i)
      ASSERT_EQ(air.audio[i], 0.0) << "changed " << first - i << " samples after sound";
    if (w.sameTiming) {
      const auto got = HellDemodColumns(air.audio, period, period, 11025.0, kHellRows, kHellFc + kHellShift / 2,
                                        kHellShift / kHellRows);
      ASSERT_GE(got.size(), cols.size());
      int wrong = 0;
      for (size_t j = 0; j < cols.size(); ++j)
        for (int r = 0; r < kHellRows; ++r) wrong += (got[j][r] > 0.25) != (cols[j].Pixel[r] > 0.5);
      EXPECT_EQ(wrong, 0) << HellColumnsText(got);
    }
    const HellAir plainNext = TransmitHell(cols, w.change, nullptr, 0.0);
    const double normalStep = std::max(TxLargestStep(plain.audio), TxLargestStep(plainNext.audio));
    const double normalOut = std::max(TxPowerBeyondDb(plain.audio, 11025.0, kHellFc, 500.0),
                                      TxPowerBeyondDb(plainNext.audio, 11025.0, kHellFc, 500.0));
    EXPECT_LE(TxLargestStep(air.audio), normalStep * 1.0001);
    EXPECT_LE(TxPowerBeyondDb(air.audio, 11025.0, kHellFc, 500.0), normalOut + 3.0);
  }
}

// A change to Hellschreiber and straight back to PSK while the PSK transmission ends for the
// Hellschreiber one (PSK31 and QPSK31, about 3 s into the text): at once (the PSK transmitter
// still sends the character in flight), or 0.5 s or 2 s later (its idle symbols or its
// postamble running). The text handed back by the first change is queued again, as the
// terminal does; the transmission goes on with it and ends at the switch to receive, and the
// whole text decodes. Taken back, the ending transmitter sent its postamble and then nothing
// while the line stayed keyed (a Hellschreiber one no longer took columns).
TEST(TxRebuildTest, AChangeToHellschreiberAndBackWhileThePskTransmissionEndsGoesOn)
{
  const PskMode modes[] = {kPskModes[0], kPskModes[2]};
  for (const PskMode& m : modes)
    for (double back : {0.0, 0.5, 2.0}) {
      SCOPED_TRACE(testing::Message() << m.name << ", back after " << back << " s");
      PskLoopbackConfig c;
      c.modulation = m.modulation;
      c.symbolRate = m.rate;
      c.fcTx = c.fcRx = 1000.0;
      PskLoopbackStart(c);
      DigimodeSettings.output_level = 100.0;
      const int toHell = static_cast<int>(3.0 * 11025.0 / 1024.0);
      const int toPsk = toHell + static_cast<int>(back * 11025.0 / 1024.0);
      size_t pos = 0;
      int block = 0;
      bool stopping = false;
      Digimode_SwitchRxTx(2);
      const std::vector<double> audio = TxRunBlocks(
          1024,
          [&] {
            const bool hell = block >= toHell && block < toPsk;
            if (block == toHell) Digimode_SetMode(DIGIMODE_OPMODE_HELL);
            if (block == toPsk) {
              Digimode_SetMode(DIGIMODE_OPMODE_CHARS);
              for (char ch : Digimode_TakeUnsentTxChars()) Digimode_PutTxChar(static_cast<unsigned char>(ch));
            }
            ++block;
            if (hell) return;
            while (pos < kText.size() && !Digimode_IsTxBufferFull())
              Digimode_PutTxChar(static_cast<unsigned char>(kText[pos++]));
            if (pos == kText.size() && block > toPsk && !stopping) {
              Digimode_SwitchRxTx(1);  // the rest and the postamble still go out
              stopping = true;
            }
          },
          [&] { return (stopping && g_DigimodeDllParams.TxState.load() == 1) || block > 3000; }, -1, [] {},
          nullptr);
      EXPECT_TRUE(stopping && g_DigimodeDllParams.TxState.load() == 1) << "never back in receive";
      EXPECT_LT(block, 3000);
      const std::string got = Receive(c, audio);
      EXPECT_NE(got.find(kText), std::string::npos) << got;
    }
}
