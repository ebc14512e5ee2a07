// A played file reaches the card's rate: its tone keeps its frequency and the file its length
// (times the replay speed), as the Wave Files settings say.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports its sanitizers through __has_feature; under ASan or TSan this macro turns on the
// allocation-counting test further down.
#define VT_MALLOC_HOOKS 1
#endif
#endif
#if !defined(VT_MALLOC_HOOKS) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
// GCC marks its sanitizers with __SANITIZE_ADDRESS__ or __SANITIZE_THREAD__ instead, so the same
// macro is set from those.
#define VT_MALLOC_HOOKS 1
#endif
#if defined(VT_MALLOC_HOOKS)
// The sanitizers' allocation hooks (their runtime has them; not every compiler ships the header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
#endif

#include "common/TestUtil.h"
#include "engine/BigSampleBuffer.h"
#include "engine/C_WaveIO.h"
#include "engine/CSound.h"
#include "engine/PreciseClock.h"
#include "engine/SettingsIni.h"
#include "engine/SndConfig.h"
#include "engine/SoundThd.h"
#include "engine/SoundThdMsgQueue.h"
#include "engine/WavePlayConverter.h"
#include "platform/PerfCounter.h"
#include "platform/Threads.h"

namespace {

constexpr double kTone = 1000.0;  // Hz in the file
// Fft needs a power of two. One bin is rate / 8192 wide, e.g. 48000 / 8192 ≈ 5.86 Hz, and the
// tests use that width as their frequency tolerance.
constexpr int kFftLen = 8192;

// Writes a mono 16-bit file of `seconds` holding a tone of kTone Hz.
void WriteToneFile(const std::string& path, double rate, double seconds, double tone = kTone)
{
  // Rounded rather than truncated, so 22050 Hz × 3 s gives exactly 66150 frames.
  const int frames = static_cast<int>(std::lround(rate * seconds));
  std::vector<int16_t> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    s[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(10000.0 * std::sin(2 * M_PI * tone * i / rate)));
  C_WaveIO w;
  // An ASSERT here returns only from this helper, so callers that must stop on failure wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(w.OutOpen(path.c_str(), C_WaveIO::FORMAT_RIFF, 16, 1, rate), 1);
  // The call is given frames * 2, two bytes per mono 16-bit frame, and must report every frame as
  // written.
  ASSERT_EQ(w.WriteSamples(s.data(), frames * 2), frames);
  w.CloseFile();
}

// In-place iterative radix-2 FFT. The length must be a power of two, because both the bit reversal
// and the halving butterflies assume it.
void Fft(std::vector<std::complex<double>>& a)
{
  const size_t n = a.size();
  // Bit-reversal permutation: j is i's bit-reversed index, advanced by adding one from the top bit
  // down. Swapping only when i < j moves each pair once.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Butterfly stages of length 2, 4, … n. w is the len-th root of unity with a negative exponent,
  // so this is the forward transform.
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wn = 1.0;
      for (size_t k = 0; k < len / 2; ++k, wn *= w) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wn;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Frequency (Hz) of the strongest bin of a Hann-windowed FFT of kFftLen samples from `from`.
double PeakFrequency(const std::vector<double>& x, size_t from, double rate)
{
  std::vector<std::complex<double>> a(kFftLen);
  for (int i = 0; i < kFftLen; ++i)
    a[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / kFftLen));
  Fft(a);
  // Starting at bin 1 skips DC. Only the lower half is searched, because a real signal's spectrum
  // mirrors above it.
  int best = 1;
  for (int i = 1; i < kFftLen / 2; ++i)
    if (std::abs(a[i]) > std::abs(a[best])) best = i;
  // For example, 1000 Hz at 48000 Hz falls near bin 170.67, so bin 171 wins and gives 171 × 48000
  // / 8192 ≈ 1001.95 Hz, within one bin of the tone.
  return best * rate / kFftLen;
}

class WavePlayTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Resets the shared globals, the message queue and the settings, so each test starts from the
    // defaults whatever the last one changed.
    SetMainThread();
    ResetSoundThdMessageQueue();
    SetDefaultSettings();
    InitPreciseClock();
    InitSoundThdGlobals();
  }
  // g_pAnalysisWaveFile points at a C_WaveIO that lives in a test or in Play, so it is cleared
  // before that object goes away.
  void TearDown() override { g_pAnalysisWaveFile.store(nullptr); }

  // Starts a sound thread at a 48 kHz card rate with neither input nor output, reading the
  // 8 kHz tone file of `seconds` from `file` (opened in `dir`).
  static void StartThreadOnToneFile(vt_test::TempDir& dir, C_WaveIO& file, double seconds)
  {
    // With neither card input nor output started, the wave file is the thread's only source,
    // played into a 48 kHz card rate.
    SndConfig.SampleRate = 48000;
    SndConfig.SampleRateDivisor = 1;
    SndConfig.StartSoundInput = 0;
    SndConfig.StartSoundOutput = 0;
    SndConfig.ConnectSpectrumToInput = 1;
    SndConfig.RateDivisor = 1;
    SndConfig.FftInputAntiAlias = 0;
    SndConfig.ComplexFFT = 0;
    SndConfig.DigitalFilterBypass = 3;
    // Called again because SetUp's call ran before these SndConfig values were set.
    InitSoundThdGlobals();
    g_pSound.store(new CSound);
    const std::string path = dir.file("tone8k.wav");
    WriteToneFile(path, 8000.0, seconds);
    // Callers use ASSERT_NO_FATAL_FAILURE so that a failed open stops the test before the thread
    // starts.
    ASSERT_EQ(file.InOpen(path.c_str()), 1);
    g_pAnalysisWaveFile.store(&file);
    g_pSoundThread = new TSoundThread(true);
    // Set before Resume, so the thread reads the file from its first pass.
    g_pSoundThread->WaveInputActive = true;
    g_pSoundThread->Resume();
  }
  static void StopThread()
  {
    {
      // Cleared under WaveInputLock, the lock held around each block read, so the flag never
      // changes in the middle of a block.
      std::lock_guard<CCriticalSection> lock(g_pSoundThread->WaveInputLock);
      g_pSoundThread->WaveInputActive = false;
    }
    EXPECT_TRUE(TerminateSoundThread());
    CleanupSoundThread();
    g_pAnalysisWaveFile.store(nullptr);
  }

  // Plays the file at `path` through a thread object's block reader at the card's rate and
  // returns the blocks that came, one after the other.
  static std::vector<double> Play(const std::string& path, double cardRate, std::string* note = nullptr)
  {
    C_WaveIO file;
    EXPECT_EQ(file.InOpen(path.c_str()), 1);
    g_pAnalysisWaveFile.store(&file);
    // This thread object is never resumed: the loop below drives ReadWaveBlock itself, block by
    // block, on this thread.
    auto t = std::make_unique<TSoundThread>(true);
    // Plans the conversion from the file's rate to cardRate under the current SndConfig. The note
    // stays empty when the plan can be carried out.
    t->SetUpWavePlay(cardRate);
    if (note) *note = t->WavePlayNote();
    std::vector<double> out;
    // The bound of 10000 passes ends a reader that never reports the end. Each successful read
    // leaves one block of kSndThdBlockSize samples in WorkIn[0].
    for (int pass = 0; pass < 10000 && !t->WaveInputEnded.load(); ++pass) {
      std::lock_guard<CCriticalSection> lock(t->WaveInputLock);
      // Only whole blocks are collected, so the result is always a multiple of kSndThdBlockSize.
      if (t->ReadWaveBlock(&file)) out.insert(out.end(), t->WorkIn[0], t->WorkIn[0] + kSndThdBlockSize);
    }
    EXPECT_TRUE(t->WaveInputEnded.load());
    g_pAnalysisWaveFile.store(nullptr);
    return out;
  }
};

struct PlayCase {
  double fileRate, cardRate;
  int speed;  // percent; 100 with ModifySpeed off
};

// Five file rates × two card rates × three speeds give 30 runs, each with both boxes ticked, so no
// note is expected.
TEST_F(WavePlayTest, ToneKeepsItsFrequencyAndTheFileItsLengthAtEveryRateAndSpeed)
{
  vt_test::TempDir dir;
  const double seconds = 3.0;
  for (double fileRate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0}) {
    const std::string path = dir.file("tone" + std::to_string(int(fileRate)) + ".wav");
    WriteToneFile(path, fileRate, seconds);
    for (double cardRate : {11025.0, 48000.0}) {
      for (int speed : {100, 50, 200}) {
        SCOPED_TRACE("file " + std::to_string(int(fileRate)) + " Hz, card " +
                     std::to_string(int(cardRate)) + " Hz, speed " + std::to_string(speed) + " %");
        SndConfig.PlayUpsampled = 1;
        SndConfig.PlayDownsampled = 1;
        SndConfig.WaveAnalysisAntiAlias = 1;
        SndConfig.ModifySpeed = speed != 100 ? 1 : 0;
        SndConfig.SpeedPercent = speed;
        std::string note;
        const std::vector<double> played = Play(path, cardRate, &note);
        EXPECT_EQ(note, "");
        // For example, 3 s at 200 % on an 11025 Hz card gives 3 / 2 × 11025 = 16537.5 frames,
        // within one block.
        const double expectedFrames = seconds / (speed / 100.0) * cardRate;
        EXPECT_NEAR(double(played.size()), expectedFrames, kSndThdBlockSize);
        // (size − kFftLen) / 2 centres the analysis window, away from the converter's start and
        // end.
        ASSERT_GE(played.size(), size_t(kFftLen) + 2048);
        const double f = PeakFrequency(played, (played.size() - kFftLen) / 2, cardRate);
        // The speed scales the tone: 200 % is heard at 2000 Hz and 50 % at 500 Hz, within one bin.
        EXPECT_NEAR(f, kTone * speed / 100.0, cardRate / kFftLen);
      }
    }
  }
}

TEST_F(WavePlayTest, WithTheNeededBoxUntickedTheFramesGoAsTheyAreAndTheNoteSaysWhy)
{
  struct Case {
    double fileRate, cardRate;
    int up, down;
    const char* note;
  };
  // Each case unticks exactly the box its conversion needs: 8000 → 11025 needs interpolation and
  // 96000 → 48000 needs decimation.
  const Case cases[] = {
      {8000.0, 11025.0, 0, 1, "8000 Hz file played at 11025 Hz: interpolation off"},
      {96000.0, 48000.0, 1, 0, "96000 Hz file played at 48000 Hz: decimation off"},
  };
  vt_test::TempDir dir;
  const double seconds = 1.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const std::string path = dir.file("tone.wav");
    WriteToneFile(path, c.fileRate, seconds);
    SndConfig.PlayUpsampled = c.up;
    SndConfig.PlayDownsampled = c.down;
    // Emptied so that the first message read below is this case's note.
    ResetSoundThdMessageQueue();
    std::string note;
    const std::vector<double> played = Play(path, c.cardRate, &note);
    EXPECT_EQ(note, c.note);
    char msg[SOUND_THD_MSG_LEN];
    ASSERT_TRUE(GetSoundThdMessage(msg, sizeof msg));
    EXPECT_STREQ(msg, c.note);
    // Frame for frame: the whole blocks of the file, the tone shifted by card rate / file rate.
    const int fileFrames = static_cast<int>(c.fileRate * seconds);
    // Unconverted, the file's frames pass as whole blocks only, e.g. 96000 × 1.5 = 144000 frames
    // cut down to a multiple of the block size.
    EXPECT_EQ(played.size(), size_t(fileFrames / kSndThdBlockSize * kSndThdBlockSize));
    const double f = PeakFrequency(played, 0, c.cardRate);
    // The same frames at the card's rate shift the tone: 8000 → 11025 gives 1000 × 11025 / 8000 ≈
    // 1378 Hz, and 96000 → 48000 gives 500 Hz.
    EXPECT_NEAR(f, kTone * c.cardRate / c.fileRate, c.cardRate / kFftLen);
  }
}

TEST_F(WavePlayTest, PlannedConversionFollowsTheBoxesAndTheSpeed)
{
  WavePlaySettings s;
  WavePlayPlan p = PlanWavePlay(8000.0, 11025.0, s);
  EXPECT_TRUE(p.Convert);
  // The ratio is output frames per input frame, i.e. card rate over file rate.
  EXPECT_DOUBLE_EQ(p.Ratio, 11025.0 / 8000.0);
  s.ModifySpeed = true;
  s.SpeedPercent = 200;
  p = PlanWavePlay(11025.0, 11025.0, s);  // twice as fast: decimated by 2
  EXPECT_TRUE(p.Convert);
  EXPECT_DOUBLE_EQ(p.Ratio, 0.5);
  s.Downsample = false;
  p = PlanWavePlay(11025.0, 11025.0, s);
  EXPECT_FALSE(p.Convert);
  EXPECT_EQ(p.Note, "11025 Hz file at 200 % played at 11025 Hz: decimation off");
  s.SpeedPercent = 100;
  p = PlanWavePlay(11025.0, 11025.0, s);  // the same rate: nothing to convert, nothing to say
  EXPECT_FALSE(p.Convert);
  EXPECT_EQ(p.Note, "");
  s = WavePlaySettings{};
  // Default settings, so the refusal at 8 Hz comes from the rates themselves, not from an unticked
  // box.
  p = PlanWavePlay(8.0, 48000.0, s);
  EXPECT_FALSE(p.Convert);
  EXPECT_EQ(p.Note, "8 Hz file played at 48000 Hz: rates too far apart to convert");
}

// The short form of a note for the status button says what is heard first, the rates after.
TEST_F(WavePlayTest, ShortNoteSaysWhatIsHeardFirst)
{
  WavePlaySettings s;
  s.Downsample = false;
  const WavePlayPlan off = PlanWavePlay(48000.0, 11025.0, s);
  s.ModifySpeed = true;
  s.SpeedPercent = 50;
  s.Upsample = false;
  const WavePlayPlan slow = PlanWavePlay(11025.0, 11025.0, s);
  const struct {
    std::string note, shortNote;
  } cases[] = {
      {off.Note, "decimation off (48000 Hz to 11025 Hz)"},
      {slow.Note, "interpolation off (11025 Hz at 50 % to 11025 Hz)"},
      {PlanWavePlay(8.0, 48000.0, {}).Note, "rates too far apart to convert (8 Hz to 48000 Hz)"},
      // The audio thread's note when the conversion could not be set up (an error with ": ").
      {"48000 Hz file played unconverted: soxr: out of memory",
       "soxr: out of memory (48000 Hz played unconverted)"},
      {"", ""},
  };
  // The streamed note names the failing case when the comparison fails.
  for (const auto& c : cases) EXPECT_EQ(WavePlayShortNote(c.note), c.shortNote) << c.note;
}

#if defined(VT_MALLOC_HOOKS)
// thread_local, so allocations made by other threads never count. The flag is raised only around
// each Fill call.
thread_local int t_countAllocations = 0;
thread_local int t_allocations = 0;
void CountMalloc(const volatile void*, size_t)
{
  if (t_countAllocations) ++t_allocations;
}
// Frees are not counted; only allocations matter to the test.
void IgnoreFree(const volatile void*) {}
#endif

struct MemorySource {
  const std::vector<double>* samples;
  size_t pos = 0;
  // Read callback for CWavePlayConverter::Fill: copies up to max samples from ctx's vector and
  // returns 0 once it is used up.
  static int Read(void* ctx, double* out, int max)
  {
    auto* m = static_cast<MemorySource*>(ctx);
    // n never exceeds what is left, so pos never passes the vector's size.
    const size_t n = std::min<size_t>(size_t(max), m->samples->size() - m->pos);
    std::copy_n(m->samples->data() + m->pos, n, out);
    m->pos += n;
    return static_cast<int>(n);
  }
};

TEST_F(WavePlayTest, BlocksAreConvertedWithoutAllocatingAndWithoutTheFilterAsTone)
{
#if !defined(VT_MALLOC_HOOKS)
  GTEST_SKIP() << "counts allocations through the sanitizer's hooks";
#else
  // static, so the hooks are installed once per process even when the test is repeated. The call
  // returns nonzero on success.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountMalloc, IgnoreFree) != 0;
  ASSERT_TRUE(installed);
  struct Case {
    double fileRate, cardRate;
    bool antiAlias;
  };
  // The cases run from 24:1 down (192000 → 8000) to 48:1 up (4000 → 192000), and twice with the
  // anti-alias filter off.
  const Case cases[] = {{8000, 11025, true},  {48000, 11025, true}, {96000, 48000, true},
                        {22050, 48000, true}, {8000, 11025, false}, {192000, 8000, true},
                        {4000, 192000, true}, {44100, 11025, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.fileRate)) + " -> " + std::to_string(int(c.cardRate)) +
                 (c.antiAlias ? "" : " without the filter"));
    std::vector<double> file(static_cast<size_t>(c.fileRate * 20.0));
    // A 400 Hz tone stays below every card's Nyquist, the lowest being 4000 Hz at 8000 Hz.
    for (size_t i = 0; i < file.size(); ++i) file[i] = 10000.0 * std::sin(2 * M_PI * 400.0 * i / c.fileRate);
    WavePlaySettings s;
    s.AntiAlias = c.antiAlias;
    CWavePlayConverter conv;
    ASSERT_TRUE(conv.SetUp(PlanWavePlay(c.fileRate, c.cardRate, s))) << conv.Error();
    MemorySource src{&file};
    std::vector<double> out;
    std::vector<double> block(kSndThdBlockSize);
    int allocations = 0;
    // Every Fill call is counted, the last one included. Any result other than FULL ends the
    // stream, and its partial block is dropped.
    for (;;) {
      t_allocations = 0;
      t_countAllocations = 1;
      const CWavePlayConverter::Result r = conv.Fill(block.data(), kSndThdBlockSize, MemorySource::Read, &src);
      t_countAllocations = 0;
      allocations += t_allocations;
      if (r != CWavePlayConverter::FULL) break;
      out.insert(out.end(), block.begin(), block.end());
    }
    EXPECT_EQ(allocations, 0);
    // For example, 20 s at 11025 Hz gives 220500 frames, within one block.
    EXPECT_NEAR(double(out.size()), 20.0 * c.cardRate, kSndThdBlockSize);
    ASSERT_GE(out.size(), size_t(kFftLen));
    EXPECT_NEAR(PeakFrequency(out, out.size() / 2 - kFftLen / 2, c.cardRate), 400.0, c.cardRate / kFftLen);
  }
#endif
}

// The running thread: a file of another rate is converted without being asked (the thread has
// the conversion set up through its synchronise call), heard and analysed at its own rate.
TEST_F(WavePlayTest, RunningThreadPlaysAFileOfAnotherRateAtItsOwnRate)
{
  vt_test::TempDir dir;
  C_WaveIO file;
  const double seconds = 1.0;
  ASSERT_NO_FATAL_FAILURE(StartThreadOnToneFile(dir, file, seconds));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!g_pSoundThread->WaveInputEnded.load() && std::chrono::steady_clock::now() < end)
    CheckSynchronize(5);
  ASSERT_TRUE(g_pSoundThread->WaveInputEnded.load());
  StopThread();

  uint64_t total = 0;
  ASSERT_TRUE(BigBufferGetIndices(&g_BigBuffers[0], &total, nullptr, nullptr));
  // The 1 s file at 8 kHz must arrive as 48000 frames, not 8000.
  EXPECT_NEAR(double(total), seconds * 48000.0, kSndThdBlockSize);
  ASSERT_GE(total, uint64_t(kFftLen));
  std::vector<double> ring(g_BigBuffers[0].Ring, g_BigBuffers[0].Ring + kFftLen);
  // Unconverted, the 8 kHz frames would show 1000 × 48000 / 8000 = 6000 Hz, so a peak at 1000 Hz
  // shows the conversion ran.
  EXPECT_NEAR(PeakFrequency(ring, 0, 48000.0), kTone, 48000.0 / kFftLen);
  file.CloseFile();
}

// A box changed while the file plays takes effect at the next block: the thread has the
// conversion set up anew, and the note for the status comes with it.
TEST_F(WavePlayTest, BoxChangedWhilePlayingTakesEffectAtOnce)
{
  vt_test::TempDir dir;
  C_WaveIO file;
  ASSERT_NO_FATAL_FAILURE(StartThreadOnToneFile(dir, file, 3.0));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto until = [&](auto pred) {
    while (!pred() && std::chrono::steady_clock::now() < end) CheckSynchronize(5);
    return pred();
  };
  // Waits for the first wave-input block, so playback has begun under the default boxes before one
  // of them changes.
  ASSERT_TRUE(until([] { return g_SndThdBlockStats[SNDTHD_FLAG_WAVE_INPUT].load() == 1; }));
  EXPECT_EQ(g_pSoundThread->WavePlayNote(), "");
  // 8000 → 48000 needs interpolation, so unticking this box must change the running plan and bring
  // a note.
  SndConfig.PlayUpsampled = 0;
  const std::string note = "8000 Hz file played at 48000 Hz: interpolation off";
  std::vector<std::string> seen;
  // All queued messages are drained and kept, since others may come before or after the note.
  EXPECT_TRUE(until([&] {
    char msg[SOUND_THD_MSG_LEN];
    while (GetSoundThdMessage(msg, sizeof msg)) seen.push_back(msg);
    return std::find(seen.begin(), seen.end(), note) != seen.end();
  }));
  EXPECT_EQ(g_pSoundThread->WavePlayNote(), note);
  StopThread();
  file.CloseFile();
}

}  // namespace
