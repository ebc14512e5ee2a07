#include "engine/WavePlayConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/SndConfig.h"

namespace {

// Card frames per library call at most, about: small enough that a call's output fits beside a
// block in the output buffer, large enough that a block takes only a few calls.
constexpr int kCallOutputFrames = 2048;
constexpr int kMaxChunk = 2048;
constexpr int kMinChunk = 16;
constexpr int kMaxBlock = 4096;
// Calls of silence at the end at most: far more than the filter's delay takes at any ratio.
constexpr int kMaxZeroCalls = 256;

std::string RateText(double hz)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", hz);
  return buf;
}

}  // namespace

WavePlaySettings WavePlaySettingsFromConfig()
{
  WavePlaySettings s;
  s.Upsample = SndConfig.PlayUpsampled != 0;
  s.Downsample = SndConfig.PlayDownsampled != 0;
  s.AntiAlias = SndConfig.WaveAnalysisAntiAlias != 0;
  s.ModifySpeed = SndConfig.ModifySpeed != 0;
  s.SpeedPercent = std::max(1, SndConfig.SpeedPercent.load());
  return s;
}

WavePlayPlan PlanWavePlay(double fileRate, double cardRate, const WavePlaySettings& s)
{
  WavePlayPlan p;
  p.FileRate = fileRate;
  p.CardRate = cardRate;
  const int percent = s.ModifySpeed ? std::max(1, s.SpeedPercent) : 100;
  p.SourceRate = fileRate * percent / 100.0;
  // No rate to convert from or to (no card opened yet): the frames go as they are.
  if (!(fileRate >= 1.0) || !(cardRate >= 1.0)) return p;
  const double ratio = cardRate / p.SourceRate;
  if (std::fabs(ratio - 1.0) < 1e-9) return p;
  const bool up = ratio > 1.0;
  std::string what = RateText(fileRate) + " Hz file";
  if (percent != 100) what += " at " + std::to_string(percent) + " %";
  what += " played at " + RateText(cardRate) + " Hz: ";
  if (up && !s.Upsample) {
    p.Note = what + "interpolation off";
    return p;
  }
  if (!up && !s.Downsample) {
    p.Note = what + "decimation off";
    return p;
  }
  if (ratio > kWavePlayMaxRatio || ratio < 1.0 / kWavePlayMaxRatio) {
    p.Note = what + "rates too far apart to convert";
    return p;
  }
  p.Convert = true;
  p.AntiAlias = s.AntiAlias;
  p.Ratio = ratio;
  return p;
}

std::string WavePlayShortNote(const std::string& note)
{
  // Every note is "<rates>: <what is heard>", and the rates hold no ": ".
  const size_t colon = note.find(": ");
  if (colon == std::string::npos) return note;
  std::string rates = note.substr(0, colon);
  const auto cut = [&rates](const std::string& from, const std::string& to) {
    if (const size_t at = rates.find(from); at != std::string::npos) rates.replace(at, from.size(), to);
  };
  cut(" file", "");
  cut(" played at ", " to ");
  return note.substr(colon + 2) + " (" + rates + ")";
}

CWavePlayConverter::~CWavePlayConverter() { Release(); }

void CWavePlayConverter::Release()
{
  if (m_soxr) soxr_delete(m_soxr);
  m_soxr = nullptr;
  delete[] m_in;
  delete[] m_out;
  m_in = m_out = nullptr;
  m_outCap = m_have = m_chunk = 0;
  m_skip = m_inFrames = m_outFrames = m_endFrames = 0;
  m_zeroCalls = 0;
  m_inputEnded = false;
}

bool CWavePlayConverter::SetUp(const WavePlayPlan& plan)
{
  Release();
  m_error.clear();
  if (!plan.Convert || !(plan.Ratio > 0.0)) {
    m_error = "no conversion planned";
    return false;
  }
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  // With the filter: the library's high quality (20 bits, a steep low-pass at the lower of the
  // two Nyquist frequencies, so nothing above it folds back when decimating and no images
  // appear above the file's band when interpolating). Without it: the library's "quick"
  // setting, cubic interpolation between neighbouring samples and no low-pass filter at all,
  // so that tones above the lower Nyquist frequency fold back into the band as the unfiltered
  // conversion the user chose makes them (and it costs less).
  const soxr_quality_spec_t quality =
      soxr_quality_spec(plan.AntiAlias ? SOXR_HQ : SOXR_QQ, 0);
  // One thread: the audio thread's own; the library must start none of its own.
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t err = nullptr;
  m_soxr = soxr_create(plan.SourceRate, plan.CardRate, 1, &err, &io, &quality, &runtime);
  if (!m_soxr || err) {
    m_error = std::string("the resampler could not be set up (") + soxr_strerror(err) + ")";
    if (m_soxr) soxr_delete(m_soxr);
    m_soxr = nullptr;
    return false;
  }
  m_ratio = plan.Ratio;
  m_chunk = std::clamp(static_cast<int>(kCallOutputFrames / m_ratio), kMinChunk, kMaxChunk);
  const int perCall = static_cast<int>(std::ceil(m_chunk * m_ratio));
  // A block, what is left of the last call, and a call's output with room for the library
  // handing out its stages' output in bursts.
  m_outCap = 2 * kMaxBlock + 4 * perCall;
  m_in = new (std::nothrow) double[m_chunk];
  m_out = new (std::nothrow) double[m_outCap];
  if (!m_in || !m_out) {
    Release();
    m_error = "no memory for the resampler";
    return false;
  }

  // The library keeps its internal queues as large as the largest call they have seen and
  // grows them (realloc) when a call needs more. Calls of 64 times the running input chunk
  // grow every queue beyond what the running calls need, so Fill never allocates. The
  // silence they leave in the filter is not played: its converted frames still on their way
  // (the library's delay) are dropped before the file's first frame comes out.
  const int primeChunk = 64 * m_chunk;
  std::vector<double> zeros(static_cast<size_t>(primeChunk), 0.0);
  std::vector<double> sink(static_cast<size_t>(4 * std::ceil(primeChunk * m_ratio)) + 65536);
  for (int k = 0; k < 4; ++k) {
    size_t done = 0;
    soxr_process(m_soxr, zeros.data(), zeros.size(), nullptr, sink.data(), sink.size(), &done);
    // Take out what the call left in the library's output queue.
    while (done > 0) soxr_process(m_soxr, zeros.data(), 0, nullptr, sink.data(), sink.size(), &done);
  }
  m_skip = std::llround(soxr_delay(m_soxr));
  m_have = 0;
  m_inFrames = m_outFrames = m_endFrames = 0;
  m_inputEnded = false;
  return true;
}

CWavePlayConverter::Result CWavePlayConverter::Fill(double* out, int n, ReadFn read, void* ctx)
{
  if (!m_soxr || n < 1 || n > kMaxBlock) return ENDED;
  while (m_have < n) {
    int got = 0;
    if (!m_inputEnded) {
      got = read(ctx, m_in, m_chunk);
      if (got < 0) return WAITING;
      if (got == 0) {
        m_inputEnded = true;
        m_endFrames = std::llround(static_cast<double>(m_inFrames) * m_ratio);
        m_zeroCalls = 0;
      }
      m_inFrames += got;
    }
    if (m_inputEnded) {
      // The file's last frames are still inside the filter: calls of silence like the running
      // ones push them out (the library's own flush would grow its queues here) until the
      // frames converted reach the file's length at the card's rate.
      if (m_outFrames >= m_endFrames || ++m_zeroCalls > kMaxZeroCalls) {
        m_have = 0;  // an incomplete last block is not played
        return ENDED;
      }
      got = m_chunk;
      std::memset(m_in, 0, sizeof(double) * static_cast<size_t>(got));
    }
    size_t done = 0;
    if (soxr_process(m_soxr, m_in, static_cast<size_t>(got), nullptr, m_out + m_have,
                     static_cast<size_t>(m_outCap - m_have), &done) != nullptr) {
      m_have = 0;
      m_inputEnded = true;
      m_endFrames = 0;
      return ENDED;
    }
    int64_t produced = static_cast<int64_t>(done);
    if (m_skip > 0 && produced > 0) {
      const int64_t drop = std::min<int64_t>(m_skip, produced);
      std::memmove(m_out + m_have, m_out + m_have + drop, sizeof(double) * static_cast<size_t>(produced - drop));
      m_skip -= drop;
      produced -= drop;
    }
    if (m_inputEnded) produced = std::clamp<int64_t>(m_endFrames - m_outFrames, 0, produced);
    m_outFrames += produced;
    m_have += static_cast<int>(produced);
  }
  std::memcpy(out, m_out, sizeof(double) * static_cast<size_t>(n));
  m_have -= n;
  std::memmove(m_out, m_out + n, sizeof(double) * static_cast<size_t>(m_have));
  return FULL;
}
