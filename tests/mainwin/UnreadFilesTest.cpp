// The files the program reads by itself at start beside the settings files (DIGIMODE.INI, the
// palette of the last run, the default filters): one that is there but refused is said once,
// with its name and the reason, on stderr and on the Errors page, however often it is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "common/FifoWatchdog.h"
#include "common/TestUtil.h"
#include "control/FilterFiles.h"
#include "digimode/DigimodeSettings.h"
#include "engine/DebugU1.h"
#include "mainwin/ColorPalette.h"
#include "platform/IniFile.h"

namespace {

TEST(UnreadFiles, ARefusedFileReadByItselfIsSaidOnceWithItsNameAndTheReason)
{
  const struct {
    const char* file;
    std::function<void(const std::string&)> read;
    const char* said;  // before the reason
    const char* keeps;  // after it
  } readers[] = {
      {"DIGIMODE.INI",
       [](const std::string& p) {
         T_DigimodeSettings s;
         T_DigimodeHellFont font;
         DigimodeSettings_LoadFromIni(p, s, &font);
       },
       "Digimode settings file", "The digimode settings keep their values"},
      {"current.pal",
       [](const std::string& p) {
         TColorPalette palette{};
         LoadPaletteFromIniFile(p, palette);
       },
       "Colour palette file", "The palette keeps its colours"},
      {"default.flt",
       [](const std::string& p) {
         for (int ch = 0; ch < 2; ++ch) LoadFilterAndDesignParams(ch, p);
       },
       "Filter file", "The filter keeps its coefficients"},
      {"default.flc",
       [](const std::string& p) {
         FilterChainDesign chain{};
         ReadFilterChainFile(p, &chain);
       },
       "Filter chain file", "The stage table keeps its values"},
  };
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* reason;  // after the full path
  } kinds[] = {
      {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       " is not a regular file"},
      {"link to /dev/zero",
       [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       " is not a regular file"},
      {"directory", [](const std::string& p) { std::filesystem::create_directory(p); },
       " is not a regular file"},
      {"over the size limit",
       [](const std::string& p) {
         vt_test::WriteWholeFile(p, "[A]\r\nx=1\r\n");
         ASSERT_EQ(::truncate(p.c_str(), IniFile::kMaxFileSize + 1), 0);
       },
       " is larger than 16 MB"},
  };
  std::vector<std::string> debugLines;
  SetDebugSink([&](const std::string& line) { debugLines.push_back(line); });
  for (const auto& r : readers) {
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(r.file) + ", " + k.what);
      vt_test::TempDir dir;
      const std::string path = dir.file(r.file);
      k.make(path);
      debugLines.clear();
      testing::internal::CaptureStderr();
      {
        vt_test::FifoWatchdog watchdog(path);
        r.read(path);
        r.read(path);  // read again, as a window opened a second time does
        EXPECT_FALSE(watchdog.Fired()) << "waited in open()";
      }
      const std::string err = testing::internal::GetCapturedStderr();
      const std::string line = std::string(r.said) + " not read: " + path + k.reason + ". " +
                               r.keeps + "; the file is not written.";
      EXPECT_EQ(debugLines, std::vector<std::string>{line});
      EXPECT_EQ(err, "vartumo: " + line + "\n");
    }
  }
  SetDebugSink(nullptr);
}

}  // namespace
