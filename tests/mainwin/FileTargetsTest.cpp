// Files the program writes (a wave recording, a reference spectrum, a display capture, a plot
// file) and the mode plug-in it loads: whatever stands in the file's place, nothing waits on
// it, and anything but a regular file is refused at once with a message that names it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "WaveTestUtil.h"
#include "common/FifoWatchdog.h"
#include "common/TestUtil.h"
#include "digimode/DigimodeDll.h"
#include "engine/DebugU1.h"
#include "imaging/forms/SaveImage.h"
#include "interp/CliSpectrum.h"
#include "interp/PlotData.h"
#include "mainwin/WaveRecording.h"
#include "platform/BoundedFile.h"

namespace {

namespace fs = std::filesystem;

// What the file is, so that the test can tell that it was left as it was.
std::string Describe(const std::string& path)
{
  std::error_code ec;
  if (fs::is_symlink(path, ec)) return "link to " + fs::read_symlink(path, ec).string();
  const auto st = fs::status(path, ec);
  if (fs::is_fifo(st)) return "FIFO";
  if (fs::is_directory(st)) return "directory";
  if (fs::is_regular_file(st))
    return "file of " + std::to_string(fs::file_size(path, ec)) + " bytes";
  return "other";
}

// A FIFO without a reader, a device (through a link: a writer that replaced the name would
// replace only the link), a directory. In every case what the user sees names the file and
// says why: "not a regular file".
TEST(FileTargets, NothingWaitsOnAFifoAndOnlyARegularFileIsWrittenOrLoaded)
{
  wave_test::BaseSettings();
  std::vector<std::string> said;
  SetDebugSink([&](const std::string& line) { said.push_back(line); });
  SetImageFileLog([&](int, const std::string& line) { said.push_back(line); });
  const DigimodeMessageHook oldHook =
      Digimode_SetMessageHook([&](const std::string& text) { said.push_back(text); });

  wave_test::ScriptedHost host;
  CWaveRecorder recorder(&host);
  const struct {
    const char* what;
    const char* name;
    // Writes (loads) the file; true when it did. What it says goes into `said`.
    std::function<bool(const std::string&)> use;
    std::string message;  // with <f> for the file's name
  } users[] = {
      {"mode plug-in", "plugin.so",
       [](const std::string& f) { return Digimode_LoadModeDll(f.c_str()); },
       "Couldn't load DLL. \"<f>\" is not a regular file."},
      {"wave recording", "rec.wav",
       [&](const std::string& f) {
         std::string reason;
         const bool ok = recorder.StartWaveRecording(WAVE_LOG_INPUT, f, &reason);
         recorder.StopWaveRecording();
         said.push_back(reason);
         return ok;
       },
       "Could not create \"<f>\" for recording (not a regular file)"},
      {"reference spectrum", "ref.ref",
       [&](const std::string& f) {
         auto sb = std::make_unique<SpectrumBuffer>();
         CLI_InitSpectrumBuffer(sb.get());
         const bool ok = CLI_SaveSpectrumFile(f.c_str(), sb.get());
         said.push_back(f + ": " + FileOpenErrorText(errno));
         return ok;
       },
       "<f>: not a regular file"},
      {"display capture", "capture.bmp",
       [](const std::string& f) {
         QImage picture(8, 8, QImage::Format_RGB32);
         picture.fill(Qt::blue);
         return SaveBitmapToImageFile(f.c_str(), picture) != 0;
       },
       "Error #-1 encoding BMP: Opening <f> failed: not a regular file"},
      {"plot file", "plot.dat",
       [](const std::string& f) {
         T_WatchList wl;
         T_PlotData pd;
         const bool ok = PlotData_OpenFile(&pd, &wl, f.c_str(), 100, 2, 1);
         PlotData_CloseFile(&pd);
         PlotData_FreeMemory(&pd);
         return ok;
       },
       "Can't create \"<f>\", Windoze says \"not a regular file\"."},
  };
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
  } kinds[] = {
      {"FIFO without a reader",
       [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"device", [](const std::string& p) { fs::create_symlink("/dev/null", p); }},
      {"directory", [](const std::string& p) { fs::create_directory(p); }},
  };
  for (const auto& u : users) {
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(u.what) + " on a " + k.what);
      vt_test::TempDir dir;
      const std::string path = dir.file(u.name);
      k.make(path);
      const std::string before = Describe(path);
      said.clear();
      bool used;
      {
        vt_test::FifoWatchdog watchdog(path);
        used = u.use(path);
        EXPECT_FALSE(watchdog.Fired()) << "waited in open()";
      }
      EXPECT_FALSE(used);
      EXPECT_EQ(Describe(path), before);
      std::string message = u.message;
      message.replace(message.find("<f>"), 3, path);
      EXPECT_NE(std::find(said.begin(), said.end(), message), said.end())
          << message << "\nsaid: " << ::testing::PrintToString(said);
    }
  }
  Digimode_SetMessageHook(oldHook);
  SetImageFileLog(nullptr);
  SetDebugSink(nullptr);
  wave_test::CloseRecordAndAnalysisFiles();
}

}  // namespace
