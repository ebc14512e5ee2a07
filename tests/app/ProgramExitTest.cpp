// The whole program: its windows after start-up and its orderly close on SIGTERM, once inside
// this process through the real entry point and once as a child process (with a recording
// started over its socket, as another program would).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/TestUtil.h"
#include "control/forms/AFilePrp.h"
#include "control/forms/StrEditU.h"
#include "control/forms/YesNoDlg.h"
#include "digimode/DigimodeSettings.h"
#include "digimode/forms/TerminalForm.h"
#include "engine/DebugU1.h"
#include "engine/SndConfig.h"
#include "engine/SoundThd.h"
#include "engine/WaveLogDecimator.h"
#include "imaging/forms/PicViewForm.h"
#include "interp/forms/CommandForm.h"
#include "mainwin/WaveRecording.h"
#include "mainwin/forms/SpecMain.h"
#include "platform/LocalSocket.h"

extern char** environ;
int VartumoMain(int argc, char** argv);  // app/main.cpp, renamed for this test

namespace {

std::string RunShell(const std::string& cmd)
{
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof(buf), p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Which test's probe runs (each pre-routine stays registered for every later application).
enum class ProbeMode { None, Recording, FailedSave, WindowSaves, CloseAtStart };
ProbeMode g_ProbeMode = ProbeMode::None;

// What the probe saw inside the running program.
struct ProbeResult {
  bool windowsExisted = false;
  bool recordingStarted = false;
  unsigned loopsAtSignal = 0;
};
ProbeResult g_Probe;
std::string g_RecordPath;

// Runs on the program's event loop: checks the start-up windows, starts an input recording,
// lets the audio thread run a few blocks and then sends the process SIGTERM.
void StartProbe()
{
  if (g_ProbeMode != ProbeMode::Recording) return;
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    if (!SndMainForm || !SndMainForm->isVisible()) return;
    if (!g_Probe.recordingStarted) {
      g_Probe.windowsExisted = PicViewFrm && AudioFilePropFrm && YesNoForm && StringEditForm;
      g_Probe.recordingStarted = SndMainForm->StartWaveRecording(WAVE_LOG_INPUT, g_RecordPath);
      if (!g_Probe.recordingStarted) ::raise(SIGTERM);
      return;
    }
    if (g_SndThdLoopCount < 8) return;  // some blocks recorded
    g_Probe.loopsAtSignal = g_SndThdLoopCount;
    timer->stop();
    ::raise(SIGTERM);
  });
  timer->start();
}

class ProgramTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_oldCwd = std::filesystem::current_path();
    std::filesystem::create_directories(dir.path() / "run");
    ::setenv("XDG_RUNTIME_DIR", (dir.path() / "run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  void TearDown() override { std::filesystem::current_path(m_oldCwd); }

  // Runs the program without arguments, with what it writes to stderr captured; the probe
  // ends with it.
  struct Run {
    int result;
    std::string err;
  };
  static Run RunCapturingStderr()
  {
    char name[] = "vartumo";
    char* argv[] = {name, nullptr};
    ::testing::internal::CaptureStderr();
    const int result = VartumoMain(1, argv);
    Run run{result, ::testing::internal::GetCapturedStderr()};
    g_ProbeMode = ProbeMode::None;
    return run;
  }

  vt_test::TempDir dir;

private:
  std::filesystem::path m_oldCwd;
};

TEST_F(ProgramTest, SigtermClosesLikeExitWithTheWindowsCreatedAndARecordingFinished)
{
  std::filesystem::current_path(dir.path());
  g_RecordPath = dir.file("rec.wav");
  g_ProbeMode = ProbeMode::Recording;
  qAddPreRoutine(StartProbe);
  char name[] = "vartumo";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(VartumoMain(1, argv), 0);
  g_ProbeMode = ProbeMode::None;

  EXPECT_TRUE(g_Probe.windowsExisted);
  ASSERT_TRUE(g_Probe.recordingStarted);
  EXPECT_GE(g_Probe.loopsAtSignal, 8u);
  EXPECT_EQ(g_WaveLogState.load(), WAVE_LOG_OFF);
  // The stopped recording has a valid header: sox reads it and finds samples.
  EXPECT_EQ(RunShell("sox --i -t '" + g_RecordPath + "' 2>&1"), "wav");
  EXPECT_NE(RunShell("sox --i -s '" + g_RecordPath + "' 2>&1"), "0");
  const std::string ini = vt_test::ReadWholeFile(dir.file("SETTINGS.INI"));
  EXPECT_NE(ini.find("[MAIN_WINDOW]"), std::string::npos);
  EXPECT_NE(ini.find("StartSoundThread=1"), std::string::npos);
}

// What the failed-save probe saw: boxes that opened (their texts) and the debug log.
struct FailedSaveProbe {
  bool signalled = false;
  QStringList boxes;
  std::vector<std::string> log;
};
FailedSaveProbe g_FailedSave;

// Once the main window is up: changes a setting, puts a directory where SETTINGS.INI is to be
// written, and sends SIGTERM. From then on any box that opens is noted and cancelled, so that
// the old behaviour (a box waiting for a user) fails the test instead of hanging it.
void StartFailedSaveProbe()
{
  if (g_ProbeMode != ProbeMode::FailedSave) return;
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [] {
    if (!g_FailedSave.signalled) {
      if (!SndMainForm || !SndMainForm->isVisible()) return;
      SetDebugSink([](const std::string& line) { g_FailedSave.log.push_back(line); });
      SndConfig.FreqMax = SndConfig.FreqMax + 1.0;  // a setting changed: the file is written
      std::filesystem::remove("SETTINGS.INI");
      std::filesystem::create_directory("SETTINGS.INI");
      g_FailedSave.signalled = true;
      ::raise(SIGTERM);
      return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      g_FailedSave.boxes << (box ? box->text() : modal->objectName());
      if (auto* dlg = qobject_cast<QDialog*>(modal))
        dlg->reject();
      else
        modal->close();
    }
  });
  timer->start();
}

// A close asked by SIGTERM whose save fails (SETTINGS.INI replaced by a directory after a
// setting changed) opens no box: the failure goes to stderr and the debug log, the program
// ends with status 1, and what could be saved (the palette, the filter files) is saved.
TEST_F(ProgramTest, SigtermWithAFailedSaveReportsItWithoutABoxAndExitsNonZero)
{
  std::filesystem::current_path(dir.path());
  g_ProbeMode = ProbeMode::FailedSave;
  qAddPreRoutine(StartFailedSaveProbe);
  const auto [result, err] = RunCapturingStderr();
  SetDebugSink(nullptr);

  ASSERT_TRUE(g_FailedSave.signalled);
  EXPECT_TRUE(g_FailedSave.boxes.isEmpty()) << g_FailedSave.boxes.join(" | ").toStdString();
  EXPECT_EQ(result, 1);
  const std::string settings = (dir.path() / "SETTINGS.INI").string();
  EXPECT_NE(err.find("Could not save the settings:"), std::string::npos) << err;
  EXPECT_NE(err.find("Unable to write to " + settings), std::string::npos) << err;
  bool logged = false;
  for (const std::string& line : g_FailedSave.log)
    logged |= line.find("Unable to write to " + settings) != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "SETTINGS.INI"));
  // Saved as in every close: the palette and the filter window's files.
  for (const char* file : {"current.pal", "default.flt", "default.flc"})
    EXPECT_GT(std::filesystem::file_size(dir.path() / file), 0u) << file;
}

// Once the main window is up: CloseAtStart sends SIGTERM at once; WindowSaves first shows the
// command window and types lines into it, and shows the terminal and changes a setting of it,
// so that both have something to save at the close.
void StartWindowProbe()
{
  if (g_ProbeMode != ProbeMode::WindowSaves && g_ProbeMode != ProbeMode::CloseAtStart) return;
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    if (!SndMainForm || !SndMainForm->isVisible()) return;
    timer->stop();
    if (g_ProbeMode == ProbeMode::WindowSaves) {
      CommandForm->show();
      CommandForm->Ed_Commands->setPlainText("print 1\nprint 2");
      TerminalForm->show();
      DigimodeSettings.fc_rx = DigimodeSettings.fc_rx + 10.0;
    }
    ::raise(SIGTERM);
  });
  timer->start();
}

// Registers StartWindowProbe once for the tests that use it (a second registration would
// start a second probe, and its second SIGTERM would end the program at once).
void AddWindowProbe()
{
  static const bool added = (qAddPreRoutine(StartWindowProbe), true);
  (void)added;
}

// The command window's typed lines and the terminal's settings that cannot be saved at a close
// asked by SIGTERM ("curr_cmd.txt" and "DIGIMODE.INI" without write permission bits, which root
// does not write either) are listed on stderr with the settings that could not be saved, and
// the exit status is 1.
TEST_F(ProgramTest, SigtermWithAWindowsFailedSaveReportsItAndExitsNonZero)
{
  std::filesystem::current_path(dir.path());
  const std::string lines = dir.file("curr_cmd.txt"), digimode = dir.file("DIGIMODE.INI");
  vt_test::WriteWholeFile(lines, "print 1\n");
  vt_test::WriteWholeFile(digimode, "[MODES]\r\nOperMode=0\r\n");
  for (const std::string& f : {lines, digimode}) ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
  g_ProbeMode = ProbeMode::WindowSaves;
  AddWindowProbe();
  const auto [result, err] = RunCapturingStderr();

  EXPECT_EQ(result, 1);
  EXPECT_NE(err.find("Could not save the settings:"), std::string::npos) << err;
  EXPECT_NE(err.find("Could not write " + lines + ": "), std::string::npos) << err;
  EXPECT_NE(err.find("Unable to write to " + digimode), std::string::npos) << err;
  EXPECT_EQ(vt_test::ReadWholeFile(lines), "print 1\n");
  EXPECT_EQ(vt_test::ReadWholeFile(digimode), "[MODES]\r\nOperMode=0\r\n");
}

// File names from the command line are taken as the bytes given: a user settings file named
// by bytes that are no valid UTF-8 is written by that name (two such names are two files), not
// by one with replacement characters in their place.
TEST_F(ProgramTest, SettingsFileNamedOnTheCommandLineKeepsItsBytes)
{
  std::filesystem::current_path(dir.path());
  g_ProbeMode = ProbeMode::CloseAtStart;
  AddWindowProbe();
  char name[] = "vartumo";
  char user[] = "u=bad\xff\xfe.ini";
  char* argv[] = {name, user, nullptr};
  EXPECT_EQ(VartumoMain(2, argv), 0);
  g_ProbeMode = ProbeMode::None;

  const std::string written = vt_test::ReadWholeFile(dir.file("bad\xff\xfe.ini"));
  EXPECT_NE(written.find("[SOUNDCARD]"), std::string::npos) << "the user settings file was not written";
  EXPECT_FALSE(std::filesystem::exists(dir.file("bad\xef\xbf\xbd\xef\xbf\xbd.ini")));
}

// Sends one command line to a running instance over its socket, as another program does.
// True when the instance took it (it runs on the instance's main timer).
bool SendCommand(const std::string& socketPath, const std::string& line)
{
  int s = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((s = LocalSocket_Connect(socketPath)) < 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (s < 0) return false;
  bool taken = Frame_Send(s, "CLE\0", line.data(), static_cast<uint32_t>(line.size()), 30000);
  uint8_t h[kFrameHeaderSize], v[4];
  taken = taken && LocalSocket_RecvAll(s, h, sizeof h, 60000) &&
          LocalSocket_RecvAll(s, v, sizeof v, 60000) && v[0] == 1;
  ::close(s);
  return taken;
}

// Waits until the program's instance lock appears. False when it ended first (status set).
bool WaitForInstance(pid_t pid, const std::filesystem::path& lock, int* status)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(lock) && std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::filesystem::exists(lock);
}

// Waits (up to a minute) until the file is there and holds more than minSize bytes. True when
// it does.
bool WaitForFile(const std::filesystem::path& file, uintmax_t minSize = 0)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto there = [&] {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    return !ec && (minSize == 0 || size > minSize);
  };
  while (!there() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return there();
}

// Ends a child program that a failed check left running (one already reaped is left alone).
struct KillIfStillRunning {
  pid_t pid;
  ~KillIfStillRunning()
  {
    if (::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// Waits up to 60 s for the program to end. True when it ended (status set).
bool WaitForEnd(pid_t pid, int* status)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(pid, status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Sends SIGTERM to the running program: it ends within 60 s, exits with 0 and has written
// its settings with the main window's section. One that does not end is killed.
void ExpectOrderlyEndOnSigterm(pid_t pid, const vt_test::TempDir& dir)
{
  ::kill(pid, SIGTERM);
  int status = 0;
  const bool ended = WaitForEnd(pid, &status);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the program did not end after SIGTERM";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string ini = vt_test::ReadWholeFile(dir.file("SETTINGS.INI"));
  EXPECT_NE(ini.find("[MAIN_WINDOW]"), std::string::npos);
}

TEST_F(ProgramTest, ChildProcessSentSigtermWritesItsSettingsAndExitsZero)
{
  const std::string program = VT_PROGRAM_PATH;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // The instance lock appears once the exit handler is in place and the main window is built.
  int status = 0;
  const bool started = WaitForInstance(pid, dir.path() / "run" / "Vartumo1", &status);
  ASSERT_TRUE(started) << "the program ended on its own, status " << status;
  // A recording of the input runs when the signal comes.
  const auto record = dir.path() / "rec.wav";
  const bool recording = SendCommand((dir.path() / "run" / "vartumo1.sock").string(),
                                     "wave.record(\"" + record.string() + "\")");
  // Some blocks recorded: the first buffer of them is in the file behind its 44-byte header.
  if (recording) {
    EXPECT_TRUE(WaitForFile(record, 44)) << "nothing recorded";
  }
  ASSERT_NO_FATAL_FAILURE(ExpectOrderlyEndOnSigterm(pid, dir));
  // The recording was stopped with a valid header: sox reads it and finds samples, as many as
  // the file holds (16-bit mono).
  ASSERT_TRUE(recording) << "the instance did not take the record command";
  EXPECT_EQ(RunShell("sox --i -t '" + record.string() + "' 2>&1"), "wav");
  const uintmax_t size = std::filesystem::file_size(record);
  EXPECT_GT(size, 44u);
  EXPECT_EQ(RunShell("sox --i -s '" + record.string() + "' 2>&1"), std::to_string((size - 44) / 2));
}

// Started with standard input, output and error closed (as a launcher or a daemon may start
// it), the program runs on when it writes to stderr: here at start, for a user settings file
// it refuses (a directory). It still takes commands from other programs, and SIGTERM closes it.
TEST_F(ProgramTest, ClosedStandardStreamsDoNotEndTheProgramWhenItWritesToThem)
{
  const std::string program = VT_PROGRAM_PATH;
  const std::string refused = "u=" + dir.file("refused");
  std::filesystem::create_directory(dir.file("refused"));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addclose(&actions, fd);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(refused.c_str()),
                  nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  const KillIfStillRunning reaper{pid};

  int status = 0;
  const bool started = WaitForInstance(pid, dir.path() / "run" / "Vartumo1", &status);
  ASSERT_TRUE(started) << "the program ended on its own, status " << status;
  // The main loop runs a command from another program and the program is still there.
  const auto record = dir.path() / "rec.wav";
  EXPECT_TRUE(SendCommand((dir.path() / "run" / "vartumo1.sock").string(),
                          "wave.record(\"" + record.string() + "\")"));
  EXPECT_TRUE(WaitForFile(record));
  ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the program ended on its own";

  ::kill(pid, SIGTERM);
  ASSERT_TRUE(WaitForEnd(pid, &status)) << "the program did not end after SIGTERM";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  // The refused user settings file could not be saved: status 1, and it is still a directory.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("refused")));
}

// True while process pid has the file open (one of its descriptors names it).
bool HoldsOpen(pid_t pid, const std::filesystem::path& file)
{
  std::error_code ec;
  const auto target = std::filesystem::weakly_canonical(file, ec);
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code lec;
    if (std::filesystem::read_symlink(fd.path(), lec) == target) return true;
  }
  return false;
}

// The program runs with a file-size limit of 64 kB (ulimit -f) and records its input: the
// second buffer of 32 kB reaches the limit. The program goes on (no SIGXFSZ end); the
// recording ends through its write-error path, the file closed with a header for the first
// buffer; the main loop still takes commands; SIGTERM closes it with its settings saved.
TEST_F(ProgramTest, RecordingAtTheFileSizeLimitEndsTheRecordingNotTheProgram)
{
  constexpr rlim_t kLimit = 64 * 1024;
  const std::string program = VT_PROGRAM_PATH;
  const std::string workDir = dir.path().string();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct rlimit lim {kLimit, kLimit};
    if (::chdir(workDir.c_str()) != 0 || ::setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(120);
    ::execve(program.c_str(), argv, environ);
    _exit(121);
  }
  const KillIfStillRunning reaper{pid};
  int status = 0;
  const bool started = WaitForInstance(pid, dir.path() / "run" / "Vartumo1", &status);
  ASSERT_TRUE(started) << "the program ended on its own, status " << status;
  const std::string socket = (dir.path() / "run" / "vartumo1.sock").string();
  const auto record = dir.path() / "limit.wav";
  ASSERT_TRUE(SendCommand(socket, "wave.record(\"" + record.string() + "\")"));
  ASSERT_TRUE(WaitForFile(record));
  // 16,384 samples a buffer at 11,025 Hz: the second one comes after about 3 s.
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ended && HoldsOpen(pid, record) && std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) ended = true;
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A dying process lets go of its files before it can be reaped: give it a moment.
  for (int i = 0; i < 100 && !ended; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) ended = true;
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended) {
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    FAIL() << "the program ended with status " << WEXITSTATUS(status);
  }
  ASSERT_FALSE(HoldsOpen(pid, record)) << "the recording did not end";
  EXPECT_LE(std::filesystem::file_size(record), kLimit);
  EXPECT_EQ(RunShell("sox --i -t '" + record.string() + "' 2>&1"), "wav");
  EXPECT_EQ(RunShell("sox --i -s '" + record.string() + "' 2>&1"), "16384");
  EXPECT_EQ(std::filesystem::file_size(record), 44u + 2 * 16384);

  // The main loop still runs commands: a second recording starts.
  const auto second = dir.path() / "second.wav";
  EXPECT_TRUE(SendCommand(socket, "wave.record(\"" + second.string() + "\")"));
  EXPECT_TRUE(WaitForFile(second)) << "the main loop took no more commands";

  ExpectOrderlyEndOnSigterm(pid, dir);
}

}  // namespace
