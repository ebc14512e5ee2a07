// The audio thread's per-block entries into the digimode engine and the time-signal decoder.
#include "digimode/DigimodeHooks.h"

#include "digimode/CHellMod.h"
#include "digimode/CPSKDet.h"
#include "digimode/CPSKMod.h"
#include "digimode/DigimodeDll.h"
#include "digimode/DigimodeEngine.h"
#include "digimode/DigimodeSettings.h"
#include "digimode/DigimodeShared.h"
#include "engine/CDec2FIR.h"
#include "engine/SettingsIni.h"
#include "engine/SoundThdHooks.h"

// Set by the engine's receive/transmit switch; the audio thread reads them through the two lambdas
// of kHooks, once per block.
std::atomic<bool> g_DigimodeRxEnabled{false};
std::atomic<bool> g_DigimodeTxEnabled{false};

namespace {

// Bounds the scratch arrays below: both hooks reject any n above it, so the filters, the decimator
// and the coders never write past them.
constexpr int kMaxBlock = 4096;

// Audio thread only.
double g_FskOutA[kMaxBlock];
double g_FskOutB[kMaxBlock];
double g_PskWork[kMaxBlock];  // decimated input of the PSK receiver

// Holds g_DigimodeLock for one hook call when it is free; never waits.
class HookEntry {
public:
  // TryLock keeps the audio thread from waiting on a rebuild; when it fails, m_held stays false
  // and the destructor leaves the lock alone.
  HookEntry() : m_held(g_DigimodeLock.TryLock()) {}
  ~HookEntry()
  {
    if (m_held) g_DigimodeLock.Unlock();
  }
  HookEntry(const HookEntry&) = delete;
  HookEntry& operator=(const HookEntry&) = delete;
  bool Held() const { return m_held; }

private:
  bool m_held;
};

bool Ready() { return g_DigimodeReady.load(std::memory_order_acquire); }

// FSK: both filters over the block; the scope collects (B, A) pairs in scope modes 1 and 2
// and only counts in the others.
void ProcessFsk(const double* x, int n)
{
  // After a refused filter design the block is not filtered and the scope gets nothing from it.
  if (!g_FskFiltersValid.load()) return;
  DigiFilter_Process(x, g_FskOutA, 1.0, n, &g_FskFilterA);
  DigiFilter_Process(x, g_FskOutB, 1.0, n, &g_FskFilterB);
  const int scopeMode = DigimodeSettings.ScopeMode;
  const bool store = scopeMode == 1 || scopeMode == 2;
  T_TuningScopeBuffer& b = g_TuningScopeBuffer;
  for (int i = 0; i < n; ++i) {
    if (store) {
      // One (B, A) pair of kind 4 per sample; the first refused append (buffer full, or Kind 2
      // because the drawing holds it) ends the loop for this block.
      if (!TuningScope_Append(g_FskOutB[i], g_FskOutA[i], 4)) break;
    } else {
      int32_t count = b.FillCount.load(std::memory_order_acquire);
      if (count >= kTuningScopeEntries || b.Kind.load() == 2) break;
      // Outside modes 1 and 2 only the count rises, one per sample up to kTuningScopeEntries; a
      // failed compare-exchange skips that step without retrying.
      b.FillCount.compare_exchange_strong(count, count + 1, std::memory_order_acq_rel);
    }
  }
  // Stored even when the loop stopped early, so the scope knows the rate of whatever it holds.
  b.SampleRate.store(g_DigimodeDllParams.InputSampleRate);
}

}  // namespace

void Digimode_ProcessRxAudio(const double* samples, int n, double tFirst)
{
  if (!samples || n < 1 || n > kMaxBlock) return;
  HookEntry entry;
  // The lock is taken before the ready and gate checks, so a rebuild cannot delete a coder between
  // the check and its use.
  if (!entry.Held() || !Ready() || g_DigimodeRxActive.load() == 0) return;
  // A loaded plug-in takes the whole receive path; the built-in decoders then see nothing.
  if (g_DigimodeDllLoaded.load()) {
    DigimodeDll_DecodeAudio(samples, n, tFirst);
    return;
  }
  if (DigimodeSettings.OperMode != DIGIMODE_OPMODE_CHARS) return;
  const int modulation = DigimodeSettings.Modulation;
  if (modulation == DIGIMODE_MOD_FSK) {
    ProcessFsk(samples, n);
  } else if ((modulation == DIGIMODE_MOD_BPSK || modulation == DIGIMODE_MOD_QPSK) && g_pDec2FIR &&
             g_pPSKDet) {
    g_pDec2FIR->Decimate(samples, g_PskWork, n);
    // The detector gets the n / 2 decimated samples (1,024 inputs give 512) and the current
    // frequency; its return replaces that frequency, so the AFC result carries into the next
    // block.
    g_DigimodeRxFreq.store(g_pPSKDet->ProcessSamples(g_PskWork, n / 2, g_DigimodeRxFreq.load()));
  }
}

DigimodeTxSource g_DigimodeEndingTx = DigimodeTxSource::None;
DigimodeTxSource g_DigimodeBuiltTx = DigimodeTxSource::None;

DigimodeTxSource Digimode_TxSource()
{
  // A transmitter still finishing from before the last rebuild keeps the output until
  // IsTxFinished; only then does the mode built by the rebuild take over.
  if (g_DigimodeEndingTx == DigimodeTxSource::Psk && g_pPSKMod && !g_pPSKMod->IsTxFinished())
    return DigimodeTxSource::Psk;
  if (g_DigimodeEndingTx == DigimodeTxSource::Hell && g_pHellMod && !g_pHellMod->IsTxFinished())
    return DigimodeTxSource::Hell;
  switch (g_DigimodeBuiltTx) {
    case DigimodeTxSource::Plugin:
      return DigimodeDll_CanGenerateAudio() ? DigimodeTxSource::Plugin : DigimodeTxSource::None;
    case DigimodeTxSource::Psk: return g_pPSKMod ? DigimodeTxSource::Psk : DigimodeTxSource::None;
    case DigimodeTxSource::Hell: return g_pHellMod ? DigimodeTxSource::Hell : DigimodeTxSource::None;
    case DigimodeTxSource::None: break;
  }
  return DigimodeTxSource::None;
}

DigimodeTxSource Digimode_ModeTxSource()
{
  // A plug-in able to generate audio outranks the built-in coders in every operating mode.
  if (DigimodeDll_CanGenerateAudio()) return DigimodeTxSource::Plugin;
  const int modulation = DigimodeSettings.Modulation;
  if (DigimodeSettings.OperMode == DIGIMODE_OPMODE_CHARS &&
      (modulation == DIGIMODE_MOD_BPSK || modulation == DIGIMODE_MOD_QPSK) && g_pPSKMod)
    return DigimodeTxSource::Psk;
  if (DigimodeSettings.OperMode == DIGIMODE_OPMODE_HELL && g_pHellMod) return DigimodeTxSource::Hell;
  return DigimodeTxSource::None;
}

bool Digimode_GenerateTxAudio(double* out, int n, double t)
{
  if (!out || n < 1 || n > kMaxBlock) return false;
  HookEntry entry;
  if (!entry.Held() || !Ready() || g_DigimodeTxActive.load() == 0) return false;
  bool filled = false;
  switch (Digimode_TxSource()) {
    // The plug-in's answer passes straight through, and its blocks are not counted as tail blocks.
    case DigimodeTxSource::Plugin: return DigimodeDll_GenerateAudio(out, n, t);
    case DigimodeTxSource::Psk:
      g_pPSKMod->GenerateAudio(out, n);
      filled = true;
      break;
    case DigimodeTxSource::Hell:
      g_pHellMod->GenerateSamples(out, n);
      filled = true;
      break;
    case DigimodeTxSource::None: break;
  }
  // Blocks after the PSK carrier went off (also while another mode's transmitter follows it):
  // a switch to receive that waits for the end counts them.
  if (filled && g_pPSKMod && g_pPSKMod->IsTxFinished()) g_DigimodeTxTailBlocks.fetch_add(1);
  return filled;
}

void Digimode_InstallEngineHooks()
{
  // Static, so the pointer handed to the audio thread stays valid for the rest of the program.
  static const TSoundThdDigimodeHooks kHooks{
      [] { return g_DigimodeRxEnabled.load(); },
      [] { return g_DigimodeTxEnabled.load(); },
      Digimode_ProcessRxAudio,
      Digimode_GenerateTxAudio,
      Dcf77Dec_ProcessSamples,
      Digimode_OutputStopped,
      Digimode_FollowSampleRate,
  };
  SoundThd_SetDigimodeHooks(&kHooks);
  // The lambda reads fc_rx on each call, so later changes of the receive frequency show in the
  // preset.
  SetQuickSettingsRxFreqFunc([] { return DigimodeSettings.fc_rx.load(); });
}
