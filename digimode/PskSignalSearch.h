#pragma once
// Finds the PSK signals of one symbol rate around the receiver's mixer by what makes them PSK
// signals: at every phase change a PSK signal's envelope dips (to nothing at a reversal), so its
// power swings at the symbol rate, in step with its symbols. Seen as a spectrum, the parts of the
// signal half a symbol rate above and below any frequency of it move together: their product,
// averaged with its turn at the symbol rate taken out, stays (the spectral correlation at the
// symbol rate, a cyclic spectrum). An unmodulated carrier has a steady envelope, noise a random
// one, and two unrelated signals beat at their own distance: all of them average away. So the
// search sees PSK signals of the mode and nothing else, each centred on its own frequency.
//
// It works on the receiver's decimated input, before the output filters, and takes the mixer's
// turn out of each sample: the averages hold the signals at their own frequencies, and stay
// right while the mixer moves or jumps. The correlations over lags up to two symbols (a symbol's
// pulse lasts two) are averaged over about a second; from them, at each evaluation, the cyclic
// spectrum and the ordinary one (the noise level, its median) are formed on a grid of an
// eighth of the symbol rate within reach of the mixer. The peaks of the cyclic one that stand
// above what noise leaves in it (its median), hold a fair share of the power there, and where the
// power has a PSK signal's shape (strong at the peak, or as strong half a symbol rate to either
// side, as a transmission's opening reversals are) are the signals found; peaks beside a far
// stronger one and halfway between two a symbol rate apart are what those leave, not signals.
#include <complex>

constexpr int kPskSearchMaxLag = 48;     // lags of the averaged correlations, at most
constexpr int kPskSearchMaxPoints = 97;  // frequencies of the grid, at most
constexpr int kPskSearchMaxFound = 8;

class PskSignalSearch {
public:
  using cplx = std::complex<double>;
  struct Found {
    double offset = 0.0;    // Hz from the mixer, positive above it
    double strength = 0.0;  // the cyclic spectrum's peak over what noise leaves in it (its median)
    double level = 0.0;     // the same peak over the noise power density: grows with the energy per symbol
  };

  // td: the decimated sample period (s); ts: the symbol period (s); samplesPerSymbol: ts / td,
  // integer part; reach: how far from the mixer to look, in symbol rates. Clears the averages.
  void Init(double td, double ts, int samplesPerSymbol, double reach);
  // Forgets what was seen.
  void Clear();
  // One decimated sample, taken with the mixer at phase mixerPhase (radians).
  void Add(cplx z, double mixerPhase);
  // Forms the spectra for the mixer turning by mixerStep radians per decimated sample and finds
  // the signals (strongest first is not implied: in order of frequency).
  void Evaluate(double mixerStep);
  // Seconds of input the averages hold, at most about their time constant.
  double Seconds() const { return m_Seconds; }

  int Count() const { return m_Count; }
  // The power at the mixer stands out from the noise and is shaped like a signal's of the mode
  // (strong at the mixer, or as strong half a symbol rate to either side): what the receiver
  // decodes there can be a signal, not the edge of one a symbol rate off or a carrier.
  bool SignalHere() const { return m_SignalHere; }
  const Found& Signal(int i) const { return m_Found[i]; }
  // Of the signals within `within` Hz of the mixer whose strength reaches `least`, the one whose
  // level in decibels less dbPerHz for each hertz from the mixer is highest; nullptr if none.
  const Found* Best(double within, double least, double dbPerHz) const;

private:
  double m_Td = 0.0;
  double m_Rate = 0.0;       // symbol rate, Hz
  int m_Lags = 0;            // correlations kept for lags 0 .. m_Lags - 1
  int m_Points = 0;          // grid frequencies
  double m_Step = 0.0;       // grid step, Hz
  double m_Cycle = 0.0;      // the symbol rate's turn so far, radians
  double m_CycleStep = 0.0;  // per decimated sample
  double m_Keep = 0.0;       // weight of a new sample in the averages
  double m_Seconds = 0.0;
  double m_Weight = 0.0;     // weight the averages have gathered (they divide it out)
  double m_RecentKeep = 1.0; // weight of a new sample in the recent power
  double m_Recent = 0.0;     // the input's power over the last few symbols
  double m_RecentWeight = 0.0;
  cplx m_Past[2 * kPskSearchMaxLag];  // the last samples, mixer taken out, doubled for a contiguous run
  int m_Pos = 0;
  cplx m_Ahead[kPskSearchMaxLag];   // <y[k] y*[k-m] e^(-j turn)>: the cyclic correlation at lag +m
  cplx m_Behind[kPskSearchMaxLag];  // <y[k-m] y*[k] e^(-j turn)>: at lag -m
  cplx m_Plain[kPskSearchMaxLag];   // <y[k] y*[k-m]>: the ordinary correlation
  double m_LagWindow[kPskSearchMaxLag];
  Found m_Found[kPskSearchMaxFound];
  int m_Count = 0;
  bool m_SignalHere = false;

  static bool Shaped(const double* p, double noise);
};
