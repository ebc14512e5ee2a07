/*
 * Records audio input, audio output or decimated I/Q pairs to a wave file. The audio thread fills
 * blocks in the WaveLogDecimator ring and marks them full; CWaveRecorder, on the GUI thread,
 * writes the full blocks in ring order. After each write it updates the RIFF header's sizes, so
 * the file stays readable even if recording stops abruptly. Starting prepares the decimator before
 * the file opens, then publishes the mode through the decimator's Active flag and g_WaveLogState.
 * Stopping clears both first, waits for one audio-thread pass, then writes the remaining full
 * blocks and the partly filled one. A recording also ends by itself on a write error, at the size
 * limit, on a rate change the header cannot state, or when the sound thread ends.
 */
#include "mainwin/WaveRecording.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "engine/BigSampleBuffer.h"
#include "engine/C_WaveIO.h"
#include "engine/SampleRates.h"
#include "engine/SndConfig.h"
#include "engine/SoundThd.h"
#include "engine/WaveLogDecimator.h"
#include "engine/WavePlayConverter.h"
#include "interp/CmdWinMsg.h"
#include "mainwin/WaveAnalysis.h"
#include "platform/BoundedFile.h"

// The one recording file object. It is null until the first start, then made once and reused for
// every later recording.
C_WaveIO* g_pRecordWaveFile = nullptr;

namespace {

// Every recording uses decimator 0 of g_WaveLogDecimator.
WaveLogDecimator* Decimator() { return &g_WaveLogDecimator[0]; }

// Stores v little-endian, the byte order of RIFF header fields: 0x01020304 becomes the bytes 04 03
// 02 01.
void Put32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

// Writes all n bytes at offset `at` without moving the file position. It retries after EINTR and
// continues after short writes; it fails on any other error or on a write of zero bytes.
bool PWriteAll(int fd, const unsigned char* p, size_t n, off_t at) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w, n -= size_t(w), at += w;
  }
  return true;
}

}  // namespace

// Rewrites two RIFF size fields: the data chunk size, stored 4 bytes before DataStart, and the
// RIFF size at offset 4, which is the file length minus 8. For example, DataStart 44 and DataSize
// 1000 give 1000 at offset 40 and 1036 at offset 4. Raw files, and headers with DataStart below
// 12, need no update and return true.
bool SyncWaveFileHeader(C_WaveIO* w) {
  if (!w || !w->IsOpenForWrite() || w->FileHandle < 0) return false;
  if (w->GetFileFormat() != C_WaveIO::FORMAT_RIFF || w->DataStart < 12) return true;
  unsigned char b[4];
  Put32(b, static_cast<uint32_t>(w->DataSize));
  if (!PWriteAll(w->FileHandle, b, 4, w->DataStart - 4)) return false;
  Put32(b, static_cast<uint32_t>(w->DataStart + w->DataSize - 8));
  return PWriteAll(w->FileHandle, b, 4, 4);
}

// A null host is replaced by m_NoHost, whose defaults answer harmlessly, so m_Host is never null.
CWaveRecorder::CWaveRecorder(IWaveFileHost* host) : m_Host(host ? host : &m_NoHost) {}

// Recording means the file is open for writing and the mode seen by the audio thread is not
// WAVE_LOG_OFF. The acquire load pairs with the release stores in StartWaveRecording.
bool CWaveRecorder::IsRecording() const {
  return g_pRecordWaveFile && g_pRecordWaveFile->IsOpenForWrite() &&
         g_WaveLogState.load(std::memory_order_acquire) != WAVE_LOG_OFF;
}

int64_t CWaveRecorder::FileOffset() const {
  return g_pRecordWaveFile ? g_pRecordWaveFile->GetCurrentFileOffset() : 0;
}

// SndConfig.MaxFileSize is in kB, and 0 or below means no limit. For example, 2048 gives 2,097,152
// bytes.
int64_t CWaveRecorder::FileSizeLimit() {
  const int kB = SndConfig.MaxFileSize;
  return kB > 0 ? int64_t{kB} * 1024 : 0;
}

// I/Q pairs pass through without further decimation, while input and output are decimated. The
// return value is the sample rate of the recorded samples.
double CWaveRecorder::PrepareDecimator(int mode) {
  if (mode == WAVE_LOG_IQ) return InitWaveLogPassThrough(Decimator());
  return InitWaveLogDecimator(Decimator());
}

namespace {

// Ring 0 holds I/Q pairs only while the FFT is complex; with a real FFT an I/Q recording would
// stay empty.
constexpr const char* kIqNeedsComplex =
    "Decimated I/Q samples exist only with the complex FFT: set the FFT type to complex first.";

}  // namespace

// The menu command toggles recording: a running recording is stopped; otherwise it asks for a name
// and starts. An unknown mode returns silently. The decimator is prepared before the dialog so the
// title can show the rate.
void CWaveRecorder::ChooseWaveRecordFile(int mode) {
  if (IsRecording()) {
    StopWaveRecording();
    return;
  }
  if (mode == WAVE_LOG_IQ && !SndConfig.ComplexFFT) {
    m_Host->ShowMessage(kIqNeedsComplex);
    return;
  }
  const char* head = mode == WAVE_LOG_INPUT    ? "Log audio input as Wave-file ("
                     : mode == WAVE_LOG_OUTPUT ? "Log audio output as Wave-file ("
                     : mode == WAVE_LOG_IQ     ? "Log decimated I/Q samples as file ("
                                               : nullptr;
  if (!head) return;
  LoggingActive = false;
  const double rate = PrepareDecimator(mode);
  if (!g_pRecordWaveFile) g_pRecordWaveFile = new (std::nothrow) C_WaveIO;
  char title[128];
  // The rate as the file's header will state it.
  std::snprintf(title, sizeof title, "%s%u samples/sec)", head,
                static_cast<unsigned>(C_WaveIO::HeaderSampleRate(rate)));
  std::string name = RecordFileName;
  if (!m_Host->AskSaveFileName(title, name)) return;
  StartWaveRecording(mode, name);
}

bool CWaveRecorder::StartWaveRecording(int mode, const std::string& fileName,
                                       std::string* reason) {
  if (mode < WAVE_LOG_INPUT || mode > WAVE_LOG_IQ) {
    if (reason) *reason = "Unknown recording mode " + std::to_string(mode);
    return false;
  }
  if (mode == WAVE_LOG_IQ && !SndConfig.ComplexFFT) {
    if (reason) *reason = kIqNeedsComplex;
    else m_Host->ShowMessage(kIqNeedsComplex);
    return false;
  }
  // A file still open for writing with the mode already OFF is stopped too, so its handed-over
  // blocks are written first.
  if (IsRecording() || (g_pRecordWaveFile && g_pRecordWaveFile->IsOpenForWrite()))
    StopWaveRecording();
  // Active is cleared before the decimator is set up anew. It is set again only after the file is
  // open and the counters are reset.
  LoggingActive = false;
  WaveLogDecimator* d = Decimator();
  d->Active.store(false, std::memory_order_release);
  const double rate = PrepareDecimator(mode);
  if (!g_pRecordWaveFile) g_pRecordWaveFile = new (std::nothrow) C_WaveIO;
  C_WaveIO* w = g_pRecordWaveFile;
  RecordFileName = fileName;
  g_WaveLogState.store(WAVE_LOG_OFF, std::memory_order_release);
  // Every configured format other than raw records as RIFF.
  const int format = SndConfig.WaveFileFormat == C_WaveIO::FORMAT_RAW ? C_WaveIO::FORMAT_RAW
                                                                       : C_WaveIO::FORMAT_RIFF;
  // Samples are 16 bits, with two channels for I/Q pairs and one otherwise. When `reason` is
  // given, errors go into it instead of a message box.
  if (!w || !w->OutOpen(fileName.c_str(), format, 16, mode == WAVE_LOG_IQ ? 2 : 1, rate)) {
    // A FIFO, a device or a directory is refused at once ("not a regular file").
    const std::string why = FileOpenErrorText(errno);
    const std::string msg = "Problem:\r\nCould not create \"" + fileName +
                            "\"\r for recording (" + why + ").";
    if (reason)
      *reason = "Could not create \"" + fileName + "\" for recording (" + why + ")";
    else
      m_Host->ShowMessage(msg.c_str());
    return false;
  }
  // The header rate; EndRecordingAtNewRate compares new rates with it.
  m_RecordRate = rate;
  BufferNumber = 0;
  NextBlock = 0;
  LostSamples = 0;
  LostAtSeconds = 0.0;
  m_ReportedDrops = 0;
  EndNote.clear();
  // Active, then the mode, are stored last with release order, so feeding starts only after the
  // counters above are zero.
  d->Active.store(true, std::memory_order_release);
  g_WaveLogState.store(mode, std::memory_order_release);
  m_Host->SetLogMenuCaption(("Stop logging to \"" + fileName + "\"").c_str());
  LoggingActive = true;
  m_Host->ShowStatus();
  if (SndConfig.MsgDisplay & MSGDISP_FILE_ACTIONS)
    CmdWin_AddMessage(1, CMDWIN_MSG_INFO,
                      ("Started recording to wave file \"" + fileName + "\"").c_str());
  return true;
}

// Waits until the audio thread's loop count moves on, giving up after about 300 ms. It returns at
// once when there is no thread, or when the thread is suspended or finished.
void CWaveRecorder::WaitForDecimatorIdle() {
  // The audio thread tests Active once per block; a block it was feeding when Active was
  // cleared is finished before its pass count moves on. Without a running thread nobody feeds.
  TSoundThread* t = g_pSoundThread;
  if (!t || t->Suspended() || t->Finished()) return;
  const uint32_t seen = g_SndThdLoopCount;
  for (int i = 0; i < 300 && g_SndThdLoopCount == seen; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int CWaveRecorder::StopWaveRecording() {
  const bool wasLogging = LoggingActive;
  LoggingActive = false;
  g_WaveLogState.store(WAVE_LOG_OFF, std::memory_order_release);
  Decimator()->Active.store(false, std::memory_order_release);
  if (C_WaveIO* w = g_pRecordWaveFile) {
    if (w->IsOpenForWrite()) {
      // Writing starts only once the thread has left the block it may have been filling.
      WaitForDecimatorIdle();
      // Full blocks the audio thread handed over are written before the file is closed, in
      // their order, then the one it was filling, so the file holds every sample taken.
      WriteFullBlocks();
      WaveLogDecimator* d = Decimator();
      // If the thread was still filling the block at NextBlock and it holds samples, that block is
      // marked full so WriteBlock takes it as the last one.
      if (w->IsOpenForWrite() && NextBlock >= 0 && NextBlock < d->NrBlocks) {
        std::atomic<int32_t>& state = d->State[NextBlock];
        const int32_t fill = d->Fill[NextBlock].load(std::memory_order_relaxed);
        if (state.load(std::memory_order_acquire) == kWaveLogFilling && fill > 0) {
          state.store(kWaveLogFull, std::memory_order_release);
          WriteBlock();
        }
      }
      // The check is needed because WriteBlock may already have closed the file on an error or the
      // limit.
      if (w->IsOpenForWrite()) ReportLostSamples();
    }
    // CloseFile is called even when the file was not open for writing.
    w->CloseFile();
    if (wasLogging && (SndConfig.MsgDisplay & MSGDISP_FILE_ACTIONS))
      CmdWin_AddMessage(1, CMDWIN_MSG_INFO,
                        ("Stopped recording to wave file \"" + RecordFileName + "\"").c_str());
  }
  m_Host->SetLogMenuCaption("Log input as *.WAV-file");
  m_Host->ShowStatus();
  return 1;
}

bool CWaveRecorder::WriteBlock() {
  // Writes the next block of the ring when it is full. True when a block was taken.
  WaveLogDecimator* d = Decimator();
  // Blocks are taken strictly in ring order from NextBlock, so a block that is not full stops the
  // writing even if later blocks are full. The count is clamped to 0..kWaveLogBlockSize values of
  // 2 bytes each.
  if (NextBlock < 0 || NextBlock >= d->NrBlocks) NextBlock = 0;
  std::atomic<int32_t>& state = d->State[NextBlock];
  std::atomic<int32_t>& fill = d->Fill[NextBlock];
  if (state.load(std::memory_order_acquire) != kWaveLogFull) return false;
  const int16_t* data = d->Block(NextBlock);
  C_WaveIO* w = g_pRecordWaveFile;
  int count = fill.load(std::memory_order_relaxed);
  count = count < 0 ? 0 : (count > kWaveLogBlockSize ? kWaveLogBlockSize : count);
  int bytes = count * 2;
  // The size limit: only the whole frames that still fit are written, then the recording ends.
  bool limitReached = false;
  if (const int64_t limit = FileSizeLimit(); limit > 0 && w->IsOpenForWrite()) {
    const int64_t room = std::max<int64_t>(0, limit - w->GetCurrentFileOffset());
    // Only whole frames are written here. For example, with room 575 and stereo (4-byte frames),
    // 572 bytes are written and the recording then ends.
    if (bytes > room) {
      const int64_t frame = std::max(1, w->GetNrChannels()) * 2;
      bytes = static_cast<int>(room - room % frame);
      limitReached = true;
    }
  }
  bool ok = true;
  int err = 0;
  if (bytes > 0 && data) {
    // errno is cleared so err holds this write's error, or the header sync's error; if err stays
    // 0, the message says "write error".
    errno = 0;
    ok = w->WriteSamples(data, bytes) >= 0;
    err = errno;
    if (ok) ok = SyncWaveFileHeader(w);
    if (!ok && !err) err = errno;
  }
  // The block is emptied and handed back to the audio thread even after a failure, and NextBlock
  // moves on to the next block.
  fill.store(0, std::memory_order_relaxed);
  state.store(kWaveLogEmpty, std::memory_order_release);
  StatusDirty = true;
  ++BufferNumber;
  NextBlock = NextBlock + 1 < d->NrBlocks ? NextBlock + 1 : 0;
  // EndRecording closes the file without writing further blocks. The message box comes after the
  // recording has ended.
  if (!ok) {
    // A full disk, the process's file-size limit or another write error: stop here; the file
    // keeps a valid header for the blocks written so far.
    const std::string msg = "Recording to \"" + RecordFileName + "\" stopped: could not write (" +
                            (err ? std::strerror(err) : "write error") + ").";
    m_Host->Log(10, msg.c_str());
    EndNote = "Logging stopped: write error";
    EndRecording();
    m_Host->ShowMessage(msg.c_str());
  } else if (limitReached) {
    char text[64];
    std::snprintf(text, sizeof text, "%d kB", SndConfig.MaxFileSize.load());
    const std::string msg = "Recording to \"" + RecordFileName +
                            "\" stopped: the file reached its size limit of " + text + ".";
    m_Host->Log(10, msg.c_str());
    EndNote = std::string("Logging stopped: ") + text + " limit";
    EndRecording();
  }
  // Returns true even if the recording just ended; WriteFullBlocks stops once the file is closed.
  return true;
}

// Like StopWaveRecording, but without waiting for the audio thread or writing the remaining
// blocks.
void CWaveRecorder::EndRecording() {
  const bool wasLogging = LoggingActive;  // StopWaveRecording says "Stopped" itself
  LoggingActive = false;
  g_WaveLogState.store(WAVE_LOG_OFF, std::memory_order_release);
  Decimator()->Active.store(false, std::memory_order_release);
  if (g_pRecordWaveFile) g_pRecordWaveFile->CloseFile();
  if (wasLogging && (SndConfig.MsgDisplay & MSGDISP_FILE_ACTIONS))
    CmdWin_AddMessage(1, CMDWIN_MSG_INFO,
                      ("Stopped recording to wave file \"" + RecordFileName + "\"").c_str());
  m_Host->SetLogMenuCaption("Log input as *.WAV-file");
  m_Host->ShowStatus();
}

// For I/Q, the rate is ring 0's output rate, read under its lock. Otherwise it is the processing
// rate divided by the decimator ratio (at least 1); for example, 48000 / 4 = 12000.
double CWaveRecorder::CurrentRecordRate() const {
  const int mode = g_WaveLogState.load(std::memory_order_acquire);
  if (mode == WAVE_LOG_IQ) {
    std::lock_guard<CCriticalSection> lock(g_BigBufferLock);
    return g_BigBuffers[0].OutputRate;
  }
  // The decimator keeps the ratio it was set up with for the whole recording.
  return g_ProcessingSampleRate / std::max(1, Decimator()->Ratio);
}

// Ends the recording only when the rate the header would state changes. Returns true when the
// recording ended.
bool CWaveRecorder::EndRecordingAtNewRate() {
  if (!IsRecording()) return false;
  const int mode = g_WaveLogState.load(std::memory_order_acquire);
  const double rate = CurrentRecordRate();
  const unsigned was = C_WaveIO::HeaderSampleRate(m_RecordRate);
  const unsigned now = C_WaveIO::HeaderSampleRate(rate);
  // An unknown new rate, or one the header states alike, leaves the recording as it is. It
  // goes on with every block whose samples the header states alike (the audio thread leaves
  // out blocks of any other rate); for I/Q pairs at the ring's decimation now.
  if (!(rate > 0.0) || now == 0 || now == was) {
    // For I/Q at an unchanged header rate, RateDivider follows ring 0's current decimation ratio,
    // with a minimum of 1.
    if (now == was && mode == WAVE_LOG_IQ) {
      std::lock_guard<CCriticalSection> lock(g_BigBufferLock);
      Decimator()->RateDivider.store(std::max(1, g_BigBuffers[0].DecimationRatio));
    }
    return false;
  }
  char text[96];
  std::snprintf(text, sizeof text, "from %u to %u samples/sec", was, now);
  const std::string msg =
      mode == WAVE_LOG_IQ
          ? "I/Q recording to \"" + RecordFileName +
                "\" stopped: the rate of the I/Q samples changed " + text +
                ", and a wave file holds only one rate."
          : "Recording to \"" + RecordFileName + "\" stopped: the sample rate changed " + text +
                ", and a wave file holds only one rate.";
  m_Host->Log(10, msg.c_str());
  StopWaveRecording();
  // The note is set after stopping so the idle status shows why recording ended.
  EndNote = mode == WAVE_LOG_IQ ? "Logging stopped: I/Q rate changed"
                                : "Logging stopped: sample rate changed";
  m_Host->ShowStatus();
  m_Host->ShowMessage(msg.c_str());
  return true;
}

// Logs where the gap falls: values produced, divided by channels, divided by the rate. For
// example, 96000 values with 2 channels at 8000 Hz is 6.00 s.
void CWaveRecorder::NoteDeviceReopened() {
  if (!IsRecording()) return;
  const WaveLogDecimator* d = Decimator();
  const double at = m_RecordRate > 0.0
                        ? double(d->Produced.load(std::memory_order_relaxed)) /
                              std::max(1, d->Channels) / m_RecordRate
                        : 0.0;
  char text[160];
  std::snprintf(text, sizeof text,
                "\" goes on: a gap at %.2f s, the sound device is opened anew.",
                at);
  m_Host->Log(20, ("Recording to \"" + RecordFileName + text).c_str());
}

bool CWaveRecorder::EndRecordingForEndedThread(const std::string& why, bool pairsFromFile) {
  if (!IsRecording()) return false;
  // An I/Q recording whose pairs come from a file goes on after the thread ends; the function
  // returns false and the recording continues.
  if (g_WaveLogState.load(std::memory_order_acquire) == WAVE_LOG_IQ && pairsFromFile) return false;
  const std::string msg = "Recording to \"" + RecordFileName +
                          "\" stopped: the sound thread ended by itself (" + why +
                          "; the debug window's error page has the details).";
  m_Host->Log(10, msg.c_str());
  StopWaveRecording();  // writes what the thread handed over
  // No note of its own: the idle status says that the thread stopped and why ("Stopped:
  // passes out of time"); the recording's end is in the debug window's error history.
  EndNote.clear();
  m_Host->ShowStatus();
  m_Host->ShowMessage(msg.c_str());
  return true;
}

// Called repeatedly to write full blocks and report losses; it does nothing while not recording.
// An I/Q recording ends once the FFT is no longer complex.
void CWaveRecorder::FlushWaveRecordBuffers() {
  if (!g_pRecordWaveFile || !g_pRecordWaveFile->IsOpenForWrite() ||
      g_WaveLogState.load(std::memory_order_acquire) == WAVE_LOG_OFF)
    return;
  if (g_WaveLogState.load(std::memory_order_acquire) == WAVE_LOG_IQ && !SndConfig.ComplexFFT) {
    // The FFT became real: no more pairs come. The recording ends with what it holds.
    m_Host->Log(10, "I/Q recording stopped: the FFT is no longer complex.");
    StopWaveRecording();
    return;
  }
  WriteFullBlocks();
  if (IsRecording()) ReportLostSamples();
}

// Writes at most kWaveLogMaxBlocks blocks per call. It stops at the first block that is not full,
// or when the file closes.
void CWaveRecorder::WriteFullBlocks() {
  for (int i = 0; i < kWaveLogMaxBlocks && g_pRecordWaveFile &&
                  g_pRecordWaveFile->IsOpenForWrite();
       ++i) {
    if (!WriteBlock()) break;
  }
}

// Unlike WriteFullBlocks, it writes only while IsRecording holds.
void CWaveRecorder::WriteFullBuffers() {
  if (IsRecording()) WriteFullBlocks();
}

// Dropped counts single values, and dividing by channels gives frames; only drops since the last
// report count. For example, 2000 dropped, 1200 already reported and 2 channels gives 400 lost.
// LostAtSeconds marks the first drop.
void CWaveRecorder::ReportLostSamples() {
  WaveLogDecimator* d = Decimator();
  const int64_t dropped = d->Dropped.load(std::memory_order_acquire);
  if (dropped <= m_ReportedDrops) return;
  const int64_t first = TakeFirstWaveLogDrop(d);
  const int channels = std::max(1, d->Channels);
  const int64_t lost = (dropped - m_ReportedDrops) / channels;
  m_ReportedDrops = dropped;
  if (lost <= 0) return;
  LostSamples += lost;
  if (first >= 0 && m_RecordRate > 0.0) LostAtSeconds = double(first / channels) / m_RecordRate;
  StatusDirty = true;
  char text[200];
  std::snprintf(text, sizeof text,
                "\": %lld samples lost at %.2f s (writing fell over %g s behind); %lld lost in "
                "all.",
                static_cast<long long>(lost), LostAtSeconds, kWaveLogHoldSeconds,
                static_cast<long long>(LostSamples));
  m_Host->Log(20, ("Recording to \"" + RecordFileName + text).c_str());
}

int CWaveRecorder::BufferCapacity() const { return Decimator()->Capacity; }

// Returns 2 with the analysis file's kB read, plus any playback note, while an analysis file is
// open; this case comes first. Returns 3 with the recorded kB and losses while a recording file is
// open. Otherwise it returns 0 with the recorder's EndNote. Both text and note may be null.
int WaveFileStatusText(const CWaveAnalysis* analysis, const CWaveRecorder* recorder,
                       std::string* text, std::string* note) {
  char buf[64];
  if (note) note->clear();
  if (analysis && analysis->IsFileOpen()) {
    std::snprintf(buf, sizeof buf, "Reading %lld kB",
                  static_cast<long long>(analysis->BytesRead() / 1024));
    const std::string played = analysis->PlayNote();
    if (text) {
      *text = buf;
      if (!played.empty()) *text += " - " + WavePlayShortNote(played);
    }
    if (note) *note = played;
    return 2;
  }
  if (recorder && g_pRecordWaveFile && g_pRecordWaveFile->IsOpenForWrite()) {
    std::snprintf(buf, sizeof buf, "Logging %lld kB",
                  static_cast<long long>(recorder->FileOffset() / 1024));
    // The loss figures are appended inside the 64-byte buf.
    if (recorder->LostSamples > 0)
      std::snprintf(buf + std::strlen(buf), sizeof buf - std::strlen(buf), ", %lld lost at %.1f s",
                    static_cast<long long>(recorder->LostSamples), recorder->LostAtSeconds);
    if (text) *text = buf;
    return 3;
  }
  if (text) {
    if (recorder) *text = recorder->EndNote;
    else text->clear();
  }
  return 0;
}
