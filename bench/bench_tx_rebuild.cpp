// A rebuild during a transmission as it sounds on the air: the digimode terminal (offscreen,
// its timer ticked by the bench, the transmit hook played as the audio thread would, 1,024
// samples at 11,025 Hz twice a tick) sends typed text, and about 3 s in (2.3 s for the
// Hellschreiber mode) the digimode configuration dialog is closed one way or another, or the
// coders are rebuilt with the settings as they are (what a new card-rate setting or a profile
// load makes the terminal do). The transmitted audio is decoded by the program's own PSK
// receiver (the part before a change of mode, rate or modulation with the old settings, the rest
// with the new: the best split within 4 s after the rebuild) and, for the Hellschreiber mode, by
// a demodulator of parallel columns against the same transmission without the rebuild. One line
// per mode and way:
//   tx_rebuild mode=PSK31 way=dialog_cancel cer=0.0% step=18287 out500=-80.3dB silent=48ms decoded="..."
// cer: character error rate of the decoded text (Hellschreiber: px=<wrong pixels>/<lit pixels>
// against the same transmission without a rebuild; "-" where the column rate changes the
// picture's width); step: largest sample step; out500: power more than 500 Hz from the carrier
// over the whole power; silent: the longest run of exact zeros while keyed (keyed without sound:
// a Hellschreiber space is silent too). way=from_start_<change> is a transmission with the
// settings a dialog's OK changes to, set before it starts: the normal transmission of the new
// settings. dialog_ok_to_hell: psk_prefix tells whether the PSK part decodes as the start of the
// text, hell_px compares the Hellschreiber part with the rest of the text drawn as the
// terminal's image draws it.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "digimode/DigimodeEngine.h"
#include "digimode/DigimodeHooks.h"
#include "digimode/DigimodeSettings.h"
#include "digimode/DigimodeShared.h"
#include "digimode/forms/HellTxImage.h"
#include "digimode/forms/TerminalForm.h"
#include "engine/SampleRates.h"
#include "engine/SettingsFileNames.h"
#include "engine/SettingsIni.h"
#include "engine/SndConfig.h"
#include "engine/SoundThd.h"
#include "engine/forms/DialogHooks.h"
#include "platform/Locale.h"
#include "tests/digimode/PskLoopback.h"
#include "tests/digimode/TxOnAir.h"

namespace {

constexpr double kFs = 11025.0;
constexpr double kFc = 1000.0;

struct Mode {
  const char* name;
  int operMode, modulation;
  double rate;  // symbols or columns per second
};
const Mode kModes[] = {{"PSK31", 1, 8, 31.25}, {"PSK63", 1, 8, 62.5},    {"QPSK31", 1, 9, 31.25},
                       {"QPSK63", 1, 9, 62.5}, {"Hell", 3, 7, 10.0}};
const char* const kPskText = "the quick brown fox jumps over the lazy dog";
const char* const kHellText = "cq cq de vt vt k";

// How the dialog is left, after filling its controls (nullptr: close it as it is).
struct Way {
  std::string name;
  std::function<void(QDialog*)> edit;  // nullptr: no dialog, the coders rebuilt as they are
  enum { Ok, Cancel, Escape } close;
};

void SetEdit(QDialog* d, const char* name, const char* text) { d->findChild<QLineEdit*>(name)->setText(text); }

std::vector<Way> Ways(const Mode& m)
{
  const bool psk = m.operMode == 1;
  std::vector<Way> ways = {
      {"none", nullptr, Way::Ok},
      {"rebuild_same", nullptr, Way::Ok},
      {"dialog_ok_unchanged", [](QDialog*) {}, Way::Ok},
      {"dialog_cancel", [](QDialog* d) { SetEdit(d, "Ed_SymbolRate", "45"); }, Way::Cancel},
      {"dialog_escape", [](QDialog* d) { SetEdit(d, "Ed_SymbolRate", "45"); }, Way::Escape},
      {"dialog_ok_level", [](QDialog* d) { SetEdit(d, "Ed_ModOutputLevel", "50"); }, Way::Ok},
      {"dialog_ok_rate", [psk, m](QDialog* d) {
         SetEdit(d, "Ed_SymbolRate", psk ? (m.rate == 31.25 ? "62.5" : "31.25") : "12.5");
       }, Way::Ok},
  };
  if (psk) {
    ways.push_back({"dialog_ok_modulation", [m](QDialog* d) {
                      d->findChild<QComboBox*>("Combo_ModType")->setCurrentIndex(m.modulation == 8 ? 9 : 8);
                    }, Way::Ok});
    ways.push_back({"dialog_ok_to_hell", [](QDialog* d) {
                      d->findChild<QComboBox*>("Combo_OpMode")->setCurrentIndex(3);
                      d->findChild<QComboBox*>("Combo_ModType")->setCurrentIndex(7);
                      SetEdit(d, "Ed_SymbolRate", "10");
                      SetEdit(d, "Ed_ShiftFreq", "800");
                      SetEdit(d, "Ed_SymShapingTime", "20");
                    }, Way::Ok});
  } else {
    ways.push_back({"dialog_ok_shaping", [](QDialog* d) { SetEdit(d, "Ed_SymShapingTime", "5"); }, Way::Ok});
    ways.push_back({"dialog_ok_generator", [](QDialog* d) {
                      d->findChild<QComboBox*>("Combo_ModType")->setCurrentIndex(14);
                    }, Way::Ok});
  }
  return ways;
}

struct Air {
  std::vector<double> audio;
  size_t rebuiltAt = 0;
  size_t hellFrom = 0;     // first sample of the Hellschreiber modulator (0: none)
  size_t longestQuiet = 0;
  int hellRows = 0;
  double fcTx = kFc;
};

void StartEngine(const Mode& m)
{
  g_ProcessingSampleRate = kFs;
  SetDefaultSettings();
  SndConfig.SampleRate = 11025;
  SndConfig.SampleRateDivisor = 1;
  SetSoundInOutWanted(true, false);
  Digimode_Init();
  DigimodeSettings.OperMode = m.operMode;
  DigimodeSettings.Modulation = m.modulation;
  DigimodeSettings.CodesetNr = m.operMode == 1 ? 5 : 0;
  DigimodeSettings.symbol_rate = m.rate;
  DigimodeSettings.fc_tx = DigimodeSettings.fc_rx = kFc;
  DigimodeSettings.f_shift = 800.0;
  DigimodeSettings.pulse_shaping = 1;
  DigimodeSettings.shape_percent = m.operMode == 1 ? 100.0 : 20.0;
  DigimodeSettings.output_level = 100.0;
  std::filesystem::remove("DIGIMODE.INI");
}

// Closes the configuration dialog as the way says, after its edits.
void RunDialog(TTerminalForm& form, const Way& w)
{
  TDialogHooks::DialogExecHook = [&](QDialog* d) {
    d->show();
    w.edit(d);
    if (w.close == Way::Ok) {
      d->findChild<QPushButton*>("Btn_OK")->click();
    } else if (w.close == Way::Cancel) {
      d->findChild<QPushButton*>("Btn_Cancel")->click();
    } else {
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(d, &esc);
    }
    return d->result();
  };
  form.Menu_DigimodeConfigurationClick();
  TDialogHooks::DialogExecHook = nullptr;
}

// The text typed into the terminal and sent; the way applied at about 3 s (Hellschreiber
// 2.3 s) of audio, or (fromStart) before the transmission starts.
Air Transmit(const Mode& m, const Way& w, bool rebuild, bool fromStart)
{
  StartEngine(m);
  TTerminalForm form;
  form.Timer1->stop();
  form.show();  // reads DIGIMODE.INI (there is none: the settings stay) and rebuilds
  if (fromStart) RunDialog(form, w);
  const QString text = m.operMode == 1 ? kPskText : kHellText;
  form.RichEd_Transmit->setPlainText(text);
  form.RichEd_Transmit->moveCursor(QTextCursor::End);
  form.Pnl_RxTxOffClick();  // receive
  form.Pnl_RxTxOffClick();  // transmit when there is text
  Air air;
  std::vector<double> block(1024);
  const double at = m.operMode == 1 ? 2.97 : 2.3;
  bool done = false, stopping = false;
  size_t quiet = 0;
  int afterOut = 0;
  for (int tick = 0; tick < 20000 && !done; ++tick) {
    form.Timer1Timer();
    const int state = g_DigimodeDllParams.TxState.load();
    if (state != 2) {
      if (!air.audio.empty()) done = true;
      continue;
    }
    for (int b = 0; b < 2; ++b) {
      if (rebuild && air.rebuiltAt == 0 && air.audio.size() >= static_cast<size_t>(at * kFs)) {
        air.rebuiltAt = air.audio.size();
        if (!w.edit) Digimode_SetMode(DigimodeSettings.OperMode);
        else RunDialog(form, w);
      }
      if (air.hellFrom == 0 && Digimode_TxSource() == DigimodeTxSource::Hell) air.hellFrom = air.audio.size();
      if (!Digimode_GenerateTxAudio(block.data(), static_cast<int>(block.size()), 0.0))
        std::fill(block.begin(), block.end(), 0.0);  // keyed, nothing played
      for (double v : block) {
        quiet = v == 0.0 ? quiet + 1 : 0;
        air.longestQuiet = std::max(air.longestQuiet, quiet);
      }
      air.audio.insert(air.audio.end(), block.begin(), block.end());
    }
    // All typed text handed over and gone from the transmit image: one click to receive (the
    // PSK transmitter sends what it holds and its postamble first).
    const bool hell = DigimodeSettings.OperMode == DIGIMODE_OPMODE_HELL;
    const bool out = form.TxPosition == static_cast<int>(text.size()) && (!hell || (form.Img_HellTx->WritePosition() == 0 &&
                                                                  g_HellColumnRing.Head.load() == g_HellColumnRing.Tail.load()));
    afterOut = out ? afterOut + 1 : 0;
    if (!stopping && (afterOut > (hell ? 12 : 1) || air.audio.size() > 120 * kFs)) {
      form.Pnl_RxTxOffClick();
      stopping = true;
    }
  }
  // The keyer's own end: the trailing silence after the last sound is no gap.
  size_t last = air.audio.size();
  while (last > 0 && air.audio[last - 1] == 0.0) --last;
  air.audio.resize(last);
  quiet = 0;
  air.longestQuiet = 0;
  for (double v : air.audio) {
    quiet = v == 0.0 ? quiet + 1 : 0;
    air.longestQuiet = std::max(air.longestQuiet, quiet);
  }
  air.hellRows = form.Img_HellTx->Bitmap().height();
  air.fcTx = DigimodeSettings.fc_tx;
  form.close();
  Digimode_SwitchRxTx(0);
  return air;
}

std::string Receive(int modulation, double rate, std::vector<double> audio)
{
  PskLoopbackConfig c;
  c.modulation = modulation;
  c.symbolRate = rate;
  c.fcTx = c.fcRx = kFc;
  audio.resize((audio.size() / 4096 + 2) * 4096, 0.0);
  PskLoopbackStart(c);
  return PskLoopbackReceive(c, audio).received;
}

// The best reading of a PSK transmission whose settings changed (or not) after the rebuild:
// the old receiver up to a block boundary within 4 s after it, the new one from there.
std::string DecodePsk(const Air& air, const Mode& before, int modAfter, double rateAfter, double* cer)
{
  std::string best = Receive(before.modulation, before.rate, air.audio);
  *cer = PskCharErrorRate(kPskText, best);
  if (air.rebuiltAt == 0) {  // the new settings from the start
    best = Receive(modAfter, rateAfter, air.audio);
    *cer = PskCharErrorRate(kPskText, best);
    return best;
  }
  if (modAfter == before.modulation && rateAfter == before.rate) return best;
  const size_t end = std::min(air.audio.size(), air.rebuiltAt + static_cast<size_t>(4 * kFs));
  for (size_t split = air.rebuiltAt; split < end && *cer > 0.0; split += 1024) {
    const std::string text = Receive(before.modulation, before.rate, {air.audio.begin(), air.audio.begin() + static_cast<long>(split)}) +
                             Receive(modAfter, rateAfter, {air.audio.begin() + static_cast<long>(split), air.audio.end()});
    const double e = PskCharErrorRate(kPskText, text);
    if (e < *cer) {
      *cer = e;
      best = text;
    }
  }
  return best;
}

std::vector<std::vector<double>> HellColumns(const Air& air, size_t from)
{
  const double period = kFs / 10.0;
  return HellDemodColumns(air.audio, static_cast<double>(from) + period, period, kFs, air.hellRows,
                          air.fcTx + 400.0, 800.0 / air.hellRows);
}

// Wrong and lit pixels of demodulated columns against a reference (lit above one half).
void ComparePixels(const std::vector<std::vector<double>>& got, const std::vector<std::vector<double>>& ref, int* wrong,
                   int* lit)
{
  *wrong = *lit = 0;
  for (size_t j = 0; j < ref.size(); ++j)
    for (size_t r = 0; r < ref[j].size(); ++r) {
      const bool on = ref[j][r] > 0.5;
      *lit += on;
      *wrong += on != (j < got.size() && got[j][r] > (on ? 0.25 : 0.5));
    }
}

}  // namespace

int main(int argc, char** argv)
{
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  SetNumericLocaleC();
  char dirTemplate[] = "/tmp/vartumo-txrebuild-XXXXXX";
  if (!mkdtemp(dirTemplate)) return 1;
  std::filesystem::current_path(dirTemplate);
  SetSettingsFileName(g_UserSettingsFileName, "SETTINGS.INI");

  for (const Mode& m : kModes) {
    std::vector<std::vector<double>> plainHell;
    std::vector<Way> ways = Ways(m);
    // The settings a dialog's OK changes to, from the start of a transmission without a
    // rebuild: what the transmission is measured against after the change.
    for (size_t i = 0, n = ways.size(); i < n; ++i) {
      const std::string name = ways[i].name;
      if (name.rfind("dialog_ok_", 0) == 0 && name != "dialog_ok_unchanged" && name != "dialog_ok_to_hell")
        ways.push_back({"from_start_" + name.substr(10), ways[i].edit, Way::Ok});
    }
    for (const Way& w : ways) {
      const bool fromStart = w.name.rfind("from_start_", 0) == 0;
      const bool rebuild = w.name != "none" && !fromStart;
      const Air air = Transmit(m, w, rebuild, fromStart);
      std::string decoded;
      char result[96];
      if (m.operMode == 1) {
        // The settings the receiving operator changes to with the sender.
        int modAfter = m.modulation;
        double rateAfter = m.rate;
        const std::string way = w.name;
        if (way == "dialog_ok_rate" || way == "from_start_rate") rateAfter = m.rate == 31.25 ? 62.5 : 31.25;
        if (way == "dialog_ok_modulation" || way == "from_start_modulation") modAfter = m.modulation == 8 ? 9 : 8;
        double cer = 0.0;
        if (way == "dialog_ok_to_hell") {
          // The PSK part, then the Hellschreiber part against the rest of the text drawn as
          // the terminal's image draws it.
          const size_t split = air.hellFrom > 0 ? air.hellFrom : air.audio.size();
          decoded = Receive(m.modulation, m.rate, {air.audio.begin(), air.audio.begin() + static_cast<long>(split)});
          std::string sent = decoded;
          while (!sent.empty() && sent.front() != 't') sent.erase(0, 1);
          const std::string all = kPskText;
          const bool prefix = !sent.empty() && all.rfind(sent, 0) == 0;
          int wrong = -1, lit = 0;
          if (prefix && air.hellFrom > 0) {
            THellTxImage ref;
            ref.resize(4000, air.hellRows);
            T_DigimodeHellFont font;
            font.name = "Courier New";
            font.height = -8;
            ref.SetHellFont(font);
            ref.ClearHellTxImage();
            ref.PrepareHellFont();
            for (char c : all.substr(sent.size())) ref.PutTxChar(static_cast<unsigned char>(c));
            std::vector<std::vector<double>> refCols(static_cast<size_t>(ref.WritePosition()),
                                                     std::vector<double>(static_cast<size_t>(air.hellRows)));
            for (int x = 0; x < ref.WritePosition(); ++x)
              for (int y = 0; y < air.hellRows; ++y) {
                const QRgb px = ref.Bitmap().pixel(x, y);
                refCols[static_cast<size_t>(x)][static_cast<size_t>(y)] = (qRed(px) + qGreen(px) + qBlue(px)) / 765.0;
              }
            ComparePixels(HellColumns(air, air.hellFrom), refCols, &wrong, &lit);
          }
          std::snprintf(result, sizeof result, "psk_prefix=%s hell_px=%d/%d", prefix ? "yes" : "no", wrong, lit);
        } else {
          decoded = DecodePsk(air, m, modAfter, rateAfter, &cer);
          std::snprintf(result, sizeof result, "cer=%.1f%%", cer);
        }
      } else {
        const auto cols = HellColumns(air, 0);
        if (!rebuild) plainHell = cols;
        int wrong = 0, lit = 0;
        if (w.name == "dialog_ok_rate" || w.name == "from_start_rate")
          std::snprintf(result, sizeof result, "px=-");
        else {
          ComparePixels(cols, plainHell, &wrong, &lit);
          std::snprintf(result, sizeof result, "px=%d/%d", wrong, lit);
        }
      }
      const double fc = m.operMode == 1 ? kFc : kFc + 400.0 - 0.5 * 800.0 * (air.hellRows - 1) / air.hellRows;
      std::printf("tx_rebuild mode=%s way=%s %s step=%.0f out500=%.1fdB silent=%.0fms decoded=\"%s\"\n", m.name,
                  w.name.c_str(), result, TxLargestStep(air.audio), TxPowerBeyondDb(air.audio, kFs, fc, 500.0),
                  1000.0 * static_cast<double>(air.longestQuiet) / kFs, decoded.c_str());
      std::fflush(stdout);
    }
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dirTemplate);
  return 0;
}
