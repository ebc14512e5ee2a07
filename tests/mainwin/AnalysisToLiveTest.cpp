// Going back from an off-line analysis to the live input: the ring restarts for the sound card
// and the live line producer starts again at its newest samples. What the file left in the
// ring must never show up in a live line, where it would stand at the live rate (a tone of the
// file at another frequency).
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "LinesFixture.h"
#include "WaveTestUtil.h"
#include "common/TestUtil.h"
#include "engine/CSound.h"
#include "engine/PreciseClock.h"
#include "engine/SampleRates.h"
#include "engine/SoundThd.h"
#include "mainwin/WaveAnalysis.h"
#include "platform/Threads.h"

using namespace vt_lines_test;

namespace {

// Level of the strongest bin in hundredths of a dB.
int PeakLevel(const SpectrumBuffer& s) {
  int best = -32768;
  for (int i = 0; i < s.nr_of_bins; ++i) best = std::max<int>(best, s.bins[i]);
  return best;
}

class AnalysisToLive : public LinesFixture {
protected:
  void TearDown() override {
    wave_test::CloseRecordAndAnalysisFiles();
    LinesFixture::TearDown();
  }
};

TEST_F(AnalysisToLive, NoLiveLineShowsWhatTheFileLeftInTheRing) {
  vt_test::TempDir dir;
  const std::string path = dir.file("tone.wav");
  ASSERT_TRUE(wave_test::WriteWave(path, 8000, 1,
                                   wave_test::Tones(8000, 12.0, {1000.0}, 10000.0)));
  // Live at 8,000 Hz with an FFT of 8,192 samples: the producer reads the ring by position.
  // Its last live line leaves it about 66,000 values into the ring, which after the ring's
  // restart lies just behind the new newest samples (the positions wrap at 69,632).
  g_ProcessingSampleRate = 8000.0;
  Start(8000.0, false, 8192, 100);
  lines->History.Allocate(200);
  Write(65000 + 8192, 0.0, 0.0);
  Produce();
  ASSERT_GT(lines->RingReadIndex, 69632 - 8192);

  // The file fills the whole ring with its tone.
  wave_test::ScriptedHost fileHost;
  CWaveAnalysis analysis(&fileHost, lines.get());
  ASSERT_TRUE(analysis.OpenWaveFileForAnalysis(path));
  analysis.OffLine = true;
  int steps = 0;
  while (analysis.AnalyzeWaveFileStep(CWaveAnalysis::kStepLines) && ++steps < 1000) {
  }
  ASSERT_GT(lines->LinesMade, 0u);
  ASSERT_GT(PeakLevel(g_LatestSpectrum), -3000);  // the tone, well above -30 dB
  analysis.StopWaveFileAnalysis();

  // Live silence again: every live line is silent, from the first one on.
  const uint64_t before = lines->LinesMade;
  for (int block = 0; block < 12; ++block) {
    Write(2048, 0.0, 0.0);
    Produce();
    if (lines->LinesMade == before) continue;
    EXPECT_LT(PeakLevel(g_LatestSpectrum), -15000) << "block " << block;  // below -150 dB
  }
  EXPECT_GT(lines->LinesMade, before);
}

// After an off-line analysis the live lines come at their interval from the first one on, in
// every reading mode and whatever time the file's lines carry (a file just written stands
// ahead of the clock by its length). The ring starts again empty: until it holds the whole
// FFT the time-positioned reader makes its lines at a reduced resolution, and these come at
// the interval too instead of the waterfall standing still until the ring is full.
TEST_F(AnalysisToLive, LiveLinesFollowAtTheirIntervalWhateverTheFile) {
  struct Case {
    int scrollMs;
    int fftLength;
    bool complex;
    double fileStamp;  // the file's modification time minus the clock, s
  };
  const Case cases[] = {
      {50, 1024, false, 0.0},       // read in order
      {150, 1024, false, -3600.0},  // in order, one line per call; a file an hour old
      {50, 8192, false, 0.0},       // time-positioned, lines below 100 ms
      {50, 8192, true, 3600.0},     // the same with I/Q pairs; a file stamped an hour ahead
      {50, 65536, false, -3600.0},  // time-positioned at the newest samples
      {300, 16384, false, 0.0},     // time-positioned, one line per call
  };
  constexpr double kRate = 8000.0;
  constexpr int kBlock = 256;  // input samples per write, 32 ms
  for (const Case& c : cases) {
    SCOPED_TRACE("lines every " + std::to_string(c.scrollMs) + " ms, FFT " +
                 std::to_string(c.fftLength) + (c.complex ? " complex" : " real") +
                 ", file stamped " + std::to_string(int(c.fileStamp)) + " s from the clock");
    vt_test::TempDir dir;
    const std::string path = dir.file("tone.wav");
    ASSERT_TRUE(
        wave_test::WriteWave(path, kRate, 1, wave_test::Tones(kRate, 3.0, {1000.0}, 10000.0)));
    // Writing the file read the system clock, which moved the counter's offset: the writer's
    // and the producer's times come from the fake clock again.
    g_PerfCounterTimeOffset = 0.0;
    now = kBaseTime;
    const time_t stamp = static_cast<time_t>(now + c.fileStamp);
    const struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);

    g_ProcessingSampleRate = kRate;
    Start(kRate, c.complex, c.fftLength, c.scrollMs);
    lines->History.Allocate(200);
    for (int i = 0; i < 20; ++i) {
      Write(kBlock, 0.0, 0.0);
      Produce();
    }
    wave_test::ScriptedHost fileHost;
    CWaveAnalysis analysis(&fileHost, lines.get());
    ASSERT_TRUE(analysis.OpenWaveFileForAnalysis(path));
    analysis.OffLine = true;
    const uint64_t beforeFile = lines->LinesMade;
    for (int step = 0; step < 1000 && analysis.AnalyzeWaveFileStep(CWaveAnalysis::kStepLines);
         ++step)
      now += 0.1;  // one timer tick per step
    ASSERT_GT(lines->LinesMade, beforeFile);
    analysis.StopWaveFileAnalysis();

    // Live input for the time the ring needs to fill the FFT, and two seconds more; the
    // longest wait for a line, from the end of the analysis to the end of the input.
    const double interval = c.scrollMs * 0.001;
    const double fill = c.fftLength / kRate;
    const double start = now;
    double last = now, longest = 0.0;
    uint64_t made = lines->LinesMade;
    while (now < start + fill + 2.0) {
      Write(kBlock, 0.0, 0.0);
      Produce();
      if (lines->LinesMade != made) {
        made = lines->LinesMade;
        longest = std::max(longest, now - last);
        last = now;
      }
    }
    longest = std::max(longest, now - last);
    EXPECT_LE(longest, 4 * interval + 0.2);
  }
}

// The audio thread started during an off-line analysis (Analysis > Start Sound Thread, no
// sound device): a 44,100 Hz file with a 500 Hz tone, the card at 11,025 Hz and the FFT rate
// divisor 8 (lines of 0 to 689 Hz), lines every 50 ms. Every line of the file, before and after
// the start, shows the tone at 500 Hz at the full resolution; ring 0 keeps the file's samples,
// rate and decimation to the end of the file, and only then goes to the thread at its rate.
TEST(AnalysisThreadStart, ThreadStartedDuringAnOffLineAnalysisLeavesTheFileItsRing) {
  vt_test::TempDir dir;
  const std::string path = dir.file("tone.wav");
  ASSERT_TRUE(wave_test::WriteWave(path, 44100, 1,
                                   wave_test::Tones(44100, 12.0, {500.0}, 10000.0)));
  wave_test::BaseSettings();
  SndConfig.RateDivisor = 8;
  SndConfig.WaterScrollTime = 50;
  wave_test::PrepareSoundThreadWithoutDevices();
  BigSampleBuffer* ring = &g_BigBuffers[0];
  CSpectrumLineProducer lines(nullptr, ring);
  lines.History.Allocate(400);
  wave_test::ScriptedHost host;
  host.openAnswer = path;
  CWaveAnalysis analysis(&host, &lines);
  analysis.ChooseFileForAnalysis(false);
  ASSERT_TRUE(analysis.IsAnalyzingWaveFile());
  const int decimation = analysis.Decimation;
  ASSERT_EQ(decimation, 32);

  // Whether a step's newest line shows the tone at 500 Hz (within two bins), well above -30 dB.
  const auto showsTone = [] {
    const SpectrumBuffer& s = g_LatestSpectrum;
    int peak = 0;
    for (int i = 1; i < s.nr_of_bins; ++i)
      if (s.bins[i] > s.bins[peak]) peak = i;
    return std::fabs(peak * s.bin_width_hz - 500.0) <= 2 * s.bin_width_hz && s.bins[peak] > -3000;
  };
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(analysis.AnalyzeWaveFileStep(CWaveAnalysis::kStepLines));
  ASSERT_TRUE(showsTone());
  ASSERT_EQ(lines.FftLength, 1024);  // the full resolution
  const double fullBinWidth = g_LatestSpectrum.bin_width_hz;
  const uint64_t held = ring->TotalCount.load();

  g_pSoundThread = new TSoundThread(true);
  g_pSoundThread->Resume();
  // The thread's set-up and a few of its passes.
  const uint32_t passes = g_SndThdLoopCount;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (g_SndThdLoopCount - passes < 3 && std::chrono::steady_clock::now() < end) {
    g_pSoundThread->Wake();
    CheckSynchronize(5);
  }
  ASSERT_GE(g_SndThdLoopCount - passes, 3u);
  // The file's samples stay in the ring: the FFT goes on at its length (a ring started anew
  // would show the next seconds of the file at a reduced resolution).
  EXPECT_EQ(ring->TotalCount.load(), held);

  // Steps after the start that made lines, and those of them whose line or ring was not the
  // file's.
  int steps = 0;
  std::vector<int> wrong;
  while (analysis.IsAnalyzingWaveFile()) {
    const uint64_t made = lines.LinesMade;
    if (!analysis.AnalyzeWaveFileStep(CWaveAnalysis::kStepLines)) break;
    CheckSynchronize(0);
    if (lines.LinesMade == made) continue;
    ++steps;
    if (!showsTone() || g_LatestSpectrum.bin_width_hz != fullBinWidth ||
        ring->InputRate != 44100.0 || ring->DecimationRatio != decimation)
      wrong.push_back(steps);
  }
  EXPECT_GT(steps, 10);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << steps << " steps, the first " << wrong[0];
  EXPECT_EQ(analysis.ReadPosition, 12 * 44100);
  EXPECT_TRUE(host.messages.empty()) << host.messages.front();

  // At its end the ring goes to the thread, at the thread's rate.
  analysis.StopWaveFileAnalysis();
  EXPECT_EQ(ring->FeedSource.load(), 1);
  EXPECT_EQ(ring->InputRate, 11025.0);
  EXPECT_EQ(ring->DecimationRatio, 8);
  EXPECT_TRUE(TerminateSoundThread());
  CleanupSoundThread();
  wave_test::CloseRecordAndAnalysisFiles();
}

}  // namespace
