#pragma once
// Brings a played file ("Analyze and play") to the card's rate.
//
// The file's frames stand for its own rate (times the replay speed when the speed is changed);
// the chain runs at the card's rate. WavePlayPlan decides from the Wave Files settings whether
// and how the frames are converted; CWavePlayConverter does the conversion block by block with
// libsoxr. Set-up (SetUp, Release) allocates and may take a while: GUI thread, with the audio
// thread not inside Fill (the caller holds the audio thread's wave-input lock). Fill never
// allocates: audio thread.
#include <cstdint>
#include <string>

struct soxr;

// The Wave Files settings that a played file's rate conversion follows.
struct WavePlaySettings {
  bool Upsample = true;     // interpolate a file whose rate is low
  bool Downsample = true;   // decimate a file whose rate is high
  bool AntiAlias = true;    // anti-alias (and anti-image) filter for the conversion
  bool ModifySpeed = false; // replay at SpeedPercent of the recording's speed
  int SpeedPercent = 100;
  bool operator==(const WavePlaySettings&) const = default;
};

// The settings as SndConfig holds them now.
WavePlaySettings WavePlaySettingsFromConfig();

// How a file of fileRate Hz is played on a card of cardRate Hz.
struct WavePlayPlan {
  double FileRate = 0.0;    // Hz, as the file says
  double CardRate = 0.0;    // Hz, the card's (calibrated) rate
  double SourceRate = 0.0;  // Hz the file's frames stand for: FileRate x the replay speed
  bool Convert = false;     // converted to CardRate; otherwise one file frame per card frame
  bool AntiAlias = true;    // with the filter (only when Convert)
  double Ratio = 1.0;       // card frames per file frame when converted
  // Empty when the file plays at its own rate (and speed); otherwise what the user hears
  // instead and why, for the status line ("8000 Hz file played at 11025 Hz: interpolation
  // off").
  std::string Note;
};

// Card rates per file rate that the conversion accepts (either way).
inline constexpr double kWavePlayMaxRatio = 256.0;

WavePlayPlan PlanWavePlay(double fileRate, double cardRate, const WavePlaySettings& s);

// A note of the plan (or of the audio thread: "<rate> Hz file played unconverted: <error>") in
// a short form for a narrow status line, what is heard first and the rates after it:
// "decimation off (48000 Hz to 11025 Hz)" for "48000 Hz file played at 11025 Hz: decimation
// off". Empty for an empty note.
std::string WavePlayShortNote(const std::string& note);

class CWavePlayConverter {
public:
  // Supplies up to maxFrames file frames (channel 0, on the 16-bit scale) into out: the number
  // given (> 0), 0 at the end of the input, -1 when nothing has arrived yet (a stream).
  using ReadFn = int (*)(void* ctx, double* out, int maxFrames);
  enum Result { FULL, WAITING, ENDED };

  CWavePlayConverter() = default;
  ~CWavePlayConverter();
  CWavePlayConverter(const CWavePlayConverter&) = delete;
  CWavePlayConverter& operator=(const CWavePlayConverter&) = delete;

  // Builds the resampler for plan (plan.Convert must be set) and readies it so that Fill
  // allocates nothing. False when the library refuses (Error() says why); nothing is active then.
  bool SetUp(const WavePlayPlan& plan);
  // Frees the resampler; Active() is false afterwards.
  void Release();
  bool Active() const { return m_soxr != nullptr; }
  const std::string& Error() const { return m_error; }

  // Fills out with n card frames (n at most the block size given to SetUp, 4,096) from the
  // frames `read` supplies: FULL when out holds n new frames; WAITING when the input has
  // nothing yet (what was converted is kept for the next call); ENDED at the end of the input,
  // after the frames still inside the filter have come out; an incomplete last block is
  // dropped.
  Result Fill(double* out, int n, ReadFn read, void* ctx);

private:
  soxr* m_soxr = nullptr;
  double m_ratio = 1.0;
  int m_chunk = 0;          // file frames per library call
  double* m_in = nullptr;   // m_chunk frames
  double* m_out = nullptr;  // m_outCap converted frames waiting to go out
  int m_outCap = 0;
  int m_have = 0;           // frames in m_out
  int64_t m_skip = 0;       // converted frames of the set-up's silence still to drop
  int64_t m_inFrames = 0;   // file frames given to the library
  int64_t m_outFrames = 0;  // converted frames taken (after m_skip)
  int64_t m_endFrames = 0;  // at the end: m_inFrames at the card's rate
  int m_zeroCalls = 0;      // calls of silence since the end
  bool m_inputEnded = false;
  std::string m_error;
};
