#pragma once
// What a transmitted signal would put on the air, for the transmitter tests and the rebuild
// benchmark: its largest sample step, its power outside the band around the carrier, silent gaps,
// and a demodulator of parallel Hellschreiber columns. Independent of the modulators: the power
// comes from the program's FFT object over Hann-windowed segments, the Hellschreiber pixels
// from one correlation per row tone.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include "digimode/DigimodeEngine.h"
#include "digimode/DigimodeHooks.h"
#include "engine/Cfft.h"

// Largest |y[i] - y[i - 1]| (the click a cut carrier makes).
inline double TxLargestStep(const std::vector<double>& y)
{
  double step = 0.0;
  for (size_t i = 1; i < y.size(); ++i) step = std::max(step, std::fabs(y[i] - y[i - 1]));
  return step;
}

// Power at more than halfWidth Hz from fc over the whole power, in dB: Welch's average of
// 4096-sample Hann-windowed segments, half overlapping (the signal padded with silence to a
// whole segment). -300 for silence.
inline double TxPowerBeyondDb(const std::vector<double>& y, double fs, double fc, double halfWidth)
{
  constexpr int kSeg = 4096;
  Cfft fft(kSeg, false, Cfft::kWindowHann);
  std::vector<double> seg(kSeg), power(kSeg / 2), sum(kSeg / 2, 0.0);
  for (size_t start = 0; start < y.size(); start += kSeg / 2) {
    for (int i = 0; i < kSeg; ++i) seg[i] = start + i < y.size() ? y[start + i] : 0.0;
    fft.CalcPower(seg.data(), power.data());
    for (int k = 0; k < kSeg / 2; ++k) sum[k] += power[k];
  }
  double inside = 0.0, outside = 0.0;
  for (int k = 1; k < kSeg / 2; ++k) {
    const double f = k * fs / kSeg;
    (std::fabs(f - fc) > halfWidth ? outside : inside) += sum[k];
  }
  if (inside + outside <= 0.0) return -300.0;
  return 10.0 * std::log10(std::max(outside, 1e-300) / (inside + outside));
}

// Pixel brightness of parallel Hellschreiber columns: rows tones, row 0 at fTop and each
// further row `spacing` Hz lower. Column j is taken from the samples between 65 % and 97 % of
// [start + j * period, start + (j + 1) * period) (period in samples, fractional): past the
// change from the previous column for shapings up to 30 %. Each row's amplitude there (Hann-
// weighted correlation with its tone) over the largest amplitude of all columns: 1 lit, 0 dark.
inline std::vector<std::vector<double>> HellDemodColumns(const std::vector<double>& y, double start, double period,
                                                         double fs, int rows, double fTop, double spacing)
{
  std::vector<std::vector<double>> cols;
  double peak = 0.0;
  constexpr double kPi = 3.14159265358979323846;
  for (int j = 0;; ++j) {
    const double a = start + (j + 0.65) * period, b = start + (j + 0.97) * period;
    if (a < 0.0 || b >= static_cast<double>(y.size())) break;
    const size_t i0 = static_cast<size_t>(a), i1 = static_cast<size_t>(b);
    std::vector<double> col(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      const double f = fTop - r * spacing;
      std::complex<double> acc = 0.0;
      double wsum = 0.0;
      for (size_t i = i0; i < i1; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i - i0) / static_cast<double>(i1 - i0));
        acc += w * y[i] * std::polar(1.0, -2.0 * kPi * f * static_cast<double>(i) / fs);
        wsum += w;
      }
      col[static_cast<size_t>(r)] = wsum > 0.0 ? 2.0 * std::abs(acc) / wsum : 0.0;
      peak = std::max(peak, col[static_cast<size_t>(r)]);
    }
    cols.push_back(std::move(col));
  }
  for (auto& col : cols)
    for (double& v : col) v = peak > 0.0 ? v / peak : 0.0;
  return cols;
}

// Columns as text, one string per row ('#' lit above half, '.' dark), for messages.
inline std::string HellColumnsText(const std::vector<std::vector<double>>& cols)
{
  std::string out;
  const size_t rows = cols.empty() ? 0 : cols[0].size();
  for (size_t r = 0; r < rows; ++r) {
    for (const auto& c : cols) out += c[r] > 0.5 ? '#' : '.';
    out += '\n';
  }
  return out;
}

// ---- Transmissions through the engine's transmit hook

// Blocks of the transmit hook (n samples each) until stop() says so; before block number
// atBlock, rebuild() (when given) changes the engine as a window would. Characters come from
// feed() before each block (it tops up the engine's rings). The samples, and where the rebuild
// came.
template <typename Feed, typename Stop, typename Rebuild>
std::vector<double> TxRunBlocks(int n, Feed feed, Stop stop, int atBlock, Rebuild rebuild, size_t* rebuiltAt)
{
  std::vector<double> audio, y(static_cast<size_t>(n));
  for (int block = 0; block < 100000 && !stop(); ++block) {
    if (block == atBlock) {
      if (rebuiltAt) *rebuiltAt = audio.size();
      rebuild();
    }
    feed();
    if (Digimode_GenerateTxAudio(y.data(), n, 0.0)) audio.insert(audio.end(), y.begin(), y.end());
    else audio.insert(audio.end(), y.size(), 0.0);  // keyed, nothing played: silence on the air
    Digimode_PollDll();
  }
  return audio;
}
