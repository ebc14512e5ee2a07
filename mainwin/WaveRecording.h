#pragma once
// Recording of the audio input (mode 1), the audio output (2) or ring 0's decimated I/Q pairs
// (3) into a wave file. The audio thread fills the ring of blocks of g_WaveLogDecimator[0]
// (decimator 0 logs all three modes); the GUI writes the full blocks, in their order, to
// g_pRecordWaveFile (made on first use, then reused) from the idle handler and the timer. The
// ring holds kWaveLogHoldSeconds of the recording at every rate; when the GUI falls further
// behind, the samples that found no room are counted, and the debug window's error history and
// the progress button say how many and where in the recording.
//
// A recording cut off at any moment leaves a readable file: after every block written the
// RIFF and data sizes in the header are brought up to date, so a crash loses at most the
// samples not yet written. A failed write (a full disk) ends the recording with a message;
// the file keeps a valid header for what was written. A recording stops on its own when the
// next block would take the file beyond SndConfig.MaxFileSize kilobytes: the part of the
// block that fits is written, the file is closed with its header, and the debug messages and
// the progress button say why.
// GUI thread only.
#include <cstdint>
#include <string>

#include "mainwin/WaveFileHost.h"

class C_WaveIO;

extern C_WaveIO* g_pRecordWaveFile;

enum { WAVE_LOG_OFF = 0, WAVE_LOG_INPUT = 1, WAVE_LOG_OUTPUT = 2, WAVE_LOG_IQ = 3 };

class CWaveRecorder {
public:
  explicit CWaveRecorder(IWaveFileHost* host);
  CWaveRecorder(const CWaveRecorder&) = delete;
  CWaveRecorder& operator=(const CWaveRecorder&) = delete;

  // The menu commands LogToWavFileClick (1), LogOutputToWAVClick (2) and
  // Menu_LogDecimatedIQClick (3): stops a running recording, or asks for a file and starts.
  void ChooseWaveRecordFile(int mode);
  // Starts recording in mode 1..3 to fileName (a running recording is stopped first). False
  // when the file could not be created (the message says why) or the mode is unknown. With
  // reason given the why goes there instead of a message to the user.
  bool StartWaveRecording(int mode, const std::string& fileName, std::string* reason = nullptr);
  // Writes the full blocks still waiting, closes the file with its header fixed up. Returns 1.
  int StopWaveRecording();
  // Writes the full blocks, the oldest first, and reports samples lost since the last call.
  // Idle handler and timer.
  void FlushWaveRecordBuffers();
  // Writes every full block, the oldest first. For a producer on the GUI thread that fills the
  // blocks faster than the timer empties them (the off-line analysis): called before it hands
  // over more samples.
  void WriteFullBuffers();
  // Values (16-bit samples) one block takes before it is full (set when the recording starts).
  int BufferCapacity() const;
  // The rate the recording in `mode` will have (prepares decimator 0 for it).
  double PrepareDecimator(int mode);

  // A recording holds samples at one rate, the one its header states. Called wherever the
  // processing rate or ring 0's pair rate is set anew (the configuration applied, a device
  // reopened, an off-line analysis began or ended): a running recording whose samples now
  // come at another rate (the processing rate over the decimator's ratio for the input and
  // the output, ring 0's pair rate for I/Q) ends here with the samples it holds, and a
  // message says why. True when it ended; at the same rate it goes on.
  bool EndRecordingAtNewRate();
  // The sample rate or the divisor was applied anew and the sound device is reopened, while a
  // recording goes on at the rate its header states: the debug window's error history says
  // where in the recording the reopening leaves a gap (the device delivers nothing meanwhile).
  void NoteDeviceReopened();
  // The audio thread ended by itself (why: its short reason, "passes out of time"): a recording
  // it fed (the input or the output, or ring 0's pairs unless pairsFromFile, an off-line
  // analysis writing them) gets no more samples, so it ends here with what it holds and a
  // message; the status then says why the thread stopped. True when it ended one.
  bool EndRecordingForEndedThread(const std::string& why, bool pairsFromFile);
  // Returns once the audio thread has finished the block it may be handing to ring 0 and the
  // decimator (at once without a running thread).
  void WaitForDecimatorIdle();

  bool IsRecording() const;
  // Bytes of the file so far (its write offset); 0 without a file.
  int64_t FileOffset() const;
  // The largest file a recording may leave, in bytes (SndConfig.MaxFileSize kilobytes of 1,024
  // bytes); 0 when the setting is 0 or below (no limit but the file format's own).
  static int64_t FileSizeLimit();

  // ---- State ----
  std::string RecordFileName = "logfile1.wav";
  bool LoggingActive = false;
  bool StatusDirty = false;  // a buffer was written: the status wants a refresh
  int BufferNumber = 0;      // running number of the blocks written
  int NextBlock = 0;         // the block of the ring to be written next
  // Samples (frames: I/Q pairs count once) the running or last recording lost because the
  // ring was full, and where in the recording (seconds) the latest loss began.
  int64_t LostSamples = 0;
  double LostAtSeconds = 0.0;
  // Why the last recording ended by itself ("Logging stopped: 1400 kB limit"); shown on the
  // idle progress button until the button is clicked or the next recording starts.
  std::string EndNote;

private:
  bool WriteBlock();
  void WriteFullBlocks();
  // Tells (debug window, level 20) how many samples were dropped since the last report and
  // where in the recording.
  void ReportLostSamples();
  int64_t m_ReportedDrops = 0;  // decimator values dropped that were reported
  // The rate the samples of the running recording come at now.
  double CurrentRecordRate() const;
  // Ends the recording after a write failure or at the size limit: the file is closed with
  // its header, the menu caption and the status follow.
  void EndRecording();

  double m_RecordRate = 0.0;  // samples (pairs) per second the open recording's header states
  IWaveFileHost m_NoHost;
  IWaveFileHost* m_Host;
};

// Writes the RIFF and data sizes of a RIFF file being written into its header, without moving
// the write position. True when done (or nothing to do: a raw file).
bool SyncWaveFileHeader(C_WaveIO* w);

// ProgressButton: what it shows for an analysis (owner 2, "Reading N kB", followed by " - " and
// the short form of the play note while the file is not heard at its own rate: "Reading 24 kB -
// decimation off (48000 Hz to 11025 Hz)") or a recording (owner 3, "Logging N kB", with ", M
// lost at T s" once samples were lost), else owner 0 with the recorder's EndNote (empty when
// there is none). Returns the owner. *note (may be null) gets the whole play note (empty
// without one), for the button's tooltip.
int WaveFileStatusText(const class CWaveAnalysis* analysis, const CWaveRecorder* recorder,
                       std::string* text, std::string* note = nullptr);
