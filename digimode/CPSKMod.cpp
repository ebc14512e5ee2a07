// BPSK / QPSK transmitter.
#include "digimode/CPSKMod.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "digimode/DigimodeSettings.h"
#include "digimode/DigimodeShared.h"
#include "digimode/PskTables.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The eight shaping tables, one set for the program (only one transmitter runs at a time).
enum { T_ZERO, T_PLUS, T_MINUS, T_FALL, T_RISE, T_HALF_DOWN, T_NEG_HALF_DOWN, T_HALF_UP, T_COUNT };
double g_ShapeTables[T_COUNT][kPskShapeTableSize];

struct PskTransition {
  uint8_t i, q, next;
};

// [symbol][phase state]: I table, Q table, next phase state.
constexpr PskTransition PskTransitionTable[6][5] = {
    // 0 hold
    {{T_PLUS, T_PLUS, 0}, {T_MINUS, T_PLUS, 1}, {T_MINUS, T_MINUS, 2}, {T_PLUS, T_MINUS, 3},
     {T_ZERO, T_ZERO, 4}},
    // 1 +90 degrees
    {{T_FALL, T_PLUS, 1}, {T_MINUS, T_FALL, 2}, {T_RISE, T_MINUS, 3}, {T_PLUS, T_RISE, 0},
     {T_HALF_UP, T_HALF_UP, 0}},
    // 2 reversal
    {{T_FALL, T_FALL, 2}, {T_RISE, T_FALL, 3}, {T_RISE, T_RISE, 0}, {T_FALL, T_RISE, 1},
     {T_HALF_UP, T_HALF_UP, 0}},
    // 3 -90 degrees
    {{T_PLUS, T_FALL, 3}, {T_RISE, T_PLUS, 0}, {T_MINUS, T_RISE, 1}, {T_FALL, T_MINUS, 2},
     {T_HALF_UP, T_HALF_UP, 0}},
    // 4 carrier off
    {{T_HALF_DOWN, T_HALF_DOWN, 4}, {T_NEG_HALF_DOWN, T_HALF_DOWN, 4},
     {T_NEG_HALF_DOWN, T_NEG_HALF_DOWN, 4}, {T_HALF_DOWN, T_NEG_HALF_DOWN, 4}, {T_ZERO, T_ZERO, 4}},
    // 5 steady carrier
    {{T_PLUS, T_PLUS, 0}, {T_RISE, T_PLUS, 0}, {T_RISE, T_RISE, 0}, {T_PLUS, T_RISE, 0},
     {T_HALF_UP, T_HALF_UP, 0}},
};

}  // namespace

CPSKMod::CPSKMod() : m_TableI(g_ShapeTables[T_ZERO]), m_TableQ(g_ShapeTables[T_ZERO])
{
  for (int i = 0; i < kPskAmbleLength; ++i) {
    m_Preamble[i] = PSKMOD_CHAR_NODATA;
    m_Postamble[i] = PSKMOD_CHAR_END;
  }
  m_Preamble[kPskAmbleLength] = 0;
  m_Postamble[kPskAmbleLength] = 0;
}

PskModSettings PskModSettingsNow(double fs)
{
  PskModSettings s;
  s.fs = fs >= 1.0 ? fs : 1.0;
  s.symbolRate = DigimodeSettings.symbol_rate;
  if (!(s.symbolRate >= 0.5)) s.symbolRate = 0.5;
  s.fcTx = DigimodeSettings.fc_tx;
  s.modulation = DigimodeSettings.Modulation;
  s.shaping = DigimodeSettings.pulse_shaping;
  double percent = DigimodeSettings.shape_percent;
  if (!(percent >= 0.0 && percent <= 100.0)) {
    percent = 100.0;
    DigimodeSettings.shape_percent = 100.0;
  }
  s.shapePercent = percent;
  s.level = DigimodeSettings.output_level;
  return s;
}

int32_t CPSKMod::TransitionSamples(const PskModSettings& s)
{
  const double n = s.shapePercent * s.fs / (100.0 * s.symbolRate) + 1.0;
  return n >= kPskShapeTableSize ? kPskShapeTableSize : static_cast<int32_t>(n);
}

void CPSKMod::FillShapeTables(int32_t n)
{
  std::memset(g_ShapeTables, 0, sizeof(g_ShapeTables));
  for (int i = 0; i < n; ++i) {
    const double c = std::cos(kPi * i / n);
    g_ShapeTables[T_PLUS][i] = 1.0;
    g_ShapeTables[T_MINUS][i] = -1.0;
    g_ShapeTables[T_FALL][i] = c;
    g_ShapeTables[T_RISE][i] = -c;
    const bool firstHalf = i < n / 2;
    g_ShapeTables[T_HALF_DOWN][i] = firstHalf ? c : 0.0;
    g_ShapeTables[T_NEG_HALF_DOWN][i] = firstHalf ? -c : 0.0;
    g_ShapeTables[T_HALF_UP][i] = firstHalf ? 0.0 : -c;
  }
}

void CPSKMod::Init(double fs) { Init(PskModSettingsNow(fs)); }

void CPSKMod::Init(const PskModSettings& settings)
{
  m_Set = settings;
  m_TxState = PSKMOD_IDLE;
  m_PhaseInc = 2.0 * kPi * m_Set.fcTx / m_Set.fs;
  if (!std::isfinite(m_PhaseInc)) m_PhaseInc = 0.0;
  m_SamplePeriod = 1.0 / m_Set.fs;
  m_TimeInSymbol = 0.0;
  m_Phase = 0.0;
  m_k = 0;
  m_SymbolPeriod = 1.0 / m_Set.symbolRate;
  m_q = 4;
  m_CharFinished = true;
  m_VaricodeReg = 0;
  m_QpskCharReg = 0;
  m_OldPhaseOffset = m_NewPhaseOffset = 0.0;
  m_TableI = m_TableQ = g_ShapeTables[T_ZERO];
  m_AmblePos = 0;
  m_StopPending = false;
  m_ChangeOver = false;
  m_Restart = false;
  m_SwitchNow = false;
  m_BlendLeft = 0;
  m_Finished = true;
  m_N = TransitionSamples(m_Set);
  FillShapeTables(m_N);
}

void CPSKMod::SetSampleRate(double fs)
{
  if (!(fs >= 1.0)) fs = 1.0;
  m_Next.fs = fs;
  if (fs == m_Set.fs) return;
  m_Set.fs = fs;
  m_PhaseInc = 2.0 * kPi * m_Set.fcTx / fs;
  if (!std::isfinite(m_PhaseInc)) m_PhaseInc = 0.0;
  m_SamplePeriod = 1.0 / fs;
  // The same point of the transition at the new length; the tables hold the same shapes.
  const int32_t n = TransitionSamples(m_Set);
  m_k = static_cast<int32_t>(std::lround(static_cast<double>(m_k) * n / m_N));
  if (m_k > n) m_k = n;
  m_N = n;
  FillShapeTables(m_N);
  if (m_BlendLeft > 0) {
    m_BlendPhaseInc = 2.0 * kPi * m_Blend.fcTx / fs;
    m_BlendLeft = std::max<int32_t>(1, static_cast<int32_t>(std::lround(m_BlendLeft * n / static_cast<double>(m_BlendN))));
    m_BlendN = std::max(m_BlendLeft, n);
  }
}

void CPSKMod::Retune(double fs)
{
  const PskModSettings next = PskModSettingsNow(fs);
  if (m_Finished) {
    Init(next);
    return;
  }
  SetSampleRate(next.fs);
  // An ending for another mode (EndTx: ring no longer read, no restart) is taken back.
  const bool endingForOther = m_ChangeOver && !m_Restart && !m_StopPending;
  if (next == m_Set) {
    // Back to what is being sent before the change-over (or the ending) came: nothing to do.
    if (m_Restart || endingForOther) m_ChangeOver = m_Restart = m_SwitchNow = false;
    return;
  }
  if (m_Restart) {
    m_Next = next;
    return;
  }
  // Ending already (a stop, or the postamble): the next transmission starts with the settings.
  if (m_StopPending || (m_TxState != PSKMOD_PREAMBLE && m_TxState != PSKMOD_RING)) return;
  m_Next = next;
  m_Restart = true;
  if (!endingForOther) BeginChangeOver();
}

void CPSKMod::EndTx()
{
  m_Restart = false;
  if (m_TxState == PSKMOD_PREAMBLE || m_TxState == PSKMOD_RING) BeginChangeOver();
}

void CPSKMod::BeginChangeOver()
{
  if (m_TxState == PSKMOD_PREAMBLE) {
    // Nothing of the text has gone out: the change comes at the next symbol (and the preamble
    // starts again), or the postamble follows the reversals at once.
    if (m_Restart) {
      m_SwitchNow = true;
    } else {
      m_TxState = PSKMOD_POSTAMBLE;
      m_AmblePos = 0;
    }
    return;
  }
  if (!m_ChangeOver && !m_StopPending)
    m_FlushLeft = m_Set.modulation == 9 ? kPskQpskFlushSymbols : kPskBpskFlushSymbols;
  m_ChangeOver = true;
}

bool CPSKMod::StartTx()
{
  if (m_TxState != PSKMOD_IDLE) return false;
  m_TxState = PSKMOD_PREAMBLE;
  m_AmblePos = 0;
  m_StopPending = false;
  m_ChangeOver = false;
  m_Finished = false;
  return true;
}

bool CPSKMod::StopTx()
{
  if (m_TxState != PSKMOD_PREAMBLE && m_TxState != PSKMOD_RING) return false;
  m_Restart = m_SwitchNow = false;
  if (m_TxState == PSKMOD_PREAMBLE && Digimode_TxCharCount() == 0) {
    m_TxState = PSKMOD_POSTAMBLE;
    m_AmblePos = 0;
  } else {
    // What the ring holds goes out first (also after a change-over that was under way).
    m_ChangeOver = false;
    m_StopPending = true;
    // Idle symbols after the last character: its separator, and in QPSK the depth of the
    // receiver's Viterbi decoder, so the last character is decoded before the postamble.
    m_FlushLeft = m_Set.modulation == 9 ? kPskQpskFlushSymbols : kPskBpskFlushSymbols;
  }
  return true;
}

int CPSKMod::GetNextTxChar()
{
  switch (m_TxState) {
    case PSKMOD_RING: {
      const int c = m_ChangeOver ? PSKMOD_CHAR_NODATA : Digimode_GetTxChar();
      if (c != PSKMOD_CHAR_NODATA) return c;
      if (!m_StopPending && !m_ChangeOver) {
        g_DigimodeTxUnderrun.store(1);
        return c;
      }
      if (m_FlushLeft > 0) {
        --m_FlushLeft;
        return c;
      }
      // The character in flight has gone out: new settings take over at the next symbol.
      if (m_Restart) {
        m_SwitchNow = true;
        return c;
      }
      // Everything queued has gone out (ending early: the character in flight): the postamble
      // follows.
      m_StopPending = false;
      m_ChangeOver = false;
      m_TxState = PSKMOD_POSTAMBLE;
      m_AmblePos = 0;
      [[fallthrough]];
    }
    case PSKMOD_POSTAMBLE: {
      const int c = m_Postamble[m_AmblePos];
      if (c == 0) {
        m_TxState = PSKMOD_IDLE;
        return PSKMOD_CHAR_IDLE;
      }
      ++m_AmblePos;
      return c;
    }
    case PSKMOD_PREAMBLE: {
      const int c = m_Preamble[m_AmblePos];
      if (c == 0) {
        m_TxState = PSKMOD_RING;
        m_AmblePos = 0;
        return PSKMOD_CHAR_NODATA;
      }
      ++m_AmblePos;
      return c;
    }
    default:
      return PSKMOD_CHAR_IDLE;
  }
}

int CPSKMod::GetVaricodeSymbol()
{
  if (m_VaricodeReg != 0) {
    const bool one = (m_VaricodeReg & 0x8000) != 0;
    m_VaricodeReg = static_cast<uint16_t>(m_VaricodeReg << 1);
    if (m_VaricodeReg == 0) m_CharFinished = true;
    return one ? PSK_SYM_HOLD : PSK_SYM_REVERSAL;
  }
  if (m_CharFinished) {
    m_CharFinished = false;
    return PSK_SYM_REVERSAL;
  }
  const int c = GetNextTxChar();
  if (c >= 0) {
    m_VaricodeReg = VaricodeTable[c & 0xFF];
    return PSK_SYM_REVERSAL;
  }
  if (c == PSKMOD_CHAR_END) return PSK_SYM_STEADY;
  if (c == PSKMOD_CHAR_IDLE) return PSK_SYM_OFF;
  return PSK_SYM_REVERSAL;
}

int CPSKMod::GetQpskSymbol()
{
  int symbol = QpskCodeTable[m_VaricodeReg & 31];
  m_VaricodeReg = static_cast<uint16_t>(m_VaricodeReg << 1);
  if (m_QpskCharReg != 0) {
    m_VaricodeReg |= (m_QpskCharReg >> 15) & 1;
    m_QpskCharReg = static_cast<uint16_t>(m_QpskCharReg << 1);
    if (m_QpskCharReg == 0) m_CharFinished = true;
  } else if (m_CharFinished) {
    m_CharFinished = false;
  } else {
    const int c = GetNextTxChar();
    if (c >= 0) m_QpskCharReg = VaricodeTable[c & 0xFF];
    else if (c == PSKMOD_CHAR_END) symbol = PSK_SYM_STEADY;
    else if (c == PSKMOD_CHAR_IDLE) symbol = PSK_SYM_OFF;
  }
  return symbol;
}

// The carrier of settings s held in phase state q at the carrier phase (what a run of "hold"
// symbols sends); 0 with the carrier off.
double CPSKMod::HeldCarrier(const PskModSettings& s, int q, double phase)
{
  if (q < 0 || q > 3) return 0.0;
  const double a = s.level * 230.0;
  if (s.shaping == 1) {
    static constexpr double kI[4] = {1.0, -1.0, -1.0, 1.0}, kQ[4] = {1.0, 1.0, -1.0, -1.0};
    return a * (std::sin(phase) * kI[q] + std::cos(phase) * kQ[q]);
  }
  return a * std::sin(phase + q * kPi / 2.0);
}

void CPSKMod::SwitchSettings()
{
  m_SwitchNow = false;
  // The old carrier, held in its phase state, fades out over one transition of the new
  // settings while their first symbol fades in: shaped as between two symbols, whatever changed
  // (level, pulse shaping, carrier frequency, symbol rate, modulation).
  m_Blend = m_Set;
  m_BlendQ = m_q;
  m_BlendPhase = m_Phase;
  m_BlendPhaseInc = m_PhaseInc;
  m_Set = m_Next;
  m_PhaseInc = 2.0 * kPi * m_Set.fcTx / m_Set.fs;
  if (!std::isfinite(m_PhaseInc)) m_PhaseInc = 0.0;
  m_SamplePeriod = 1.0 / m_Set.fs;
  m_SymbolPeriod = 1.0 / m_Set.symbolRate;
  m_N = TransitionSamples(m_Set);
  FillShapeTables(m_N);
  m_BlendN = m_BlendLeft = m_N;
  // The coder starts afresh; the receiving side syncs on the preamble's reversals again before
  // the rest of the text.
  m_VaricodeReg = 0;
  m_QpskCharReg = 0;
  m_CharFinished = true;
  m_ChangeOver = m_Restart = false;
  m_TxState = PSKMOD_PREAMBLE;
  m_AmblePos = 0;
}

void CPSKMod::NextSymbol()
{
  // The first symbol of the new settings (a reversal of the preamble, so no bit appears that
  // a receiver would take for a character) is sent while the old carrier fades out.
  if (m_SwitchNow) SwitchSettings();
  const int s = m_Set.modulation == 9 ? GetQpskSymbol() : GetVaricodeSymbol();
  // The carrier is fully off once an off symbol starts from the off state after the end.
  if (s == PSK_SYM_OFF && m_q == 4 && m_TxState == PSKMOD_IDLE) m_Finished = true;
  const PskTransition& t = PskTransitionTable[s][m_q > 4 ? 4 : m_q];
  m_TableI = g_ShapeTables[t.i];
  m_TableQ = g_ShapeTables[t.q];
  m_q = t.next;
  m_OldPhaseOffset = m_NewPhaseOffset;
  m_NewPhaseOffset = m_q * kPi / 2.0;
}

void CPSKMod::GenerateAudio(double* y, int n)
{
  if (!y || n < 1) return;
  for (int i = 0; i < n; ++i) {
    // Read per sample: a change-over starts anew with other settings at a symbol boundary.
    const double a = m_Set.level * 230.0;
    const int shaping = m_Set.shaping;
    m_Phase += m_PhaseInc;
    double v = 0.0;
    if (shaping == 0) {
      if (m_q < 4) v = a * std::sin(m_Phase + m_q * kPi / 2.0);
    } else if (shaping == 2) {
      const double x = m_k < m_N ? static_cast<double>(m_k) / m_N : 1.0;
      if (m_k < m_N) ++m_k;
      if (m_q < 4) v = a * std::sin(m_Phase + (1.0 - x) * m_OldPhaseOffset + x * m_NewPhaseOffset);
    } else {
      const int k = m_k < m_N ? m_k : m_N - 1;
      if (m_k < m_N) ++m_k;
      v = a * (std::sin(m_Phase) * m_TableI[k] + std::cos(m_Phase) * m_TableQ[k]);
    }
    if (m_BlendLeft > 0) {
      m_BlendPhase += m_BlendPhaseInc;
      const double w = 0.5 - 0.5 * std::cos(kPi * (m_BlendN - m_BlendLeft) / m_BlendN);
      v = w * v + (1.0 - w) * HeldCarrier(m_Blend, m_BlendQ, m_BlendPhase);
      --m_BlendLeft;
    }
    y[i] = v;
    m_TimeInSymbol += m_SamplePeriod;
    if (m_TimeInSymbol >= m_SymbolPeriod) {
      m_TimeInSymbol -= m_SymbolPeriod;
      m_k = 0;
      m_Phase = std::fmod(m_Phase, 2.0 * kPi);
      NextSymbol();
    }
  }
}
