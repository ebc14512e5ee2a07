// Hellschreiber modulator: parallel, chirped and sequential tone generators.
#include "digimode/CHellMod.h"

#include <cmath>

#include "digimode/DigimodeDll.h"
#include "digimode/DigimodeSettings.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Phases and steps are counted in table entries, so a step equal to the table size is one full
// cycle per sample.
constexpr double kTableSize = kHellCosTableSize;

// Brightness as the modulator uses it: 0..1; anything else from the ring (a column is data
// from another thread or a plug-in) is clamped, not a number is dark.
double ClampBrightness(double v)
{
  // NaN fails the comparison, so it becomes 0 together with values at or below 0.
  if (!(v > 0.0)) return 0.0;
  return v < 1.0 ? v : 1.0;
}

// Weight of the new column at a transition position 0..1 from the shape table.
double ShapeWeight(const double* table, double position)
{
  // Negative or NaN positions weight the old column fully, and positions at or past 1 weight the
  // new column fully.
  const double scaled = static_cast<double>(kHellShapeTableSize) * position;
  if (!(scaled >= 0.0)) return 0.0;
  if (scaled >= kHellShapeTableSize) return 1.0;
  return table[static_cast<int>(scaled)];
}

}  // namespace

CHellMod::CHellMod()
{
  for (int k = 0; k < kHellCosTableSize; ++k) m_CosTable[k] = std::cos(2.0 * kPi * k / kTableSize);
  // The default shape is a hard step at the middle until SetShapeEdge replaces it.
  for (int k = 0; k < kHellShapeTableSize; ++k) m_ShapeTable[k] = k < kHellShapeTableSize / 2 ? 0.0 : 1.0;
}

HellModSettings HellModSettingsNow(double fs)
{
  HellModSettings s;
  // A rate below 1 Hz, infinite or NaN falls back to 11025 Hz.
  s.fs = fs >= 1.0 && std::isfinite(fs) ? fs : 11025.0;
  s.symbolRate = DigimodeSettings.symbol_rate;
  const DigimodeDllParams& p = g_DigimodeDllParams;
  s.shapePercent = p.shape_percent;
  s.modulation = p.Modulation;
  s.pulseShaping = p.pulse_shaping;
  s.level = p.output_level;
  return s;
}

void CHellMod::Init(double fs)
{
  m_Set = HellModSettingsNow(fs);
  m_SampleRate = m_Set.fs;
  m_ColumnClock = 0.0;
  m_SamplePeriod = 1.0 / m_SampleRate;
  m_CurColumn = HellColumn{};
  m_PrevColumn = m_CurColumn;
  m_TransitionPos = 0.0;
  // Zero rows means the first multi-tone column always differs and builds the tone table.
  m_ToneRows = 0;
  ApplySettings(m_Set);
  m_SegmentIndex = 0;
  m_SegmentCount = 0;
  m_HaveNext = false;
  m_Ending = false;
  m_Finished = false;
  m_ColumnSounded = false;
}

void CHellMod::ApplySettings(const HellModSettings& s)
{
  m_Set = s;
  const double rate = s.symbolRate;
  // A symbol rate that is not positive or not finite gives one column per second.
  m_ColumnPeriod = rate > 0.0 && std::isfinite(rate) ? 1.0 / rate : 1.0;
  SetShapeEdge(0.01 * s.shapePercent);
}

void CHellMod::SetSampleRate(double fs)
{
  m_Next.fs = fs;
  // m_Next.fs is set even when unchanged, so settings queued later keep the running rate.
  if (fs == m_SampleRate) return;
  // Steps are table entries per sample, so they scale by old over new rate. Example: 11025 to
  // 22050 Hz halves every step and keeps the tone frequencies.
  const double ratio = m_SampleRate / fs;
  m_SampleRate = m_Set.fs = fs;
  m_SamplePeriod = 1.0 / fs;
  for (double& step : m_ToneStep) step *= ratio;
  for (int k = 0; k < kHellMaxSegments; ++k) {
    m_SegmentStartStep[k] *= ratio;
    m_SegmentEndStep[k] *= ratio;
  }
  m_CurrentStep *= ratio;
  m_StepSlope *= ratio * ratio;  // per sample, over 1 / ratio times as many samples
}

void CHellMod::Retune(double fs)
{
  // The new rate takes effect at once. All other settings wait in m_Next until ColumnStep finds a
  // column without sound.
  const HellModSettings next = HellModSettingsNow(fs);
  SetSampleRate(next.fs);
  m_Next = next;
  m_HaveNext = !(next == m_Set);
  m_Ending = m_Finished = false;
}

void CHellMod::EndTx()
{
  // No further columns are taken, and m_Finished follows after a whole silent column.
  m_Ending = true;
  m_HaveNext = false;
}

void CHellMod::SetShapeEdge(double width)
{
  if (!(width > 0.0)) width = 0.0;
  if (width > 1.0) width = 1.0;
  // The edge is centred on the middle of the table: width 0.5 spans from a quarter to three
  // quarters of it, and width 0 gives i0 == i1, a hard step.
  int i0 = static_cast<int>((0.5 - 0.5 * width) * (kHellShapeTableSize - 1));
  int i1 = static_cast<int>((0.5 + 0.5 * width) * (kHellShapeTableSize - 1));
  // Degenerate or out-of-range indices fall back to a hard step at the middle.
  if (i0 >= i1 || i0 < 0 || i1 > kHellShapeTableSize) i0 = i1 = kHellShapeTableSize / 2;
  for (int k = 0; k <= i0; ++k) m_ShapeTable[k] = 0.0;
  for (int k = i1; k < kHellShapeTableSize; ++k) m_ShapeTable[k] = 1.0;
  if (i1 > i0) {
    for (int k = i0; k < i1 && k < kHellShapeTableSize; ++k)
      m_ShapeTable[k] = (1.0 - std::cos((k - i0) * kPi / (i1 - i0))) * 0.5;
  }
}

double CHellMod::ToneFrequency(int row) const
{
  const double shift = DigimodeSettings.f_shift;
  // Row 0 is the highest tone, at fc_tx + shift/2, and each row lies one spacing lower. Example:
  // fc_tx 1000, shift 245, 7 rows gives a spacing of 35 and row 0 at 1122.5 Hz, returned as a
  // table step per sample.
  const double spacing = m_ToneRows < 1 ? shift * 0.1 : shift / m_ToneRows;
  return (DigimodeSettings.fc_tx + shift / 2.0 - row * spacing) * kTableSize / m_SampleRate;
}

void CHellMod::UpdateToneTable()
{
  for (int row = 0; row < kHellColumnPixels; ++row) {
    // Phases restart whenever the tone table is rebuilt.
    m_TonePhase[row] = 0.0;
    m_ToneStep[row] = ToneFrequency(row);
  }
}

double CHellMod::Oscillator(double& phase, double step) const
{
  double p = phase + step;
  // A tone below 0 Hz steps backwards and a step may exceed one period: wrap both ways.
  if (p >= kTableSize || p < 0.0) {
    p -= std::floor(p / kTableSize) * kTableSize;
    if (!(p >= 0.0 && p < kTableSize)) p = 0.0;  // rounding at the edge, or not a number
  }
  phase = p;
  // The phase is truncated to the table entry at or below it.
  return m_CosTable[static_cast<int>(p)];
}

void CHellMod::ColumnStep(Generator g)
{
  m_ColumnClock += m_SamplePeriod;
  // The column ends once the clock passes the period; subtracting the period instead of zeroing
  // keeps the remainder for the next column.
  if (!(m_ColumnClock > m_ColumnPeriod)) return;
  m_ColumnClock -= m_ColumnPeriod;
  // A whole column without sound: the signal is off here, so new settings (or the end of the
  // transmission) change nothing that is heard.
  if (!m_ColumnSounded) {
    if (m_HaveNext) {
      ApplySettings(m_Next);
      m_HaveNext = false;
    }
    if (m_Ending) m_Finished = true;
  }
  m_ColumnSounded = false;
  m_PrevColumn = m_CurColumn;
  m_TransitionPos = 0.0;
  // While ending, or when no column is available, the column is blanked.
  if (!m_Ending && Digimode_GetHellColumn(&m_CurColumn)) {
    TakeColumn(g);
    return;
  }
  for (double& p : m_CurColumn.Pixel) p = 0.0;
  // A zero step and slope keep the sequential generator silent.
  if (g == Generator::Sequential) {
    m_CurrentStep = 0.0;
    m_SegmentClock = 0.0;
    m_StepSlope = 0.0;
  }
}

void CHellMod::TakeColumn(Generator g)
{
  // SwitchRequest is reset to 0 each time a column is taken.
  g_DigimodeDllStatus.SwitchRequest.store(0);
  for (double& p : m_CurColumn.Pixel) p = ClampBrightness(p);
  int rows = m_CurColumn.PixelCount;
  // Rows are clamped to 2..kHellColumnPixels.
  if (rows < 2) rows = 2;
  if (rows > kHellColumnPixels) rows = kHellColumnPixels;
  m_CurColumn.PixelCount = rows;
  if (g == Generator::MultiTone) {
    const bool changed = rows != m_ToneRows;
    m_ToneRows = rows;
    if (changed) UpdateToneTable();
    // Dividing by the row count keeps a fully bright column at the level's scale.
    m_Amplitude = 327.67 * m_Set.level / m_ToneRows;
    return;
  }
  m_ToneRows = rows;
  BuildSegments();
}

void CHellMod::BuildSegments()
{
  for (int k = 0; k < kHellMaxSegments; ++k)
    m_SegmentStartStep[k] = m_SegmentEndStep[k] = m_SegmentEnd[k] = 0.0;
  double weightSum = 0.0;
  int count = 0;
  const double* px = m_CurColumn.Pixel;
  // pulseShaping 2 builds frequency sweeps; every other value gives constant tones.
  if (m_Set.pulseShaping != 2) {
    // Constant tones: one segment per pixel brighter than 0.1.
    for (int row = m_ToneRows - 1; row >= 0 && count < kHellMaxSegments; --row) {
      if (!(px[row] > 0.1)) continue;
      const double step = ToneFrequency(row);
      m_SegmentStartStep[count] = m_SegmentEndStep[count] = step;
      m_SegmentEnd[count] = px[row];
      weightSum += px[row];
      ++count;
    }
  } else {
    // Sweeps: one segment per run of rows at least 0.1 bright, from its lowest to its top row.
    int row = m_ToneRows - 1;
    while (row >= 0 && count < kHellMaxSegments) {
      if (!(px[row] >= 0.1)) {
        --row;
        continue;
      }
      m_SegmentStartStep[count] = ToneFrequency(row);
      double weight = 0.0;
      int top = row;
      while (row >= 0 && px[row] >= 0.1) {
        weight += px[row];
        top = row;
        --row;
      }
      m_SegmentEndStep[count] = ToneFrequency(top);
      m_SegmentEnd[count] = weight;
      weightSum += weight;
      ++count;
    }
  }
  // A column with almost no brightness gets no segments, so GenDefault stays silent.
  if (weightSum < 0.1 || count == 0) {
    weightSum = 0.0;
    count = 0;
    m_SegmentStartStep[0] = m_SegmentEndStep[0] = m_SegmentEnd[0] = 0.0;
  } else {
    double cumulative = 0.0;
    for (int k = 0; k < count; ++k) {
      cumulative += m_SegmentEnd[k];
      // Segment ends are cumulative shares of the column, with the last one forced to 1.0.
      // Example: weights 0.5, 1.0 and 0.5 end at 0.25, 0.75 and 1.0.
      m_SegmentEnd[k] = k == count - 1 ? 1.0 : cumulative / weightSum;
    }
  }
  m_SegmentCount = count;
  // -1 makes GenDefault start segment 0 on its next sample.
  m_SegmentIndex = -1;
  m_CurrentStep = 0.0;
  m_SegmentClock = 0.0;
  m_StepSlope = 0.0;
}

void CHellMod::GenerateSamples(double* y, int n)
{
  if (!y || n <= 0) return;
  // Modulation 7 is the parallel multi-tone, 14 the chirped one, and all others the sequential
  // generator.
  switch (m_Set.modulation) {
  case 7:
    GenParallelMT(y, n);
    break;
  case 14:
    GenChirpedMT(y, n);
    break;
  default:
    GenDefault(y, n);
    break;
  }
}

void CHellMod::GenParallelMT(double* y, int n)
{
  if (!y) return;
  for (int i = 0; i < n; ++i) {
    ColumnStep(Generator::MultiTone);
    double sum = 0.0;
    if (m_ToneRows >= 1 && m_ToneRows <= kHellColumnPixels) {
      // With shaping on, 0 % (or less) is the shape table's hard step at its middle: the
      // columns change half a column period after the column starts, as with any shaping.
      if (m_Set.pulseShaping == 0) {
        for (int r = 0; r < m_ToneRows; ++r)
          sum += Oscillator(m_TonePhase[r], m_ToneStep[r]) * m_CurColumn.Pixel[r];
      } else {
        const double w = ShapeWeight(m_ShapeTable, m_TransitionPos);
        for (int r = 0; r < m_ToneRows; ++r)
          sum += Oscillator(m_TonePhase[r], m_ToneStep[r]) *
                 ((1.0 - w) * m_PrevColumn.Pixel[r] + w * m_CurColumn.Pixel[r]);
        // The transition moves by one sample's share of a column each sample.
        m_TransitionPos += 1.0 / (m_ColumnPeriod * m_SampleRate);
        if (m_TransitionPos > 1.0) m_TransitionPos = 1.0;
      }
    }
    y[i] = m_Amplitude * sum;
    m_ColumnSounded = m_ColumnSounded || y[i] != 0.0;
  }
}

void CHellMod::GenChirpedMT(double* y, int n)
{
  if (!y) return;
  const double advance = 1.0 / (m_ColumnPeriod * m_SampleRate);
  for (int i = 0; i < n; ++i) {
    ColumnStep(Generator::MultiTone);
    double sum = 0.0;
    if (m_ToneRows >= 1 && m_ToneRows <= kHellColumnPixels) {
      for (int r = 0; r < m_ToneRows; ++r) {
        const double w = ShapeWeight(m_ShapeTable, m_RowTransitionPos[r]);
        const double a = (1.0 - w) * m_PrevColumn.Pixel[r] + w * m_CurColumn.Pixel[r];
        // Each row's position runs to 1.0 and stays there: after the first column every row
        // follows the current column directly.
        m_RowTransitionPos[r] += advance;
        if (m_RowTransitionPos[r] > 1.0) m_RowTransitionPos[r] = 1.0;
        sum += Oscillator(m_TonePhase[r], m_ToneStep[r]) * a;
      }
    }
    y[i] = m_Amplitude * sum;
    m_ColumnSounded = m_ColumnSounded || y[i] != 0.0;
  }
}

void CHellMod::GenDefault(double* y, int n)
{
  if (!y) return;
  // One tone sounds at a time, so the level is not divided by a row count.
  m_Amplitude = 327.67 * m_Set.level;
  const double advance = 1.0 / (m_ColumnPeriod * m_SampleRate);
  for (int i = 0; i < n; ++i) {
    ColumnStep(Generator::Sequential);
    double s = 0.0;
    // The next segment starts at the first sample or once the clock passes the current segment's
    // end.
    if (m_SegmentIndex < 0 || m_SegmentClock >= m_SegmentEnd[m_SegmentIndex]) {
      ++m_SegmentIndex;
      if (m_SegmentIndex < 0) m_SegmentIndex = 0;
      // Past the last slot the index stays on the last segment.
      if (m_SegmentIndex < kHellMaxSegments) {
        const int k = m_SegmentIndex;
        m_CurrentStep = m_SegmentStartStep[k];
        // The samples left in the segment spread the sweep from its start step to its end step;
        // with none left the step stays constant.
        const double remaining = (m_SegmentEnd[k] - m_SegmentClock) * m_ColumnPeriod * m_SampleRate;
        m_StepSlope = remaining > 0.0 ? (m_SegmentEndStep[k] - m_SegmentStartStep[k]) / remaining : 0.0;
      } else {
        m_SegmentIndex = kHellMaxSegments - 1;
      }
    }
    m_SegmentClock += advance;
    m_CurrentStep += m_StepSlope;
    // A step at or below 0 gives silence without advancing the phase.
    if (m_CurrentStep > 0.0) s = Oscillator(m_TonePhase[0], m_CurrentStep);
    y[i] = m_Amplitude * s;
    m_ColumnSounded = m_ColumnSounded || y[i] != 0.0;
  }
}
