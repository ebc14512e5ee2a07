#pragma once
// The debounce of the time-signal decoder: the carrier presence of each judged sample (from the
// envelope stage) turned into drops with a start and a length.
//
// An integrator counts up while the carrier is present and down while it is absent, within
// +-k20 (20 ms); the debounced state changes when it reaches either end, so a change needs the
// raw state to hold for 20 to 40 ms. The drop starts where the raw carrier first fell after it
// had been firmly present (noise that lifts it for a moment within the drop does not move the
// start later), taken back by the envelope's delay to its threshold.
//
// Contract to the stages that follow: Step gives one edge per change of the debounced state:
// Dropped (the carrier was present for `length` samples; the drop began at `dropPos`) or Back
// (the drop lasted `length` samples, counted from the sample after the change).
#include <cstdint>

struct Dcf77Edge {
  enum Kind { None, Dropped, Back } kind = None;
  int32_t length = 0;   // samples the state before the change lasted
  int64_t dropPos = 0;  // where the latest drop began (always >= 1 once one did)
};

class CDcf77Debounce {
public:
  void Reset();
  // The samples now come at `factor` times the rate; `now` is the newest sample.
  void Recount(int64_t now, double factor);

  // One judged sample at position `now`: present or not, k20 samples of 20 ms, edgeDelay the
  // samples from a carrier edge to its crossing of the threshold. rawDrop is set when the raw
  // carrier fell here after it had been firmly present.
  Dcf77Edge Step(bool present, int64_t now, int64_t k20, int64_t edgeDelay, bool& rawDrop)
  {
    rawDrop = false;
    if (present) {
      if (++m_integrator > k20) {
        m_integrator = static_cast<int32_t>(k20);
        m_state = 1;
      }
      m_raw = 1;
    } else {
      if (--m_integrator < -k20) {
        m_integrator = static_cast<int32_t>(-k20);
        m_state = 0;
      }
      if (m_raw == 1 && m_integrator >= k20 - 1) {
        m_dropPos = now - edgeDelay > 1 ? now - edgeDelay : 1;
        rawDrop = true;
      }
      m_raw = 0;
    }
    if (m_state == m_prevState) {
      if (m_duration < INT32_MAX) ++m_duration;
      return {};
    }
    m_prevState = m_state;
    const Dcf77Edge e{m_state == 1 ? Dcf77Edge::Back : Dcf77Edge::Dropped, m_duration, m_dropPos};
    m_duration = 0;
    return e;
  }

private:
  uint8_t m_raw = 0;          // 1 when the last sample counted as carrier present
  int32_t m_integrator = 0;   // -k20 .. +k20
  uint8_t m_state = 0;        // debounced carrier: 1 present, 0 absent
  uint8_t m_prevState = 0;
  int32_t m_duration = 0;     // samples since the state last changed
  int64_t m_dropPos = 0;      // where the latest drop began
};
