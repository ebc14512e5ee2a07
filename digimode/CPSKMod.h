#pragma once
// BPSK / QPSK transmitter: turns the characters of the engine's transmit ring into audio at
// fc_tx with a preamble of phase reversals, a postamble of steady carrier and one of three
// transition shapings (DigimodeSettings.pulse_shaping).
//
// Init and StartTx/StopTx run on the GUI thread while the engine keeps the audio hooks out
// (g_DigimodeLock); GenerateAudio runs on the audio thread. No allocation after construction.
#include <cstdint>

// Symbols: phase steps and carrier control.
enum : int {
  PSK_SYM_HOLD = 0,      // no phase change (bit 1)
  PSK_SYM_PLUS90 = 1,
  PSK_SYM_REVERSAL = 2,  // bit 0, idle
  PSK_SYM_MINUS90 = 3,
  PSK_SYM_OFF = 4,       // carrier ramped off
  PSK_SYM_STEADY = 5,    // steady carrier (postamble)
};

// Transmission states.
enum : int { PSKMOD_IDLE = 0, PSKMOD_PREAMBLE = 1, PSKMOD_RING = 2, PSKMOD_POSTAMBLE = 3 };

// Character source results beside the bytes 0..255.
enum : int { PSKMOD_CHAR_IDLE = -1, PSKMOD_CHAR_END = -2, PSKMOD_CHAR_NODATA = -3 };

constexpr int kPskShapeTableSize = 22201;  // longest transition, samples
constexpr int kPskAmbleLength = 32;        // symbols of preamble and of postamble
constexpr int kPskBpskFlushSymbols = 4;    // idle symbols between the last character and the
constexpr int kPskQpskFlushSymbols = 28;   // postamble when a stop waited for the ring

// What the transmitter takes from DigimodeSettings, fixed from one start of a transmission
// (Init, or a change-over) to the next: a change of the settings never reaches a symbol that
// is being sent.
struct PskModSettings {
  double fs = 11025.0;          // samples per second, at least 1
  double symbolRate = 31.25;    // at least 0.5
  double fcTx = 1000.0;         // Hz
  int32_t modulation = 8;       // 8 BPSK, 9 QPSK
  int32_t shaping = 1;          // pulse_shaping: 0 off, 1 amplitude ramp, 2 slow phase transition
  double shapePercent = 100.0;  // 0..100
  double level = 100.0;         // output_level, % (100 % gives the amplitude 23000)
  bool operator==(const PskModSettings&) const = default;
};
// DigimodeSettings as the transmitter takes them at fs (a shape_percent outside 0..100 is set to
// 100 in DigimodeSettings).
PskModSettings PskModSettingsNow(double fs);

class CPSKMod {
public:
  CPSKMod();
  virtual ~CPSKMod() = default;

  // Prepares a transmission at fs samples per second (fs below 1 is taken as 1) with the
  // current settings: idle, carrier off, tables for the settings.
  void Init(double fs);
  void Init(const PskModSettings& settings);
  // A rebuild of the engine (new settings, new rate) at fs. Not transmitting: Init. While a
  // transmission runs: a new sample rate is followed at once without a break in the signal
  // (SetSampleRate); a change of anything else the transmitter uses takes effect at the symbol
  // boundary after the character in flight and the idle symbols that let a receiver finish it:
  // the carrier stays on, the old one fading into the new one over one transition (as between
  // two symbols), and the new settings begin with a preamble of reversals, then the text still
  // queued; nothing changed: nothing happens. A transmission that is ending already (StopTx,
  // or its postamble) ends with the settings it has; one ending for another mode (EndTx)
  // before its postamble is this mode's own again and goes on with the ring.
  void Retune(double fs);
  // Follows a new sample rate at once: the carrier's phase, the time within the symbol and the
  // position within the transition go on where they are.
  void SetSampleRate(double fs);
  // Ends the running transmission after the character in flight, as a change-over does, and
  // stays idle; no further character is taken from the ring (the engine hands them to the next
  // mode). Nothing when idle.
  void EndTx();
  // Fills n samples (16-bit scale; n < 1: nothing).
  void GenerateAudio(double* y, int n);
  // From idle only: starts the preamble. False otherwise.
  bool StartTx();
  // From the preamble or the ring state: ends the transmission. What the transmit ring holds
  // still goes out, then the postamble (straight to it when the ring is empty); a change-over
  // under way ends there instead of starting anew. False otherwise.
  bool StopTx();
  // The next character 0..255 or PSKMOD_CHAR_* by the transmission state (sets the engine's
  // underrun flag when the ring is empty).
  int GetNextTxChar();
  // The next symbol (PSK_SYM_*), BPSK and QPSK.
  int GetVaricodeSymbol();
  int GetQpskSymbol();

  // True after the carrier has been ramped off at the end of a transmission (and after Init),
  // until StartTx; a change-over that starts anew never shows it.
  bool IsTxFinished() const { return m_Finished; }
  int TxState() const { return m_TxState; }
  int TransitionLength() const { return m_N; }
  int PhaseState() const { return m_q; }
  const PskModSettings& Settings() const { return m_Set; }

private:
  void NextSymbol();
  // Ends after the character in flight without taking more characters from the ring.
  void BeginChangeOver();
  // At a symbol boundary: m_Next takes over (see Retune).
  void SwitchSettings();
  static double HeldCarrier(const PskModSettings& s, int q, double phase);
  static int32_t TransitionSamples(const PskModSettings& s);
  static void FillShapeTables(int32_t n);

  PskModSettings m_Set;
  double m_SymbolPeriod = 0.032;
  double m_SamplePeriod = 1.0 / 11025.0;
  double m_TimeInSymbol = 0.0;
  double m_Phase = 0.0;
  double m_PhaseInc = 0.0;
  int32_t m_N = 1;  // transition length, samples
  int32_t m_k = 0;  // sample index within the transition
  uint8_t m_q = 4;  // phase state 0..3, 4 carrier off
  const double* m_TableI;
  const double* m_TableQ;
  double m_OldPhaseOffset = 0.0;
  double m_NewPhaseOffset = 0.0;
  int32_t m_TxState = PSKMOD_IDLE;
  int32_t m_AmblePos = 0;
  int32_t m_Preamble[kPskAmbleLength + 1];
  int32_t m_Postamble[kPskAmbleLength + 1];
  uint16_t m_VaricodeReg = 0;  // BPSK: current code, left-aligned; QPSK: the bit history
  uint16_t m_QpskCharReg = 0;
  bool m_CharFinished = true;
  bool m_StopPending = false;  // a stop waits for the transmit ring to run empty
  bool m_ChangeOver = false;   // ending after the character in flight: the ring is not read
  bool m_Restart = false;      // ... then m_Next takes over
  bool m_SwitchNow = false;    // ... at the next symbol boundary
  PskModSettings m_Next;
  // The carrier of the settings before a change-over, fading out over m_BlendN samples.
  PskModSettings m_Blend;
  uint8_t m_BlendQ = 4;
  double m_BlendPhase = 0.0;
  double m_BlendPhaseInc = 0.0;
  int32_t m_BlendN = 1;
  int32_t m_BlendLeft = 0;
  int32_t m_FlushLeft = 0;     // idle symbols still to send before the postamble
  bool m_Finished = true;
};
