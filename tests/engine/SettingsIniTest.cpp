// Settings files: round trip of every field, missing keys, parts mask, written number text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <cctype>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FifoWatchdog.h"
#include "common/TestUtil.h"
#include "engine/DebugU1.h"
#include "engine/MachineConfig.h"
#include "engine/ProgramInstance.h"
#include "engine/RedrawRequest.h"
#include "engine/SettingsIni.h"
#include "engine/SndConfig.h"
#include "platform/IniFile.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The records as bytes. SetDefaultSettings zeroes them as a whole and every writer keeps text
// fields zero-filled, so two records with equal fields have equal bytes.
template <class T>
Bytes Snapshot(const T& record)
{
  // The object's bytes include any padding between fields, so equal snapshots depend on
  // SetDefaultSettings zeroing the whole record first.
  const auto* p = reinterpret_cast<const unsigned char*>(&record);
  return Bytes(p, p + sizeof record);
}

// Offset of the first differing byte, or -1.
long FirstDifference(const Bytes& a, const Bytes& b)
{
  // Compares only as far as the shorter buffer reaches.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  // When every shared byte matches, a length difference is reported at the end of the shorter
  // buffer. For example, sizes 10 and 12 give 10; equal sizes give -1.
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// Text of `len` characters starting with `tag`, so that each field's value differs.
std::string Text(const std::string& tag, size_t len)
{
  // The tag comes first. Each added letter is chosen by the current length, so Text("db", 5)
  // appends 'c', 'd' and 'e' and gives "dbcde".
  std::string s = tag;
  while (s.size() < len) s += static_cast<char>('a' + s.size() % 26);
  // substr also cuts a tag that is longer than len.
  return s.substr(0, len);
}

// Sets every field of both records to a value other than its default. Doubles are exact in
// binary and short in decimal, so that their text converts back to the same bits. Texts use
// each field's full loadable length.
void SetEveryFieldNonDefault()
{
  // One counter feeds both lambdas, so no two integer or double fields get the same value, and
  // each call of this function repeats the same sequence from 100.
  int k = 100;
  auto nextInt = [&] { return k++; };
  // Values like 1108.25 have a fractional part of a quarter, which binary holds exactly.
  auto nextDouble = [&] { return 1000.25 + k++; };

  T_MachineConfig& m = MachineConfig;
  m.PttPortNumber = nextInt();
  m.PttLineNr = nextInt();
  m.KeyerLineNr = nextInt();
  m.AlertBellLineNr = nextInt();
  m.AudioInputDevID = nextInt();
  m.AudioOutputDevID = nextInt();
  // Offsets of 0.125 and 0.375 per index are exact in binary. Index 0 gives 5512.125 for the 5512
  // rate, and index 5 gives 48000 - 2.25 = 47997.75; the first test checks both values by key.
  for (int i = 0; i < kNrCalibRates; ++i) {
    m.CalibADC[i] = kCalibNominalRates[i] + 0.125 * (i + 1);
    m.CalibDAC[i] = kCalibNominalRates[i] - 0.375 * (i + 1);
  }
  m.BufferedSpcLines = nextInt();
  // Negative and fractional values check that sign and decimals survive the written text.
  m.LocalMinusUTC = -5;
  m.DailyRtcError = 1.5e-7;
  m.DailyRtcReference = 1765400000.25;

  T_SndConfig& c = SndConfig;
  c.SampleRate = 22050;  // ranged fields: a value inside their range
  c.SampleRateDivisor = 4;
  c.GetAudioFromServer = 1;
  c.SendAudioToServer = 1;
  c.OwnAudioServerEnabled = 1;
  c.RightADChannelForServer = 1;
  c.RightDAChannelForServer = 1;
  // 255 is the longest text the loader keeps for these fields.
  SettingsCopyText(c.RemoteAudioServerName, Text("remote", 255).c_str());
  SettingsCopyText(c.OwnAudioServerName, Text("own", 255).c_str());
  c.StereoProcessing = 1;
  c.NrOfSamples = nextInt();
  c.Average = nextInt();
  c.WindowFunc = nextInt();
  c.ComplexFFT = nextInt();
  c.LogSpectrum = nextInt();
  c.FreqMin = nextDouble();
  c.FreqMax = nextDouble();
  // Negated, so that the minus sign goes through the file.
  c.FreqOffset = -nextDouble();
  c.AmplMin = -120.25;  // the level range stays within -150 .. +150 dB
  c.AmplMax = 20.5;
  SettingsCopyText(c.UserDbOffset, Text("db", 80).c_str());
  // Set directly to a fixed value rather than from the counter.
  c.RateDivisor = 243;
  c.FftInputAntiAlias = nextInt();
  c.SpectrumOrient = nextInt();
  c.SpectrumMirror = nextInt();
  c.SpectrumStyleNPos = nextInt();
  c.AmplitudeGrid = nextInt();
  c.FrequencyGrid = nextInt();
  c.FreqGridStyle = nextInt();
  SettingsCopyText(c.SpectrumRefFileName, Text("ref", 255).c_str());
  c.SpectrumRefVisible = nextInt();
  c.SpectrumRefSubtract = nextInt();
  c.SpectrumRefColor = nextInt();
  c.SpectrumBgColor = nextInt();
  c.SpectrumGridColor = nextInt();
  // Every pen gets its own value, so a wrong pen index shows up as a byte difference.
  for (auto& pen : c.SpectrumPenColor) pen = nextInt();
  c.FreqscaleBgColor = nextInt();
  c.FreqscaleFgColor = nextInt();
  c.WaterFreqGrid = nextInt();
  c.WaterGridColor = nextInt();
  c.WaterLabelTextColor = nextInt();
  c.WaterLabelTransparent = nextInt();
  c.WaterTimeGrid = nextInt();
  c.WaterTimeLabel = nextInt();
  c.TimeGridStyle = nextInt();
  c.TimeGridSeconds = nextInt();
  c.WaterScrollTime = nextInt();
  c.WaterLineWidth = 2;  // ranged fields: a value inside their range

  c.WaterScrollEnabled = nextInt();
  c.WaterfallAveraging = nextInt();
  // Set directly to fixed values rather than from the counter.
  c.ColorPalContrast = 201;
  c.ColorPalBrightness = 13;
  c.PlayInLoops = nextInt();
  c.PlayUpsampled = nextInt();
  c.PlayDownsampled = nextInt();
  c.WaveAnalysisAntiAlias = nextInt();
  c.ModifySpeed = nextInt();
  c.SpeedPercent = nextInt();
  c.WaveSaveDownsampled = nextInt();
  c.WaveSaveSampleRate = nextInt();
  c.WaveSaveAntiAlias = nextInt();
  c.WaveFileFormat = nextInt();
  c.InfoInHeader = nextInt();
  c.MaxFileSize = nextInt();
  c.DigimodeActive = nextInt();
  c.Dcf77Active = nextInt();
  c.ConnectSpectrumToInput = nextInt();
  c.ConnectGeneratorToInput = nextInt();
  // For i = 3 the value is 3.0625, whose four decimals fit the written format exactly.
  for (int i = 0; i < kNrGains; ++i) c.Gain[i] = i + 0.0625;  // "###0.####" keeps 4 decimals
  c.ConnectSlider1 = nextInt();
  c.NoiseLevel = -nextDouble();
  // A plain 1, because bool-like fields load any non-zero value as 1.
  c.NoiseOn = 1;
  c.AmModFreq = nextDouble();
  c.AmModFactor = nextDouble();
  c.AmModCarrier = nextDouble();
  c.AmModWave = nextInt();
  c.FmModFreq = nextDouble();
  c.FmModDeviation = nextDouble();
  c.FmModWave = nextInt();
  for (SineGenSettings& s : c.Sine) {
    s.SinFreq = nextDouble();
    s.SinAmpl = nextDouble();
    // Enabled differs from the other flags, so that a mix-up between these flags would change the
    // bytes.
    s.Enabled = false;
    s.AmMod = true;
    s.FmMod = true;
    s.Wave = nextInt();
    // A load sets this flag for every oscillator, so the saved-and-loaded record only matches if
    // it is already true here.
    s.ParamsChanged = true;  // what a load sets
  }
  c.MixerHilbertLength = nextInt();
  c.FreqMixerEnabled = true;
  c.MixerDcReject = true;
  c.MixerFrequency = nextDouble();
  c.MixerSideband = nextInt();
  c.StartSoundThread = 0;
  c.StartSoundInput = 0;
  c.StartSoundOutput = nextInt();
  c.StartSignalGenerator = nextInt();
  c.StartDigitalFilter = nextInt();
  c.DigitalFilterBypass = nextInt();
  for (int i = 0; i < kNrFilterChannels; ++i) {
    SettingsCopyText(c.CoeffFile[i], Text("coeff" + std::to_string(i), 255).c_str());
    SettingsCopyText(c.IIR2DesignFile[i], Text("iir" + std::to_string(i), 255).c_str());
    SettingsCopyText(c.FIR2DesignFile[i], Text("fir" + std::to_string(i), 255).c_str());
  }
  // Whole numbers only: these time fields are written as integers, so a fraction would not come
  // back.
  c.Time_From = 3600.0 + nextInt();
  c.Time_To = 7200.0 + nextInt();
  // Integral and negative; TimeInterval is also written as an integer.
  c.TimeInterval = -60.0;
  c.TimerActive = true;
  SettingsCopyText(c.PeriodicAction, Text("periodic", 255).c_str());
  c.ScheduleActive = true;
  for (int i = 0; i < kNrScheduleEntries; ++i) {
    c.Schedule[i].Time = nextInt();
    SettingsCopyText(c.Schedule[i].ActionCmd, Text("act" + std::to_string(i), 255).c_str());
  }
  c.CaptureOptions = nextInt();
  c.SequenceNr = nextInt();
  SettingsCopyText(c.SequenceName, Text("seq", 255).c_str());
  c.UseJpegFormat = 0;
  SettingsCopyText(c.DefinitionFileName, Text("edf", 255).c_str());
  // Stored with its .5, unlike the capture times, so it is written as a real number.
  c.NextWriteTime = 1765400000.5;
  c.MsgDisplay = nextInt();
  SettingsCopyText(c.CommandFileName, Text("cmd", 255).c_str());
  // 31 and 254 are the limits that LongTextsAreCutToTheirFieldLimits checks for these fields.
  SettingsCopyText(c.AboutMenuText, Text("menu", 31).c_str());
  SettingsCopyText(c.AboutInfoText, Text("info", 254).c_str());
  c.AboutIncludes = nextInt();
  for (int i = 0; i < kNrUserMenuEntries; ++i) {
    // 32 is the full length kept for both user menu texts.
    SettingsCopyText(c.UserMenu[i].MenuText, Text("um" + std::to_string(i), 32).c_str());
    SettingsCopyText(c.UserMenu[i].ProfileName, Text("up" + std::to_string(i), 32).c_str());
  }
  for (int i = 0; i < kNrFreqMarkers; ++i) {
    // 80 is the full length kept for the marker texts.
    SettingsCopyText(c.FreqMarker[i].Name, Text("name" + std::to_string(i), 80).c_str());
    SettingsCopyText(c.FreqMarker[i].SetProc, Text("set" + std::to_string(i), 80).c_str());
    SettingsCopyText(c.FreqMarker[i].GetFunc, Text("get" + std::to_string(i), 80).c_str());
  }
}

// Fields without a key: set to other values, and back to their defaults.
void SetKeylessFields(bool nonDefault)
{
  // The save writes no key for these fields. Setting them and then clearing them shows that a load
  // leaves them untouched.
  T_SndConfig& c = SndConfig;
  c.InputAntiAlias = nonDefault ? 1 : 0;
  c.SpectrumOn = nonDefault ? 0 : 1;
  SettingsCopyText(c.TxIdText, nonDefault ? "DL0ID" : "");
  c.MetronomeOn = nonDefault ? 1 : 0;
  c.GeneratorChannelMask = nonDefault ? 2 : 0;
  c.SecondMixer.FreqMixerEnabled = nonDefault;
  c.SecondMixer.MixerDcReject = nonDefault;
  c.SecondMixer.MixerFrequency = nonDefault ? 850.5 : 0.0;
  c.SecondMixer.MixerSideband = nonDefault ? 1 : 0;
}

// Puts the global settings back into the same state before each test and keeps their default bytes
// for comparison.
class SettingsIniTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A fixed program directory and instance 0 are set before the defaults are built, so every
    // test starts from the same settings.
    SetProgramDirectory("/opt/vt/");
    g_InstanceIndex = 0;
    SetDefaultSettings();
    // Snapshots of the defaults. Tests compare loads against these to show that a part was not
    // read.
    defaultMachine = Snapshot(MachineConfig);
    defaultSnd = Snapshot(SndConfig);
  }

  std::string Read(const std::string& section, const std::string& key)
  {
    // The sentinel tells an absent key apart from a key whose value is empty.
    return IniFile(file).ReadString(section, key, "<missing>");
  }

  vt_test::TempDir dir;
  // dir is declared before file, and members are built in declaration order, so dir already exists
  // when this initializer uses it.
  std::string file = dir.file("settings.ini");
  Bytes defaultMachine, defaultSnd;
};

TEST_F(SettingsIniTest, EveryFieldSurvivesSaveAndLoad)
{
  SetEveryFieldNonDefault();
  SetKeylessFields(true);
  // Mask 7 covers parts 1, 2 and 4: machine settings, sound settings and user menus, as
  // PartsNotInTheMaskAreNeitherWrittenNorRead shows.
  SaveSettingsToIni(file, 7);

  // The expected record is taken after the keyless fields are reset, because the load below starts
  // from defaults and never touches them.
  SetKeylessFields(false);  // never stored: a load into defaults leaves them at defaults
  const Bytes machine = Snapshot(MachineConfig);
  const Bytes snd = Snapshot(SndConfig);
  // Guards against a setter that changed nothing, which would make the round trip pass without
  // proving anything.
  ASSERT_NE(machine, defaultMachine);

  SetDefaultSettings();
  // The mask is filled before the load; the check after the load expects it cleared to 0.
  g_RedrawRequestMask = REDRAW_ALL;
  LoadSettingsFromIni(file, 7);
  // The byte offset of the first mismatch is reported, which points to the field that did not
  // survive.
  EXPECT_EQ(FirstDifference(Snapshot(MachineConfig), machine), -1) << "MachineConfig byte offset";
  EXPECT_EQ(FirstDifference(Snapshot(SndConfig), snd), -1) << "SndConfig byte offset";
  EXPECT_EQ(g_RedrawRequestMask, 0);

  // The key layout of the file, spot-checked by name.
  EXPECT_EQ(Read("SOUNDCARD", "Calib05512"), "5512.125");
  // CalibDAC[5] is 48000 - 0.375 * 6.
  EXPECT_EQ(Read("SOUNDCARD", "CalibDAC48000"), "47997.75");
  // The field is atomic, so load() reads its value for the text.
  EXPECT_EQ(Read("FFT_INPUT", "AntiAlias"), std::to_string(SndConfig.FftInputAntiAlias.load()));
  EXPECT_EQ(Read("FREQ_MARKERS", "GetFunc2"), std::string(SndConfig.FreqMarker[2].GetFunc));
  // Sine[1].Enabled was set false, so the flag is written as 0.
  EXPECT_EQ(Read("SIGNAL_GENERATOR", "Enabled1"), "0");
  EXPECT_EQ(Read("FILTER1", "IIR2DesignFile"), std::string(SndConfig.IIR2DesignFile[1]));
  EXPECT_EQ(Read("USER_MENU9", "ProfileName"), std::string(SndConfig.UserMenu[9].ProfileName));
  // Fields without a key leave nothing in their section.
  EXPECT_EQ(Read("SOUNDCARD", "InputAntiAlias"), "<missing>");
  EXPECT_EQ(Read("DISPLAY", "SpectrumOn"), "<missing>");
}

TEST_F(SettingsIniTest, LoadSetsEveryOscillatorChangedFlag)
{
  // An empty file holds no keys at all, yet the load still marks every oscillator as changed.
  vt_test::WriteWholeFile(file, "");
  LoadSettingsFromIni(file, 2);
  for (const SineGenSettings& s : SndConfig.Sine) EXPECT_TRUE(s.ParamsChanged);
}

TEST_F(SettingsIniTest, MissingKeysKeepValuesExceptTheFixedOnes)
{
  SetEveryFieldNonDefault();
  const Bytes before = Snapshot(SndConfig);
  // Kept to show that a missing key leaves this machine field unchanged.
  const int ptt = MachineConfig.PttLineNr;
  // The file holds only an unrelated section, so every settings key is missing.
  vt_test::WriteWholeFile(file, "[OTHER]\nx=1\n");
  LoadSettingsFromIni(file, 7);

  const T_MachineConfig& m = MachineConfig;
  const T_SndConfig& c = SndConfig;
  // Keys that are not simply kept when missing: a load without them writes these fixed values.
  EXPECT_EQ(m.AudioInputDevID, -1);
  EXPECT_EQ(m.AudioOutputDevID, -1);
  EXPECT_EQ(c.GetAudioFromServer, 0);
  EXPECT_EQ(c.SendAudioToServer, 0);
  EXPECT_EQ(c.OwnAudioServerEnabled, 0);
  EXPECT_EQ(c.RightADChannelForServer, 0);
  EXPECT_EQ(c.RightDAChannelForServer, 0);
  EXPECT_STREQ(c.RemoteAudioServerName, "");
  EXPECT_STREQ(c.OwnAudioServerName, "");
  EXPECT_EQ(c.UseJpegFormat, 1);
  EXPECT_EQ(c.MsgDisplay, 15);
  EXPECT_EQ(c.AboutIncludes, 2);
  for (const ScheduleEntry& e : c.Schedule) EXPECT_STREQ(e.ActionCmd, "capture");
  for (int i = 0; i < kNrFilterChannels; ++i) {
    EXPECT_STREQ(c.CoeffFile[i], "default.flt");
    EXPECT_STREQ(c.IIR2DesignFile[i], "default.flc");
    EXPECT_STREQ(c.FIR2DesignFile[i], "default.fir");
  }

  // Everything else kept its value: put the fixed ones back and compare the whole record.
  EXPECT_EQ(m.PttLineNr, ptt);
  // The setter repeats the same values, so it puts the fixed fields back; any other change then
  // shows in the whole-record comparison.
  SetEveryFieldNonDefault();
  EXPECT_EQ(FirstDifference(Snapshot(SndConfig), before), -1);
}

// A card rate the audio chain cannot run at (below 4,000 Hz a block of 4,096 samples takes over
// a second, above 192,000 Hz the sound service refuses it), or one that is no whole number, is
// not taken from a file: the rate stays as it was, and the note says which file, what and why.
TEST_F(SettingsIniTest, CardRateTheChainCannotRunAtIsNotTaken)
{
  // The expected reason texts. Each one follows the quoted rate in the note.
  const std::string range = " Hz cannot be used: the audio chain runs at 4000 to 192000 samples/sec";
  const std::string whole = "\" is no whole number of samples/sec";
  const struct {
    const char* text;
    int loaded;
    std::string why;  // follows the text in the note; "" when taken
  } cases[] = {{"2000", 8000, range},     {"3999", 8000, range},    {"0", 8000, range},
               {"-44100", 8000, range},   {"192001", 8000, range},  {"11024.9", 8000, whole},
               {"abc", 8000, whole},      {"44100x", 8000, whole},  {"", 8000, whole},
               {"4000", 4000, ""},        {"5512", 5512, ""},       {"192000", 192000, ""},
               {" 11025 ", 11025, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The rate and divisor are reset per case, so "stays 8000 Hz" and the divisor check hold for
    // each row.
    SndConfig.SampleRate = 8000;
    SndConfig.RateDivisor = 1;
    // RateDivisor in the same file shows that a refused rate does not stop the rest of the file
    // from loading.
    vt_test::WriteWholeFile(file, std::string("[SOUNDCARD]\nSampleRate=") + c.text +
                                      "\n[FFT_INPUT]\nRateDivisor=6\n");
    // Filled beforehand, so the empty-string check for accepted rates shows that the load cleared
    // the note.
    std::string note = "left over";
    // Loads only the part named by SETTINGS_PART_PROCESS and asks for a note on refused values.
    LoadSettingsFromIni(file, SETTINGS_PART_PROCESS, &note);
    EXPECT_EQ(SndConfig.SampleRate, c.loaded);
    EXPECT_EQ(SndConfig.RateDivisor, 6) << "the rest of the file is taken";
    if (!c.why.empty()) {
      EXPECT_NE(note.find(file), std::string::npos) << note;
      // Range rows quote the number bare, for example "the sample rate of 3999 Hz cannot be
      // used…". Whole-number rows put it in quotes, for example "the sample rate \"abc\" is no
      // whole number…".
      const std::string what = c.why == range ? std::string("the sample rate of ") + c.text
                                              : std::string("the sample rate \"") + c.text;
      EXPECT_NE(note.find(what + c.why), std::string::npos) << note;
      EXPECT_NE(note.find("The sample rate stays 8000 Hz."), std::string::npos) << note;
    } else {
      EXPECT_EQ(note, "");
    }
  }
}

TEST_F(SettingsIniTest, MsgDisplayIsZeroByDefaultButFifteenWhenMissing)
{
  // The default record holds 0 here, which is not the value a missing key gives.
  EXPECT_EQ(SndConfig.MsgDisplay, 0);
  // A file that does not exist counts as every key missing, so MsgDisplay takes its fixed value
  // 15.
  LoadSettingsFromIni(dir.file("no-such-file.ini"), 2);
  EXPECT_EQ(SndConfig.MsgDisplay, 15);
}

TEST_F(SettingsIniTest, ValuesThatDoNotConvertCountAsMissing)
{
  struct Case {
    const char* section;
    const char* key;
    const char* text;
    double expected;  // after loading over the defaults
  };
  // Each row starts from the defaults. A value that does not convert leaves the default (1200 for
  // FreqMax, 0 for FreqMin, 1 for Gain3, 16384 for NrOfSamples, 900 for TimeInterval). The
  // exception is MsgDisplay, which takes its fixed missing value.
  const Case cases[] = {
      {"DISPLAY", "FreqMax", "1200", 1200.0},
      {"DISPLAY", "FreqMax", "1.2E3", 1200.0},
      {"DISPLAY", "FreqMax", "1,2", 1200.0},  // kept
      {"DISPLAY", "FreqMin", "1,2", 0.0},     // kept
      {"DISPLAY", "FreqMin", "-7.5e-1", -0.75},
      {"DISPLAY", "FreqMin", "inf", 0.0},
      {"DISPLAY", "FreqMin", "", 0.0},
      {"DISPLAY", "AmplMin", "  -80.5  ", -80.5},
      {"CIRCUIT", "Gain3", "0.5", 0.5},
      {"CIRCUIT", "Gain3", "x", 1.0},
      {"FFT_INPUT", "NrOfSamples", "0x400", 1024},
      {"FFT_INPUT", "NrOfSamples", "$800", 2048},
      {"FFT_INPUT", "NrOfSamples", "512abc", 16384},
      {"FFT_INPUT", "NrOfSamples", "99999999999", 16384},
      {"INTERPRETER", "MsgDisplay", "abc", 15},  // fixed missing value
      {"INTERPRETER", "MsgDisplay", "3", 3},
      {"CAPTURE", "TimeInterval", "600", 600.0},
      {"CAPTURE", "TimeInterval", "600.5", 900.0},  // stored as an integer: kept
      {"CAPTURE", "TimerActive", "5", 1.0},         // bool: non-zero loads as 1
      {"SIGNAL_GENERATOR", "NoiseOn", "-3", 1.0},
      {"SIGNAL_GENERATOR", "Enabled0", "0", 0.0},
      {"SIGNAL_GENERATOR", "Wave2", "3", 3.0},
  };
  // Maps a key to the field it loads. An unknown key gives NaN, and NaN equals nothing, so a row
  // with a typing error fails.
  auto value = [](const std::string& key) -> double {
    const T_SndConfig& c = SndConfig;
    if (key == "FreqMax") return c.FreqMax;
    if (key == "FreqMin") return c.FreqMin;
    if (key == "AmplMin") return c.AmplMin;
    if (key == "Gain3") return c.Gain[3];
    if (key == "NrOfSamples") return c.NrOfSamples;
    if (key == "MsgDisplay") return c.MsgDisplay;
    if (key == "TimeInterval") return c.TimeInterval;
    if (key == "TimerActive") return c.TimerActive;
    if (key == "NoiseOn") return c.NoiseOn;
    if (key == "Enabled0") return c.Sine[0].Enabled;
    if (key == "Wave2") return c.Sine[2].Wave;
    return std::nan("");
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.key) + "=" + k.text);
    // Defaults are rebuilt for every row, so a value that does not convert is compared against the
    // default and not against the previous row.
    SetDefaultSettings();
    vt_test::WriteWholeFile(file, std::string("[") + k.section + "]\n" + k.key + "=" + k.text + "\n");
    LoadSettingsFromIni(file, 2);
    EXPECT_EQ(value(k.key), k.expected);
  }
}

TEST_F(SettingsIniTest, LongTextsAreCutToTheirFieldLimits)
{
  // 400 characters are more than any of these fields holds.
  const std::string longText(400, 'q');
  vt_test::WriteWholeFile(file,
                          "[ABOUT]\nMenuText=" + longText + "\nInfoText=" + longText +
                              "\n[FFT_OUTPUT]\nUserDbOffset=" + longText +
                              "\n[FREQ_MARKERS]\nSetProc1=" + longText +
                              "\n[CAPTURE]\nSequenceName=" + longText +
                              "\n[USER_MENU3]\nMenuText=" + longText + "\nProfileName=" + longText +
                              "\n");
  // Mask 6 loads the sound settings and the user menus, the parts these sections belong to.
  LoadSettingsFromIni(file, 6);
  const T_SndConfig& c = SndConfig;
  EXPECT_EQ(std::strlen(c.AboutMenuText), 31u);
  EXPECT_EQ(std::strlen(c.AboutInfoText), 254u);
  EXPECT_EQ(std::strlen(c.UserDbOffset), 80u);
  EXPECT_EQ(std::strlen(c.FreqMarker[1].SetProc), 80u);
  EXPECT_EQ(std::strlen(c.SequenceName), 255u);
  EXPECT_EQ(std::strlen(c.UserMenu[3].MenuText), 32u);
  EXPECT_EQ(std::strlen(c.UserMenu[3].ProfileName), 32u);
}

TEST_F(SettingsIniTest, PartsNotInTheMaskAreNeitherWrittenNorRead)
{
  SetEveryFieldNonDefault();
  const Bytes allMachine = Snapshot(MachineConfig);
  const Bytes allSnd = Snapshot(SndConfig);
  // The full file that each part is read from below.
  SaveSettingsToIni(file, 7);

  // Writing: which sections and keys each part puts into an empty file.
  struct WriteCase {
    int parts;
    const char* section;
    const char* key;
    bool present;
  };
  // Each part is saved alone into its own file. A row checks whether a key is present. Part 8 is
  // outside the bits 1, 2 and 4 and writes no DISPLAY key.
  const WriteCase writes[] = {
      {1, "PTT_CONTROL", "PttLineNr", true},     {1, "SOUNDCARD", "Calib44100", true},
      {1, "SOUNDCARD", "SampleRate", false},     {1, "ABOUT", "Info1", false},
      {1, "USER_MENU0", "MenuText", false},      {2, "SOUNDCARD", "SampleRate", true},
      {2, "SOUNDCARD", "AudioInputDevID", false}, {2, "MEMORY", "BufferedSpcLines", false},
      {2, "EXPORT", "NextWriteTime", true},      {2, "USER_MENU0", "MenuText", false},
      {4, "USER_MENU0", "MenuText", true},       {4, "DISPLAY", "FreqMin", false},
      {4, "SYSTEM", "LocalMinusUTC", false},     {8, "DISPLAY", "FreqMin", false},
  };
  for (const WriteCase& w : writes) {
    SCOPED_TRACE("parts " + std::to_string(w.parts) + " " + w.section + "." + w.key);
    // Rows with the same mask share one file; saving the same part again keeps the same key set.
    const std::string one = dir.file("part" + std::to_string(w.parts) + ".ini");
    SaveSettingsToIni(one, w.parts);
    EXPECT_EQ(IniFile(one).ValueExists(w.section, w.key), w.present);
  }

  // Reading: each part alone from the full file.
  UserMenuEntry allMenu[kNrUserMenuEntries];
  // The user menus are compared separately because part 2 loads the rest of SndConfig but not the
  // menus.
  std::memcpy(allMenu, SndConfig.UserMenu, sizeof allMenu);
  SetDefaultSettings();
  UserMenuEntry defaultMenu[kNrUserMenuEntries];
  std::memcpy(defaultMenu, SndConfig.UserMenu, sizeof defaultMenu);
  // Compares the live menu array byte for byte with an expected copy.
  auto menuIs = [](const UserMenuEntry* expected) {
    return std::memcmp(SndConfig.UserMenu, expected, sizeof SndConfig.UserMenu) == 0;
  };

  SetDefaultSettings();
  // Part 1 brings in only the machine record; the sound record must stay at its defaults.
  LoadSettingsFromIni(file, 1);
  EXPECT_EQ(Snapshot(MachineConfig), allMachine);
  EXPECT_EQ(Snapshot(SndConfig), defaultSnd);

  SetDefaultSettings();
  LoadSettingsFromIni(file, 2);
  EXPECT_EQ(Snapshot(MachineConfig), defaultMachine);
  EXPECT_TRUE(menuIs(defaultMenu));
  // Copying the full menus in makes the whole record comparable with the fully saved one.
  std::memcpy(SndConfig.UserMenu, allMenu, sizeof allMenu);
  EXPECT_EQ(FirstDifference(Snapshot(SndConfig), allSnd), -1);

  SetDefaultSettings();
  LoadSettingsFromIni(file, 4);
  EXPECT_EQ(Snapshot(MachineConfig), defaultMachine);
  EXPECT_TRUE(menuIs(allMenu));
  // After the menus alone are checked, the default menus are put back, so the rest must equal the
  // defaults.
  std::memcpy(SndConfig.UserMenu, defaultMenu, sizeof defaultMenu);
  EXPECT_EQ(Snapshot(SndConfig), defaultSnd);

  // Parts 0 changes nothing but the redraw request mask.
  SetDefaultSettings();
  // The mask is set before loading with mask 0; the load must still clear it, while every field
  // stays unchanged.
  g_RedrawRequestMask = REDRAW_ALL;
  LoadSettingsFromIni(file, 0);
  EXPECT_EQ(Snapshot(MachineConfig), defaultMachine);
  EXPECT_EQ(Snapshot(SndConfig), defaultSnd);
  EXPECT_EQ(g_RedrawRequestMask, 0);
}

TEST_F(SettingsIniTest, AboutBeginsWithTheInfoTexts)
{
  SaveSettingsToIni(file, 2);
  IniFile ini(file);
  // Keys come back in file order, so Info1 and Info2 must be written before any other ABOUT key.
  const std::vector<std::string> keys = ini.ReadSection("ABOUT");
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(keys[0], "Info1");
  EXPECT_EQ(keys[1], "Info2");
  EXPECT_EQ(ini.ReadString("ABOUT", "Info1", ""), "Configuration file for Vartumo");
  // Build date as Mmm dd yyyy: English month, day padded with a blank to two characters.
  const std::string info2 = ini.ReadString("ABOUT", "Info2", "");
  const std::string prefix = "Compilation date ";
  // The date has 11 characters: three for the month, a blank, two for the day, a blank and four
  // for the year.
  ASSERT_EQ(info2.size(), prefix.size() + 11) << info2;
  EXPECT_EQ(info2.substr(0, prefix.size()), prefix);
  const std::string date = info2.substr(prefix.size());
  const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const size_t month = months.find(date.substr(0, 3));
  // The offset must be a multiple of 3, so a match that straddles two names (such as "anF" at
  // offset 1) is refused.
  EXPECT_TRUE(month != std::string::npos && month % 3 == 0) << date;
  // A day written as " 7" gives 0 + 7 and "17" gives 10 + 7.
  const int day = (date[4] == ' ' ? 0 : (date[4] - '0') * 10) + (date[5] - '0');
  EXPECT_TRUE(date[3] == ' ' && date[6] == ' ') << date;
  // A two-digit day may not start with '0', so days below 10 must be padded with a blank.
  EXPECT_TRUE(day >= 1 && day <= 31 && (date[4] == ' ' || date[4] != '0')) << date;
  // Everything from offset 7 on must be digits: the year.
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[5])) &&
              date.find_first_not_of("0123456789", 7) == std::string::npos) << date;

  // The loader does not read them back into any text.
  vt_test::WriteWholeFile(file, "[ABOUT]\nInfo1=x\nInfo2=y\n");
  // The Info keys are loaded with part 2, and the About texts must stay empty.
  LoadSettingsFromIni(file, 2);
  EXPECT_STREQ(SndConfig.AboutMenuText, "");
  EXPECT_STREQ(SndConfig.AboutInfoText, "");
}

TEST_F(SettingsIniTest, NumbersAreWrittenInTheirFormats)
{
  struct Case {
    void (*set)();
    const char* section;
    const char* key;
    const char* text;
  };
  // The rows cover the written formats. Reals use up to 15 significant digits with no trailing
  // zeros, and gains keep four decimals (0.123456 gives 0.1235, 0.00004 gives 0). Integer fields
  // cut toward zero (900.7 gives 900, -3.9 gives -3), a value too large is capped at 2147483647,
  // and NaN is written as 0.
  const Case cases[] = {
      {[] { SndConfig.FreqMax = 1200.0; }, "DISPLAY", "FreqMax", "1200"},
      {[] { SndConfig.FreqMax = 12.3; }, "DISPLAY", "FreqMax", "12.3"},
      {[] { SndConfig.FreqMax = 1.0 / 3.0; }, "DISPLAY", "FreqMax", "0.333333333333333"},
      {[] { SndConfig.AmplMin = -100.0; }, "DISPLAY", "AmplMin", "-100"},
      {[] { MachineConfig.CalibADC[4] = 44100.5; }, "SOUNDCARD", "Calib44100", "44100.5"},
      {[] { SndConfig.Gain[0] = 0.123456; }, "CIRCUIT", "Gain0", "0.1235"},
      {[] { SndConfig.Gain[0] = 2.0; }, "CIRCUIT", "Gain0", "2"},
      {[] { SndConfig.Gain[0] = 0.00004; }, "CIRCUIT", "Gain0", "0"},
      {[] { SndConfig.Gain[0] = 12345.5; }, "CIRCUIT", "Gain0", "12345.5"},
      {[] { SndConfig.Gain[0] = -0.5; }, "CIRCUIT", "Gain0", "-0.5"},
      {[] { SndConfig.TimeInterval = 900.7; }, "CAPTURE", "TimeInterval", "900"},
      {[] { SndConfig.TimeInterval = -3.9; }, "CAPTURE", "TimeInterval", "-3"},
      {[] { SndConfig.Time_From = 1e12; }, "CAPTURE", "Time_From", "2147483647"},
      {[] { SndConfig.Time_To = std::nan(""); }, "CAPTURE", "Time_To", "0"},
      {[] { SndConfig.Sine[1].AmMod = true; }, "SIGNAL_GENERATOR", "AmMod1", "1"},
      {[] { SndConfig.SpectrumRefColor = 0xFF7F7F; }, "SPECTRUM_REF", "Color", "16744319"},
      {[] { MachineConfig.LocalMinusUTC = -11; }, "SYSTEM", "LocalMinusUTC", "-11"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.section) + "." + k.key);
    SetDefaultSettings();
    k.set();
    // Mask 3 writes the machine and sound parts, which hold every key these rows read.
    SaveSettingsToIni(file, 3);
    EXPECT_EQ(Read(k.section, k.key), k.text);
  }
}

TEST_F(SettingsIniTest, SaveKeepsForeignSectionsAndSkipsBlankUserMenuEntries)
{
  // The old file holds a foreign section, a foreign key inside a known section and two menu
  // entries. The save is expected to keep all of these.
  vt_test::WriteWholeFile(file,
                          "[MAIN_WINDOW]\nLeft=5\n[DISPLAY]\nMyKey=7\n"
                          "[USER_MENU1]\nMenuText=Old\nProfileName=old.usr\n"
                          "[USER_MENU2]\nMenuText=Old2\nProfileName=old2.usr\n");
  // An empty menu text is not saved, so the old "Old" in the file stays.
  SettingsCopyText(SndConfig.UserMenu[1].MenuText, "");
  // A text starting with a blank counts as blank too; the check expects "Old2" to remain.
  SettingsCopyText(SndConfig.UserMenu[2].MenuText, " blank first");
  // A text starting with a non-ASCII byte is not treated as blank and is written.
  SettingsCopyText(SndConfig.UserMenu[3].MenuText, "\xC3\x9C" "bertragung");  // UTF-8 letter
  // Entry 4 gets only a profile name starting with a tab. The check expects no MenuText key in its
  // section.
  SettingsCopyText(SndConfig.UserMenu[4].ProfileName, "\tprofile");
  SaveSettingsToIni(file, 6);

  EXPECT_EQ(Read("MAIN_WINDOW", "Left"), "5");
  EXPECT_EQ(Read("DISPLAY", "MyKey"), "7");
  EXPECT_EQ(Read("USER_MENU1", "MenuText"), "Old");
  EXPECT_EQ(Read("USER_MENU2", "MenuText"), "Old2");
  EXPECT_EQ(Read("USER_MENU3", "MenuText"), "\xC3\x9C" "bertragung");
  EXPECT_EQ(Read("USER_MENU4", "MenuText"), "<missing>");
  // An entry left at its default is written with the default profile name.
  EXPECT_EQ(Read("USER_MENU5", "ProfileName"), "MyProf6");
}

TEST_F(SettingsIniTest, SaveFailureNamesTheFullPath)
{
  // The parent directory does not exist, so the write cannot succeed.
  const std::string bad = dir.file("missing-dir/settings.ini");
  try {
    SaveSettingsToIni(bad, 7);
    FAIL() << "no exception";
  } catch (const EIniFileError& e) {
    // The message carries the path exactly as passed in.
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + bad);
  }
}

// A settings file that is no regular file of sane size is not read: the settings start from
// their defaults, the refusal is reported, and a later save leaves the file as it is.
TEST_F(SettingsIniTest, FileThatIsNoRegularFileOfSaneSizeIsNotReadNorWritten)
{
  // What a load from no file at all gives (the keys with a fixed value when missing included).
  LoadSettingsFromIni(dir.file("none.ini"), 7);
  // The reference: what defaults plus "every key missing" give, including the fixed values such
  // keys take.
  const Bytes noFileMachine = Snapshot(MachineConfig), noFileSnd = Snapshot(SndConfig);

  std::vector<std::string> debugLines;
  // Collects each debug line, so the test can check that exactly one refusal is reported.
  SetDebugSink([&](const std::string& line) { debugLines.push_back(line); });
  const struct {
    const char* what;
    bool link;           // a link to /dev/zero, else a settings file made larger than the limit
    const char* reason;  // after the full path
  } cases[] = {
      {"larger than the limit", false, " is larger than 16 MB"},
      {"link to /dev/zero", true, " is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file(c.link ? "link.ini" : "large.ini");
    std::uintmax_t size = 0;
    std::string head;
    if (c.link) {
      // Reading a link to /dev/zero would never end, so it must be refused before any read.
      std::filesystem::create_symlink("/dev/zero", path);
    } else {
      SetEveryFieldNonDefault();
      SaveSettingsToIni(path, 7);
      // truncate extends the file with zero bytes to one byte past the limit.
      ASSERT_EQ(::truncate(path.c_str(), IniFile::kMaxFileSize + 1), 0);
      // Size and first 4096 bytes are kept to show that the later save does not touch the file.
      size = std::filesystem::file_size(path);
      head = vt_test::ReadWholeFile(path).substr(0, 4096);
    }
    SetDefaultSettings();
    debugLines.clear();
    LoadSettingsFromIni(path, 7);
    // ASSERT stops the test at the first mismatch, so no later check runs on wrong state.
    ASSERT_EQ(FirstDifference(Snapshot(MachineConfig), noFileMachine), -1);
    ASSERT_EQ(FirstDifference(Snapshot(SndConfig), noFileSnd), -1);
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_EQ(debugLines[0], "Settings file not read: " + path + c.reason +
                                 ". The settings keep their values (the defaults at start-up); "
                                 "the file is not written.");
    try {
      // A file that was not read must not be overwritten, so the save has to throw.
      SaveSettingsToIni(path, 7);
      ADD_FAILURE() << "the save should fail";
    } catch (const EIniFileError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
    if (c.link) {
      EXPECT_TRUE(std::filesystem::is_symlink(path));
      EXPECT_EQ(std::filesystem::read_symlink(path), "/dev/zero");
    } else {
      EXPECT_EQ(std::filesystem::file_size(path), size);
      EXPECT_EQ(vt_test::ReadWholeFile(path).substr(0, 4096), head);
    }
  }
  SetDebugSink(nullptr);
}

// A settings file that is there but could not be read reads as empty, and a later write would
// replace the user's settings with the few keys written since. Only a missing file is created;
// every other file is said (with its name and the system's error) and keeps its bytes, whether
// one key is written through IniFile or the settings are loaded and saved. A file without write
// permission bits is kept too, also when the test runs as root.
TEST_F(SettingsIniTest, OnlyAMissingFileIsCreatedEveryOtherFileKeepsItsBytes)
{
  // An ordinary user for the unreadable file when the test runs as root: root reads any file,
  // so only a user without read permission sees the failed read.
  constexpr uid_t kUser = 65534;
  // As root, permission bits do not stop a read, so the unreadable row has to switch user.
  const bool root = ::geteuid() == 0;
  enum class Kind { Missing, Fifo, NoReadPermission, DescriptorLimit, ReadOnly };
  const struct {
    const char* what;
    Kind kind;
    std::string reason;  // said after the full path; "" when the file was read (or is missing)
  } cases[] = {
      {"missing", Kind::Missing, ""},
      {"FIFO", Kind::Fifo, " is not a regular file"},
      {"no read permission", Kind::NoReadPermission, std::string(": ") + std::strerror(EACCES)},
      {"descriptor limit", Kind::DescriptorLimit, std::string(": ") + std::strerror(EMFILE)},
      {"read-only", Kind::ReadOnly, ""},
  };
  // CRLF line ends, and the byte comparison later shows that the file is not rewritten in another
  // form.
  const std::string old = "[MAIN_WINDOW]\r\nLeft=1\r\n[WATCH]\r\nkept=the user's list\r\n";
  std::vector<std::string> debugLines;
  SetDebugSink([&](const std::string& line) { debugLines.push_back(line); });
  for (const auto& c : cases) {
    // Each kind is run twice: once writing one key through IniFile and once with a full load and
    // save.
    for (const bool save : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (save ? ", save" : ", write one key"));
      // A new directory per run, so each file kind starts from scratch.
      vt_test::TempDir here;
      const std::string path = here.file("SETTINGS.INI");
      if (c.kind == Kind::Fifo) {
        // Opening a FIFO for reading waits for a writer; the watchdog below reports if the code
        // got stuck there.
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      } else if (c.kind != Kind::Missing) {
        vt_test::WriteWholeFile(path, old);
      }
      if (c.kind == Kind::ReadOnly) {
        // Read-only: readable, so the read succeeds, but the write must fail and leave the bytes.
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
      }
      const bool asUser = c.kind == Kind::NoReadPermission && root;
      if (c.kind == Kind::NoReadPermission) {
        ASSERT_EQ(::chmod(path.c_str(), 0200), 0);  // writable, not readable
        if (asUser) {
          // The directory and file are given to that user. The effective user is switched only to
          // check access below.
          ASSERT_EQ(::chown(here.path().c_str(), kUser, kUser), 0);
          ASSERT_EQ(::chown(path.c_str(), kUser, kUser), 0);
          ASSERT_EQ(::seteuid(kUser), 0);
        }
        // What the row is about: the file can be written by this user but not read.
        const int w = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        const int r = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int readError = errno;
        if (w >= 0) ::close(w);
        if (r >= 0) ::close(r);
        if (asUser) {
          // Back to root before the ASSERTs, because a failing ASSERT returns early and would
          // leave the test running as the other user.
          ASSERT_EQ(::seteuid(0), 0);
        }
        ASSERT_GE(w, 0);
        ASSERT_LT(r, 0);
        ASSERT_EQ(readError, EACCES);
      }

      // The read and the write run as that user; the read of the descriptor-limit row runs at
      // the limit, which is lifted again before the write (descriptors are freed while the
      // program runs).
      struct rlimit oldLimit {};
      ::getrlimit(RLIMIT_NOFILE, &oldLimit);
      // Called just before the read. It switches user for the unreadable row and lowers the
      // descriptor limit for the limit row.
      const auto startRead = [&] {
        if (asUser) {
          ASSERT_EQ(::seteuid(kUser), 0);
        }
        if (c.kind == Kind::DescriptorLimit) {
          // open returns the lowest free number. Setting the soft limit to that number leaves no
          // free descriptor, so the next open fails with EMFILE. For example, with 0 to 5 in use,
          // lowest is 6 and the limit becomes 6.
          const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
          ASSERT_GE(lowest, 0);
          ::close(lowest);
          struct rlimit atLimit = oldLimit;
          atLimit.rlim_cur = static_cast<rlim_t>(lowest);
          ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &atLimit), 0);
        }
      };
      const auto endRead = [&] {
        // Restores the limit. It runs inside the try after the read and again after the catch, in
        // case an exception skipped the first call; a second call sets the same value.
        if (c.kind == Kind::DescriptorLimit) ::setrlimit(RLIMIT_NOFILE, &oldLimit);
      };
      debugLines.clear();
      std::string loadError, writeError;
      // Watches the path for an open() that blocks; Fired() is checked after the run.
      vt_test::FifoWatchdog watchdog(path);
      try {
        startRead();
        if (save) {
          LoadSettingsFromIni(path, 7);
          endRead();
          SaveSettingsToIni(path, 7);
        } else {
          IniFile ini(path);
          endRead();
          // The load error text must name the path and the reason, or be empty when the file was
          // read or is missing.
          loadError = ini.LoadError();
          ini.WriteString("MAIN_WINDOW", "Left", "7");
          ini.UpdateFile();
        }
      } catch (const EIniFileError& e) {
        writeError = e.what();
      }
      // Undoes the lowered limit when an exception skipped the call inside the try.
      endRead();
      if (asUser) {
        ASSERT_EQ(::seteuid(0), 0);
      }
      EXPECT_FALSE(watchdog.Fired()) << "waited in open()";

      // For example, the FIFO row expects "<path> is not a regular file".
      const std::string said = c.reason.empty() ? "" : path + c.reason;
      if (save) {
        const std::vector<std::string> expected =
            said.empty() ? std::vector<std::string>{}
                         : std::vector<std::string>{
                               "Settings file not read: " + said +
                               ". The settings keep their values (the defaults at start-up); "
                               "the file is not written."};
        EXPECT_EQ(debugLines, expected);
      } else {
        EXPECT_EQ(loadError, said);
      }
      // Only a missing file is created. The written key, or the save's Info1 text, must be found
      // in it.
      if (c.kind == Kind::Missing) {
        EXPECT_EQ(writeError, "");
        const IniFile written(path);
        if (save)
          EXPECT_EQ(written.ReadString("ABOUT", "Info1", ""), "Configuration file for Vartumo");
        else
          EXPECT_EQ(written.ReadString("MAIN_WINDOW", "Left", ""), "7");
        continue;
      }
      // Every other kind must report the failed write with the full path.
      EXPECT_EQ(writeError, "Unable to write to " + path);
      if (c.kind == Kind::Fifo) {
        struct stat st {};
        // lstat confirms that the path is still a FIFO and was not replaced by a regular file.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
      } else {
        EXPECT_EQ(vt_test::ReadWholeFile(path), old);
      }
    }
  }
  SetDebugSink(nullptr);
}

TEST_F(SettingsIniTest, RelativeNamesAreTakenFromTheWorkingDirectory)
{
  // The working directory is changed for this test and restored before the checks.
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  SndConfig.SampleRate = 8000;
  SaveSettingsToIni("rel.ini", 2);
  // Changed after the save, so only a load from the same relative file can bring 8000 back.
  SndConfig.SampleRate = 1;
  LoadSettingsFromIni("rel.ini", 2);
  std::filesystem::current_path(old);
  EXPECT_EQ(SndConfig.SampleRate, 8000);
  // The relative name must have resolved inside the test directory.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "rel.ini"));
}

}  // namespace
