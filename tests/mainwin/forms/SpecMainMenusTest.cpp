// The main window's pop-up menus and display switches: every item once, the pages they open,
// the settings they toggle with the redraw request, the layout switches' edge cases, the alert
// bits, the spectrum and sound-output switches, the control panel and the reference items; one
// table triggers every item with all windows in place, and the opening handlers' marks.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

#include "control/forms/CircuitForm.h"
#include "control/forms/ConfigDlg.h"
#include "control/forms/FilterControlForm.h"
#include "control/forms/GeneratorForm.h"
#include "digimode/DigimodeEngine.h"
#include "digimode/forms/DCF77Form.h"
#include "digimode/forms/TerminalForm.h"
#include "engine/RedrawRequest.h"
#include "engine/SettingsIni.h"
#include "engine/SndConfig.h"
#include "engine/forms/DebugForm.h"
#include "engine/forms/DialogHooks.h"
#include "engine/forms/HelpHook.h"
#include "imaging/forms/PicViewForm.h"
#include "interp/SpectrumAlert.h"
#include "interp/forms/AlertDlg.h"
#include "interp/forms/CommandForm.h"
#include "interp/forms/ExportForm.h"
#include "interp/forms/MenuDefU.h"
#include "interp/forms/PeriodicActionForm.h"
#include "interp/forms/WatchForm.h"
#include "mainwin/forms/AboutU.h"
#include "mainwin/forms/MonScope.h"
#include "mainwin/forms/PaletteEditor.h"
#include "mainwin/forms/SecondSpectrogram.h"
#include "mainwin/forms/SpecImage.h"
#include "tests/mainwin/forms/MainWindowFixture.h"

namespace {

// Test double for the audio-thread link: the window reads `exists`, `suspended` and `wanted` back
// through the getters, and the counters record how often each command arrived, so a test can set
// the thread's state before a menu opens and check afterwards what an item asked for.
struct OutputLink : CSoundThreadLink {
  bool exists = false;
  bool suspended = false;
  bool wanted = false;
  // Counts every call of SetSoundOutputWanted, whatever the value, so two calls are expected after
  // one start and one stop.
  int calls = 0;
  int created = 0;
  int terminated = 0;
  bool ThreadExists() const override { return exists; }
  bool ThreadSuspended() const override { return suspended; }
  // Only counts; no thread is started, so `exists` stays as the test set it.
  void CreateThread() override { ++created; }
  // Counts the request and always reports success, without clearing `exists`.
  bool TerminateThread() override
  {
    ++terminated;
    return true;
  }
  void SetSoundOutputWanted(bool w) override
  {
    wanted = w;
    ++calls;
  }
  bool SoundOutputWanted() const override { return wanted; }
};

// Fixture for the main window's menus: builds the window, installs `link` as its audio-thread link
// and creates a fresh configuration dialog for every test.
class MenusTest : public MainWindowTest {
protected:
  // The order matters: the base setup comes first, then the window is made, and only then is the
  // link installed on it.
  void SetUp() override
  {
    MainWindowTest::SetUp();
    Make();
    SetSoundThreadLink(&link);
    // A new ConfigDlg for each test, so the page and visibility left by one test never reach the
    // next.
    ConfigDlg = new TConfigDlg;
  }
  // The file-dialog hook is cleared here because tests install lambdas that capture their own
  // locals; left in place, a later dialog would call into a finished test's stack.
  void TearDown() override
  {
    TDialogHooks::FileDialogHook = nullptr;
    // The dialog is deleted and its global reset to null before the base teardown runs.
    delete ConfigDlg;
    ConfigDlg = nullptr;
    MainWindowTest::TearDown();
  }
  // Looks up the action by object name among all of the window's descendants and fails the test
  // unless exactly one matches; returns null when there is none and the first match when there are
  // several.
  QAction* Action(const char* name)
  {
    const auto all = form->findChildren<QAction*>(name);
    EXPECT_EQ(all.size(), 1) << name;
    return all.isEmpty() ? nullptr : all[0];
  }
  // Lives as long as the fixture; the window keeps a pointer to it after SetSoundThreadLink.
  OutputLink link;
};

TEST_F(MenusTest, PageOpenersShowTheirPage)
{
  struct Case { const char* action; const char* page; };
  const Case cases[] = {
      {"Menu_FFTsettings", "TS_FFT_Settings"},   {"Menu_SpecPlotConfig", "TS_SpectrumDisplay"},
      {"Menu_WaterConfig", "TS_SpectrumDisplay"}, {"Menu_DisplayColors", "Ts_ExtDisplay"},
      {"Menu_WaterDisplayColors", "Ts_ExtDisplay"}, {"MM_WaveFileSettings", "TS_WaveFile"},
      {"Menu_PopSpectrumRef", "TS_FreqRespCalib"},
  };
  // Each case hides the dialog first, so its visibility afterwards can only come from this
  // trigger.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    ConfigDlg->hide();
    QAction* a = Action(c.action);
    ASSERT_NE(a, nullptr);
    a->trigger();
    EXPECT_TRUE(ConfigDlg->isVisible());
    // Compared by object name, which lets several items share one page, for example three items
    // all opening TS_SpectrumDisplay.
    EXPECT_EQ(ConfigDlg->PC_Config->currentWidget()->objectName(), c.page);
  }
  // The control panel's button and the colour bar's dB scale open the display page too; the
  // scale puts the focus on the lowest amplitude.
  ConfigDlg->hide();
  form->findChild<QPushButton*>("Btn_DisplaySettings")->click();
  EXPECT_EQ(ConfigDlg->PC_Config->currentWidget(), ConfigDlg->TS_SpectrumDisplay);
  // Moved back to the first page, so that the next check shows the legend click itself selecting
  // the display page.
  ConfigDlg->PC_Config->setCurrentIndex(0);
  form->Img_ColorLegendScale->OnClick();
  EXPECT_EQ(ConfigDlg->PC_Config->currentWidget(), ConfigDlg->TS_SpectrumDisplay);
  // The legend click also moves the focus, which sends the user straight to the lowest-amplitude
  // field.
  EXPECT_EQ(ConfigDlg->focusWidget(), ConfigDlg->Ed_AmplMin);
}

TEST_F(MenusTest, SwitchesToggleTheirSettingAndRequestARedraw)
{
  struct Case { const char* action; AtomicField<int>* field; };
  const Case cases[] = {
      {"Menu_SpecAmplitudeScale", &SndConfig.AmplitudeGrid},
      {"Menu_SpecFrequencyScale", &SndConfig.FrequencyGrid},
      {"Menu_SpecRotated", &SndConfig.SpectrumOrient},
      {"Menu_WaterRotated90", &SndConfig.SpectrumOrient},
      {"Menu_WaterTimeScale", &SndConfig.WaterTimeGrid},
      {"Menu_WaterFreqScale", &SndConfig.WaterFreqGrid},
  };
  // Each item is triggered twice: the first trigger must flip its field and ask for a full redraw,
  // and the second must restore the starting value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    QAction* a = Action(c.action);
    ASSERT_NE(a, nullptr);
    // The restoring check only holds for fields that start at 0 or 1; a field at 2 would flip to 0
    // and then to 1.
    const int before = *c.field;
    // Cleared before each trigger, so the mask only shows what this trigger requested.
    g_RedrawRequestMask = 0;
    a->trigger();
    // Nonzero becomes 0 and zero becomes 1; for example, AmplitudeGrid at 1 must read 0.
    EXPECT_EQ(int(*c.field), before ? 0 : 1);
    EXPECT_EQ(int(g_RedrawRequestMask), REDRAW_ALL);
    a->trigger();
    EXPECT_EQ(int(*c.field), before);
  }
  // The pop-ups check them from the settings.
  SndConfig.AmplitudeGrid = 0;
  SndConfig.FrequencyGrid = 1;
  SndConfig.WaterTimeGrid = 1;
  SndConfig.WaterFreqGrid = 0;
  // The opening handlers of both pop-ups set the checkmarks, so they are called before the checks
  // are read.
  form->PopupSpectrumPopup();
  form->Popup_WaterfallPopup();
  EXPECT_FALSE(Action("Menu_SpecAmplitudeScale")->isChecked());
  EXPECT_TRUE(Action("Menu_SpecFrequencyScale")->isChecked());
  EXPECT_TRUE(Action("Menu_WaterTimeScale")->isChecked());
  EXPECT_FALSE(Action("Menu_WaterFreqScale")->isChecked());
}

TEST_F(MenusTest, GraphAndWaterfallVisibilityFollowTheStyleTable)
{
  // `from` is the style value before the trigger and `to` the value after it; the "2" items are
  // the waterfall pop-up's copies and must map the same way as the graph pop-up's items.
  struct Case { const char* action; int from, to; };
  const Case cases[] = {
      {"Menu_SpectrumGraphVisible", 0, 2}, {"Menu_SpectrumGraphVisible", 1, 0},
      {"Menu_SpectrumGraphVisible", 2, 0}, {"Menu_SpectrumGraphVisible", 3, 0},
      {"Menu_SpectrumGraphVisible2", 3, 0}, {"Menu_WaterfallVisible", 0, 3},
      {"Menu_WaterfallVisible", 1, 3},     {"Menu_WaterfallVisible", 2, 3},
      {"Menu_WaterfallVisible", 3, 2},     {"Menu_WaterfallVisible2", 3, 2},
  };
  // Each row starts from its own `from`, so the table covers every starting style for both items
  // independently.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.action << " from " << c.from);
    SndConfig.SpectrumStyleNPos = c.from;
    g_RedrawRequestMask = 0;
    Action(c.action)->trigger();
    EXPECT_EQ(int(SndConfig.SpectrumStyleNPos), c.to);
    EXPECT_EQ(int(g_RedrawRequestMask), REDRAW_ALL);
  }
  // With style 3, both pop-ups must mark the graph items and neither waterfall item.
  SndConfig.SpectrumStyleNPos = 3;  // graph only
  form->PopupSpectrumPopup();
  form->Popup_WaterfallPopup();
  EXPECT_TRUE(Action("Menu_SpectrumGraphVisible")->isChecked());
  EXPECT_FALSE(Action("Menu_WaterfallVisible2")->isChecked());
  EXPECT_FALSE(Action("Menu_WaterfallVisible")->isChecked());
  EXPECT_TRUE(Action("Menu_SpectrumGraphVisible2")->isChecked());
}

TEST_F(MenusTest, AlertItemsFlipTheirBitsWithoutARedraw)
{
  // The alert settings are global, so the test starts them from zero for the accumulated bits to
  // be predictable.
  AlertSettings.Visualize = 0;
  AlertSettings.PlotOptions = 0;
  g_RedrawRequestMask = 0;
  struct Case { const char* action; int bit; };
  const Case cases[] = {{"Menu_VisualizeAlertPeaks", 1}, {"Menu_VisualizeNoiseLevel", 2},
                        {"Menu_PlotSmoothedInput", 4}, {"Menu_PlotSearchPatternMatch", 8}};
  int expected = 0;
  // The bits add up: after the four triggers PlotOptions is 1|2|4|8 = 15.
  for (const Case& c : cases) {
    Action(c.action)->trigger();
    expected |= c.bit;
    EXPECT_EQ(AlertSettings.PlotOptions, expected) << c.action;
  }
  // A second trigger clears only its own bit: 15 with bit 4 removed leaves 11.
  Action("Menu_PlotSmoothedInput")->trigger();
  EXPECT_EQ(AlertSettings.PlotOptions, 1 | 2 | 8);
  Action("Menu_VisualizeAlertParams")->trigger();
  EXPECT_EQ(AlertSettings.Visualize, 1);
  // Across all of these changes the mask stays at 0, because alert display changes do not ask for
  // a redraw.
  EXPECT_EQ(int(g_RedrawRequestMask), 0);
  form->PopupSpectrumPopup();
  EXPECT_TRUE(Action("Menu_VisualizeAlertParams")->isChecked());
  EXPECT_FALSE(Action("Menu_PlotSmoothedInput")->isChecked());
  EXPECT_TRUE(Action("Menu_PlotSearchPatternMatch")->isChecked());
  // Reset so that later tests do not inherit these bits.
  AlertSettings.Visualize = 0;
  AlertSettings.PlotOptions = 0;
}

TEST_F(MenusTest, SpectrumAndSoundOutputSwitches)
{
  Action("StopSpectrumWaterfall1")->trigger();
  EXPECT_EQ(int(SndConfig.SpectrumOn), 0);
  // Analysis1Click is the Analysis menu's opening handler, and it refreshes the checkmarks from
  // SndConfig.
  form->Analysis1Click();
  EXPECT_FALSE(Action("Menu_StartSpectrumWaterfall")->isChecked());
  Action("Menu_StartSpectrumWaterfall")->trigger();
  EXPECT_EQ(int(SndConfig.SpectrumOn), 1);

  // Without an audio thread the output items are disabled and do nothing.
  EXPECT_FALSE(Action("Menu_StartSoundOutput")->isEnabled());
  // The handler is called directly, because triggering a disabled QAction would do nothing; this
  // checks that the handler guards itself.
  form->Menu_StartSoundOutputClick();
  EXPECT_EQ(link.calls, 0);
  // Once a thread exists but output is not yet wanted, the start item is enabled and the stop item
  // stays disabled.
  link.exists = true;
  form->Analysis1Click();
  EXPECT_FALSE(Action("StopSoundOutput1")->isEnabled());
  Action("Menu_StartSoundOutput")->trigger();
  EXPECT_TRUE(link.wanted);
  form->Analysis1Click();
  EXPECT_TRUE(Action("Menu_StartSoundOutput")->isChecked());
  EXPECT_TRUE(Action("StopSoundOutput1")->isEnabled());
  Action("StopSoundOutput1")->trigger();
  EXPECT_FALSE(link.wanted);
  // One call for the start and one for the stop, with none from the earlier guarded attempt.
  EXPECT_EQ(link.calls, 2);
}

TEST_F(MenusTest, ControlPanelHiddenAndShownByMenuAndDoubleClick)
{
  QAction* item = Action("Menu_ViewControls");
  // The panel must start visible, or the first trigger could not be shown to hide it.
  ASSERT_FALSE(form->Grp_Controls->isHidden());
  item->trigger();
  EXPECT_TRUE(form->Grp_Controls->isHidden());
  // The View menu's opening handler takes the check from the panel's visibility.
  form->View1Click();
  EXPECT_FALSE(item->isChecked());
  item->trigger();
  EXPECT_FALSE(form->Grp_Controls->isHidden());
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  // The event is delivered synchronously to the group box, which toggles the panel as the menu
  // item does.
  QApplication::sendEvent(form->Grp_Controls, &dbl);
  EXPECT_TRUE(form->Grp_Controls->isHidden());
}

TEST_F(MenusTest, ReferenceThatCannotBeReadKeepsVisibilityButTakesTheName)
{
  // A path in the test directory that is never created.
  const std::string bad = dir.file("missing.ref");
  // Returning true with the name filled in stands for the user picking that file.
  TDialogHooks::FileDialogHook = [&](bool, const QString&, const QString&, QString& name) {
    name = QString::fromStdString(bad);
    return true;
  };
  SndConfig.SpectrumRefVisible = 0;
  Action("Menu_LoadReference")->trigger();
  // A failed read leaves the reference hidden, but the chosen name is still stored in the
  // settings.
  EXPECT_EQ(int(SndConfig.SpectrumRefVisible), 0);
  EXPECT_EQ(std::string(SndConfig.SpectrumRefFileName), bad);
  // Exactly one message is expected, and it must report the read failure.
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("could not read"));
}

TEST_F(MenusTest, PopupHelpItemsAskForTheirContexts)
{
  std::vector<uint32_t> asked;
  // The previous handler is kept so that it can be put back before the lambda's captured `asked`
  // goes out of scope.
  const HelpContextHandler old = SetHelpContextHandler([&](uint32_t c) {
    asked.push_back(c);
    return true;
  });
  Action("Menu_SpecHelp")->trigger();
  Action("Menu_WaterHelp")->trigger();
  SetHelpContextHandler(old);
  // The order of the contexts follows the order of the triggers: the spectrum pop-up's help first,
  // then the waterfall's.
  EXPECT_EQ(asked, (std::vector<uint32_t>{170, 180}));
}

}  // namespace

namespace {

TEST_F(MenusTest, FixedPresetsApplyTheirSettingsWithARedraw)
{
  struct Case { const char* action; int preset; };
  const Case cases[] = {{"Menu_SlowCW4", 1},        {"Menu_SlowCW30", 2},
                        {"Menu_SlowCW120", 3},      {"Menu_FastCW1", 4},
                        {"QSMenu_LoranWatcher", 5}, {"QSMenu_MtHell7", 6}};
  // Each preset item is checked against LoadQuickSettings itself rather than against fixed
  // numbers, so the test follows the presets if they change.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    QAction* a = Action(c.action);
    ASSERT_NE(a, nullptr);
    // The item's caption must be the preset's own menu text.
    EXPECT_EQ(a->text(), QString::fromLatin1(QuickSettingsMenuText(c.preset)));
    // The preset's own result, from the same starting settings.
    SndConfig.FreqMin = 1.0;
    SndConfig.FreqMax = 2.0;
    LoadQuickSettings(c.preset);
    const double wantMin = SndConfig.FreqMin, wantMax = SndConfig.FreqMax;
    SndConfig.FreqMin = 1.0;
    SndConfig.FreqMax = 2.0;
    g_RedrawRequestMask = 0;
    a->trigger();
    EXPECT_EQ(double(SndConfig.FreqMin), wantMin);
    EXPECT_EQ(double(SndConfig.FreqMax), wantMax);
    // FreqMax must differ from the start value, so the equality above cannot pass with nothing
    // applied.
    EXPECT_NE(double(SndConfig.FreqMax), 2.0);
    EXPECT_EQ(int(g_RedrawRequestMask), REDRAW_ALL);
  }
}

}  // namespace

namespace {

// Every command of the menu bar and the pop-ups is one action (or one control) of the window.
TEST_F(MenusTest, EveryCommandExistsOnce)
{
  const char* actions[] = {
      "Menu_SetupAudio", "Menu_SetupAudioServer", "Menu_SetupFFT", "Menu_FFTsettings",
      "Menu_SetupInterface", "Menu_SetupSpectrumDisplay", "Menu_SpecPlotConfig",
      "Menu_WaterConfig", "Menu_SetupSpectrumColors", "Menu_DisplayColors",
      "Menu_WaterDisplayColors", "Menu_SetupWaveFile", "MM_WaveFileSettings",
      "Menu_MarkerSettings", "Menu_FreqRespCalib", "Menu_PopSpectrumRef", "Menu_SetupSystem",
      "DebuggingWindow1", "Menu_ViewErrorHistory", "Menu_CpuPerformanceWindow",
      "MultiToneGenerator1", "ViewInputMonitor", "ViewOutputMonitor", "Menu_AlertConfig",
      "FilterControlWindow1", "Menu_ViewCircuit", "Menu_Export", "DCF77decoder",
      "Menu_DigimodeTerminal",
      "Menu_ViewCmdInterpreter", "Menu_ViewWatchWindow", "Menu_SecondSpectrogram", "About1",
      "QSMenu_UserDefined", "Exit1", "Menu_SpecAmplitudeScale", "Menu_SpecFrequencyScale",
      "Menu_SpecRotated", "Menu_WaterRotated90", "Menu_WaterTimeScale", "Menu_WaterFreqScale",
      "Menu_SpectrumGraphVisible", "Menu_SpectrumGraphVisible2", "Menu_WaterfallVisible",
      "Menu_WaterfallVisible2", "Menu_VisualizeAlertParams", "Menu_VisualizeAlertPeaks",
      "Menu_VisualizeNoiseLevel", "Menu_PlotSmoothedInput", "Menu_PlotSearchPatternMatch",
      "Menu_StartSpectrumWaterfall", "StopSpectrumWaterfall1", "Menu_StartSoundOutput",
      "StopSoundOutput1", "Menu_PeriodicActions", "Menu_ScheduledActions", "Menu_ViewControls",
      "Menu_LoadReference", "Menu_SaveReference", "LoadColorPalette1", "SaveColorPalette1",
      "EditColorPalette1", "Menu_HelpIndex", "Menu_HelpDisplay", "Menu_HelpComponents",
      "Menu_HelpPeriodic", "Menu_HelpInterpreter", "Menu_HelpWatch", "Menu_SpecHelp",
      "Menu_WaterHelp", "Menu_SlowCW4", "Menu_SlowCW30", "Menu_SlowCW120", "Menu_FastCW1",
      "QSMenu_LoranWatcher", "QSMenu_MtHell7", "Menu_QuickSettings", "Menu_StartSoundThd",
      "Stop1", "AnalyzeInputFile", "AnalyzeAndPlayWAV", "LogToWavFile", "LogOutputToWAV",
      "SaveSpectrumAsFile", "SaveWaterfallasFile", "SaveSpectrumAndWaterfall",
      "Menu_ImageViewer", "Menu_ConvertImage",
  };
  // A name that belongs to a QMenu counts as present without counting actions; any other name must
  // match exactly one action.
  for (const char* name : actions) {
    // Menus are found by their own object; their menu action carries no name of its own here.
    const int menus = int(form->findChildren<QMenu*>(name).size());
    const int items = int(form->findChildren<QAction*>(name).size());
    EXPECT_EQ(menus > 0 ? 1 : items, 1) << name;
  }
  // The ten user-defined quick-settings slots, QSMenu_User1 to QSMenu_User10, must each exist
  // once.
  for (int i = 1; i <= 10; ++i) {
    const QString name = QString("QSMenu_User%1").arg(i);
    EXPECT_EQ(form->findChildren<QAction*>(name).size(), 1) << name.toStdString();
  }
  EXPECT_EQ(form->findChildren<QPushButton*>("Btn_DisplaySettings").size(), 1);
  EXPECT_NE(form->findChild<QMenu*>("PopupSpectrum"), nullptr);
  EXPECT_NE(form->findChild<QMenu*>("Popup_Waterfall"), nullptr);
}

}  // namespace

namespace {

// The menus with every window they open in place, as the program creates them at start; the
// dialog hooks record what the items ask and answer Cancel.
class MenuWindowsTest : public MenusTest {
protected:
  // Creates every global tool window that a menu item opens, each before the first test item runs,
  // so no item finds its window null.
  void SetUp() override
  {
    MenusTest::SetUp();
    DebugForm = new TDebugForm;
    // The window timers are stopped so that periodic updates do not change state between an item's
    // arrange, trigger and check.
    DebugForm->Timer1->stop();
    MonitorScope = new TMonitorScope("MonitorScope", ScopeChannel::Input);
    OutputScope = new TMonitorScope("OutputScope", ScopeChannel::Output);
    FilterControlForm = new TFilterControlForm;
    GeneratorForm = new TGeneratorForm;
    CircuitForm = new TCircuitForm;
    CircuitForm->Timer1->stop();
    DCF77Form = new TDCF77Form;
    TerminalForm = new TTerminalForm;
    TerminalForm->Timer1->stop();
    WatchForm = new TWatchForm;
    SecondSpectrogram = new TSecondSpectrogram;
    CommandForm = new TCommandForm;
    ExportForm = new TExportForm;
    AlertDlgForm = new TAlertDlgForm;
    AbtForm = new TAbtForm;
    PeriodicActionForm = new TPeriodicActionForm;
    MenuDefForm = new TMenuDefForm;
    PaletteEditorForm = new TPaletteEditorForm;
    PicViewFrm = new TPicViewFrm;
    // Every modal exec returns Rejected at once and records the dialog and, if it has a tab
    // widget, the page current at that moment.
    TDialogHooks::DialogExecHook = [this](QDialog* d) {
      auto* tabs = d->findChild<QTabWidget*>();
      execed.push_back({d, tabs ? tabs->currentWidget() : nullptr});
      return int(QDialog::Rejected);
    };
    // Records whether a save dialog was asked and its title, then answers Cancel, so no file is
    // read or written.
    TDialogHooks::FileDialogHook = [this](bool save, const QString& title, const QString&,
                                          QString&) {
      asked.push_back({save, title});
      return false;
    };
    // File-list dialogs are recorded as open dialogs (`false`) and cancelled the same way.
    TDialogHooks::FileListDialogHook = [this](const QString& title, const QString&, QStringList&) {
      asked.push_back({false, title});
      return false;
    };
    // Help requests are only recorded; the old handler is kept for TearDown.
    oldHelp = SetHelpContextHandler([this](uint32_t c) {
      helpAsked.push_back(c);
      return true;
    });
  }
  // The hooks and the help handler are undone first, because their lambdas capture `this`.
  void TearDown() override
  {
    SetHelpContextHandler(oldHelp);
    TDialogHooks::DialogExecHook = nullptr;
    TDialogHooks::FileListDialogHook = nullptr;
    // The file-dialog hook is cleared by MenusTest::TearDown, and the main window goes before the
    // tool windows.
    MenusTest::TearDown();  // the main window goes first, as at the end of a run
    // The tool windows are deleted in the reverse order of their creation, each global then set to
    // null.
    DeleteAll(PicViewFrm, PaletteEditorForm, MenuDefForm, PeriodicActionForm, AbtForm,
              AlertDlgForm, ExportForm, CommandForm, SecondSpectrogram, WatchForm, TerminalForm,
              DCF77Form, CircuitForm, GeneratorForm, FilterControlForm, OutputScope,
              MonitorScope, DebugForm);
    TCircuitForm::Upcalls = {};
    // The DCF77 item switches its decoder on, so the decoding state and its flags are reset for
    // the next test.
    Digimode_Exit();
    SndConfig.DigimodeActive = 0;
    SndConfig.Dcf77Active = 0;
  }
  // A fold over the comma operator: left to right, each pointer is deleted and then reset through
  // its reference, so the globals end up null.
  template <typename... W> static void DeleteAll(W*&... w) { ((delete w, w = nullptr), ...); }

  // What an item must do: arrange puts the state it changes, check looks at the result.
  struct Effect {
    std::function<void()> arrange;
    std::function<void()> check;
  };
  // The window shown on the page; it starts hidden on another page.
  static Effect ShowsPage(QWidget* window, QTabWidget* tabs, QWidget* page)
  {
    return {[=] {
              window->hide();
              // Starts on the page after the target, wrapping around: with 5 tabs and the target
              // at index 4, the start is index 0. A single-tab widget starts on the target itself.
              tabs->setCurrentIndex((tabs->indexOf(page) + 1) % tabs->count());
            },
            [=] {
              EXPECT_TRUE(window->isVisible());
              EXPECT_EQ(tabs->currentWidget(), page) << page->objectName().toStdString();
            }};
  }
  Effect ConfigPage(QWidget* page) { return ShowsPage(ConfigDlg, ConfigDlg->PC_Config, page); }
  Effect DebugPage(QWidget* page) { return ShowsPage(DebugForm, DebugForm->PageControl1, page); }
  static Effect Shows(QWidget* window)
  {
    return {[=] { window->hide(); }, [=] { EXPECT_TRUE(window->isVisible()); }};
  }
  // Run modally through the dialog hook (on the page, when given).
  Effect Modal(QDialog* dialog, QWidget* page = nullptr)
  {
    return {[this] { execed.clear(); },
            [=, this] {
              ASSERT_EQ(execed.size(), 1u);
              EXPECT_EQ(execed[0].first, dialog);
              if (page) {
                EXPECT_EQ(execed[0].second, page);
              }
            }};
  }
  // Exactly one help request, with this context and no other.
  Effect Help(uint32_t context)
  {
    return {[this] { helpAsked.clear(); },
            [=, this] { EXPECT_EQ(helpAsked, std::vector<uint32_t>{context}); }};
  }
  // A file dialog of that kind whose title starts so.
  Effect AsksFile(bool save, const char* title)
  {
    return {[this] { asked.clear(); },
            [=, this] {
              ASSERT_EQ(asked.size(), 1u);
              EXPECT_EQ(asked[0].first, save);
              EXPECT_TRUE(asked[0].second.startsWith(title)) << asked[0].second.toStdString();
            }};
  }
  // I/Q pairs exist only with the complex FFT: the effect arranged with it switched on.
  static Effect WithComplexFft(Effect e)
  {
    return {[arrange = e.arrange] {
              SndConfig.ComplexFFT = 1;
              arrange();
            },
            e.check};
  }
  // Toggles between 0 and 1 with a full redraw.
  static Effect Toggles(AtomicField<int>* field)
  {
    auto before = std::make_shared<int>();
    return {[=] {
              *before = *field;
              g_RedrawRequestMask = 0;
            },
            [=] {
              EXPECT_EQ(int(*field), *before ? 0 : 1);
              EXPECT_EQ(int(g_RedrawRequestMask), REDRAW_ALL);
            }};
  }
  // Sets the field to the value; redraw tells whether a full redraw is asked.
  static Effect Sets(AtomicField<int>* field, int from, int to, bool redraw)
  {
    return {[=] {
              *field = from;
              g_RedrawRequestMask = 0;
            },
            [=] {
              EXPECT_EQ(int(*field), to);
              EXPECT_EQ(int(g_RedrawRequestMask), redraw ? REDRAW_ALL : 0);
            }};
  }
  // Starting from zero, exactly the one bit must be set afterwards, with no redraw asked.
  static Effect FlipsAlertBit(int bit)
  {
    return {[] {
              AlertSettings.PlotOptions = 0;
              g_RedrawRequestMask = 0;
            },
            [=] {
              EXPECT_EQ(AlertSettings.PlotOptions, bit);
              EXPECT_EQ(int(g_RedrawRequestMask), 0);
            }};
  }
  // The preset's own settings from the same start, with a full redraw.
  static Effect Preset(int preset)
  {
    auto want = std::make_shared<std::pair<double, double>>();
    auto start = [] {
      SndConfig.FreqMin = 1.0;
      SndConfig.FreqMax = 2.0;
    };
    return {[=] {
              start();
              LoadQuickSettings(preset);
              *want = {SndConfig.FreqMin, SndConfig.FreqMax};
              start();
              g_RedrawRequestMask = 0;
            },
            [=] {
              EXPECT_EQ(double(SndConfig.FreqMin), want->first);
              EXPECT_EQ(double(SndConfig.FreqMax), want->second);
              EXPECT_NE(double(SndConfig.FreqMax), 2.0);
              EXPECT_EQ(int(g_RedrawRequestMask), REDRAW_ALL);
            }};
  }
  // The audio thread link: the state before (the opening handler sets the enables from it)
  // and the result.
  Effect Thread(bool exists, bool wanted, std::function<void()> check)
  {
    return {[=, this] {
              link.exists = exists;
              link.wanted = wanted;
              // The counters are zeroed so the check sees only this trigger's calls.
              link.created = link.terminated = link.calls = 0;
              form->Analysis1Click();
            },
            std::move(check)};
  }

  // Each exec recorded as a pair of the dialog and the tab page current at the time.
  std::vector<std::pair<QDialog*, QWidget*>> execed;
  // Each file dialog asked, as a pair of the save flag and the title.
  std::vector<std::pair<bool, QString>> asked;
  std::vector<uint32_t> helpAsked;
  HelpContextHandler oldHelp;
};

// Every item of the menu bar and of the graph's and waterfall's pop-ups is one action whose
// trigger has its effect; the table has a row for each (the user entries of the quick settings
// and the image conversion, disabled here, excepted), and Exit closes the window last.
TEST_F(MenuWindowsTest, EveryItemHasItsEffect)
{
  // The timer is stopped right after the show, as in SetUp.
  form->show();  // enables the items that wait for the first show
  form->Timer1->stop();
  ConfigDlg->hide();
  struct Row { const char* action; Effect effect; };
  // The rows run in order and state carries over where an arrange does not reset it: windows shown
  // by earlier rows stay open until Exit1.
  const Row rows[] = {
      {"Menu_SetupAudio", ConfigPage(ConfigDlg->TS_AudioSettings)},
      {"Menu_SetupAudioServer", ConfigPage(ConfigDlg->TS_AudioServer)},
      {"Menu_SetupFFT", ConfigPage(ConfigDlg->TS_FFT_Settings)},
      {"Menu_FFTsettings", ConfigPage(ConfigDlg->TS_FFT_Settings)},
      {"Menu_SetupInterface", ConfigPage(ConfigDlg->TS_Interface)},
      {"Menu_SetupSpectrumDisplay", ConfigPage(ConfigDlg->TS_SpectrumDisplay)},
      {"Menu_SpecPlotConfig", ConfigPage(ConfigDlg->TS_SpectrumDisplay)},
      {"Menu_WaterConfig", ConfigPage(ConfigDlg->TS_SpectrumDisplay)},
      {"Menu_SetupSpectrumColors", ConfigPage(ConfigDlg->Ts_ExtDisplay)},
      {"Menu_DisplayColors", ConfigPage(ConfigDlg->Ts_ExtDisplay)},
      {"Menu_WaterDisplayColors", ConfigPage(ConfigDlg->Ts_ExtDisplay)},
      {"Menu_SetupWaveFile", ConfigPage(ConfigDlg->TS_WaveFile)},
      {"MM_WaveFileSettings", ConfigPage(ConfigDlg->TS_WaveFile)},
      {"Menu_MarkerSettings", ConfigPage(ConfigDlg->Ts_Markers)},
      {"Menu_FreqRespCalib", ConfigPage(ConfigDlg->TS_FreqRespCalib)},
      {"Menu_PopSpectrumRef", ConfigPage(ConfigDlg->TS_FreqRespCalib)},
      {"Menu_SetupSystem", ConfigPage(ConfigDlg->TS_System)},
      {"DebuggingWindow1", DebugPage(DebugForm->TS_Debug)},
      {"Menu_ViewErrorHistory", DebugPage(DebugForm->TS_ErrorHistory)},
      {"Menu_CpuPerformanceWindow", DebugPage(DebugForm->TS_Performance)},
      {"ViewInputMonitor", Shows(MonitorScope)},
      {"ViewOutputMonitor", Shows(OutputScope)},
      {"FilterControlWindow1", Shows(FilterControlForm)},
      {"MultiToneGenerator1", Shows(GeneratorForm)},
      {"Menu_ViewCircuit", Shows(CircuitForm)},
      {"Menu_DigimodeTerminal", Shows(TerminalForm)},
      {"DCF77decoder",
       {[] {
          // Hidden and inactive first, so the check proves the item both shows the window and
          // turns the decoder on.
          DCF77Form->hide();
          SndConfig.Dcf77Active = 0;
        },
        [] {
          EXPECT_TRUE(DCF77Form->isVisible());
          EXPECT_EQ(int(SndConfig.Dcf77Active), 1);
        }}},
      {"Menu_ViewWatchWindow", Shows(WatchForm)},
      {"Menu_SecondSpectrogram", Shows(SecondSpectrogram)},
      {"Menu_ViewCmdInterpreter", Shows(CommandForm)},
      {"Menu_Export", Shows(ExportForm)},
      {"Menu_AlertConfig", Shows(AlertDlgForm)},
      {"About1", Modal(AbtForm)},
      {"QSMenu_UserDefined", Modal(MenuDefForm)},
      {"Menu_PeriodicActions", Modal(PeriodicActionForm, PeriodicActionForm->TS_Periodic)},
      {"Menu_ScheduledActions", Modal(PeriodicActionForm, PeriodicActionForm->TS_Schedule)},
      {"EditColorPalette1", Modal(PaletteEditorForm)},
      {"Menu_HelpIndex", Help(100)},
      {"Menu_HelpDisplay", Help(170)},
      {"Menu_HelpComponents", Help(900)},
      {"Menu_HelpPeriodic", Help(1000)},
      {"Menu_HelpInterpreter", Help(1600)},
      {"Menu_HelpWatch", Help(1810)},
      {"Menu_SpecHelp", Help(170)},
      {"Menu_WaterHelp", Help(180)},
      {"AnalyzeInputFile", AsksFile(false, "Analyze Input from *.WAV-File")},
      {"AnalyzeAndPlayWAV", AsksFile(false, "Analyze and Play  *.WAV-File")},
      {"LogToWavFile", AsksFile(true, "Log audio input as Wave-file (")},
      {"LogOutputToWAV", AsksFile(true, "Log audio output as Wave-file (")},
      {"Menu_LogDecimatedIQ", WithComplexFft(AsksFile(true, "Log decimated I/Q samples as file ("))},
      {"Menu_LoadReference", AsksFile(false, "Load Reference Spectrum")},
      {"Menu_SaveReference", AsksFile(true, "Save Reference Spectrum")},
      {"LoadColorPalette1", AsksFile(false, "Load Color Palette")},
      {"SaveColorPalette1", AsksFile(true, "Save Color Palette")},
      {"SaveSpectrumAsFile", AsksFile(true, "Save Spectrum Plot as File")},
      {"SaveWaterfallasFile", AsksFile(true, "Save Waterfall as File")},
      {"SaveSpectrumAndWaterfall", AsksFile(true, "Save Spectrum+Waterfall as File")},
      {"Menu_ImageViewer", AsksFile(false, "Select image(s) to display")},
      {"Menu_SpecAmplitudeScale", Toggles(&SndConfig.AmplitudeGrid)},
      {"Menu_SpecFrequencyScale", Toggles(&SndConfig.FrequencyGrid)},
      {"Menu_SpecRotated", Toggles(&SndConfig.SpectrumOrient)},
      {"Menu_WaterRotated90", Toggles(&SndConfig.SpectrumOrient)},
      {"Menu_WaterTimeScale", Toggles(&SndConfig.WaterTimeGrid)},
      {"Menu_WaterFreqScale", Toggles(&SndConfig.WaterFreqGrid)},
      {"Menu_SpectrumGraphVisible", Sets(&SndConfig.SpectrumStyleNPos, 0, 2, true)},
      {"Menu_SpectrumGraphVisible2", Sets(&SndConfig.SpectrumStyleNPos, 3, 0, true)},
      {"Menu_WaterfallVisible", Sets(&SndConfig.SpectrumStyleNPos, 1, 3, true)},
      {"Menu_WaterfallVisible2", Sets(&SndConfig.SpectrumStyleNPos, 3, 2, true)},
      {"Menu_StartSpectrumWaterfall", Sets(&SndConfig.SpectrumOn, 0, 1, false)},
      {"StopSpectrumWaterfall1", Sets(&SndConfig.SpectrumOn, 1, 0, false)},
      {"Menu_VisualizeAlertParams",
       {[] { AlertSettings.Visualize = 0; g_RedrawRequestMask = 0; },
        [] {
          // The alert visualisation is switched on without a redraw, as with the plot bits.
          EXPECT_EQ(AlertSettings.Visualize, 1);
          EXPECT_EQ(int(g_RedrawRequestMask), 0);
        }}},
      {"Menu_VisualizeAlertPeaks", FlipsAlertBit(1)},
      {"Menu_VisualizeNoiseLevel", FlipsAlertBit(2)},
      {"Menu_PlotSmoothedInput", FlipsAlertBit(4)},
      {"Menu_PlotSearchPatternMatch", FlipsAlertBit(8)},
      {"Menu_StartSoundThd", Thread(false, false, [this] { EXPECT_EQ(link.created, 1); })},
      {"Stop1", Thread(true, false, [this] { EXPECT_EQ(link.terminated, 1); })},
      {"Menu_StartSoundOutput", Thread(true, false, [this] { EXPECT_TRUE(link.wanted); })},
      {"StopSoundOutput1", Thread(true, true, [this] { EXPECT_FALSE(link.wanted); })},
      {"Menu_ViewControls",
       {[this] { form->Grp_Controls->show(); },
        [this] { EXPECT_TRUE(form->Grp_Controls->isHidden()); }}},
      {"Menu_SlowCW4", Preset(1)},
      {"Menu_SlowCW30", Preset(2)},
      {"Menu_SlowCW120", Preset(3)},
      {"Menu_FastCW1", Preset(4)},
      {"QSMenu_LoranWatcher", Preset(5)},
      {"QSMenu_MtHell7", Preset(6)},
      // Last: the whole close runs, the tool windows shown above close with the window.
      {"Exit1",
       {[] {},
        [this] {
          // The Exit item closes the main window and, with it, the tool windows left open by the
          // rows above.
          EXPECT_FALSE(form->isVisible());
          EXPECT_FALSE(DebugForm->isVisible());
          EXPECT_FALSE(CommandForm->isVisible());
          // Closing writes the settings file, which must contain the main window's section.
          EXPECT_NE(Read("SETTINGS.INI").find("[MAIN_WINDOW]"), std::string::npos);
        }}},
  };
  QStringList covered;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.action);
    covered << r.action;
    QAction* a = Action(r.action);
    ASSERT_NE(a, nullptr);
    // Arrange, trigger, check: each row's state is set just before its own trigger.
    r.effect.arrange();
    a->trigger();
    r.effect.check();
  }

  // No item of the menus without a row.
  QStringList items;
  // Walks the menu recursively: a submenu is entered instead of counted, separators are skipped,
  // and every other action adds its object name.
  std::function<void(QMenu*)> collect = [&](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      if (a->menu())
        collect(a->menu());
      else if (!a->isSeparator())
        items << a->objectName();
    }
  };
  // Only the menu bar's entries that have menus are walked; then come the two pop-ups.
  for (QAction* top : form->MainMenu1->actions())
    if (top->menu()) collect(top->menu());
  collect(form->findChild<QMenu*>("PopupSpectrum"));
  collect(form->findChild<QMenu*>("Popup_Waterfall"));
  const QRegularExpression userEntry("^QSMenu_User\\d+$");
  for (const QString& name : items) {
    // Any item with no row fails the test, except the user slots and the image conversion.
    if (!userEntry.match(name).hasMatch() && name != "Menu_ConvertImage") {
      EXPECT_TRUE(covered.contains(name)) << name.toStdString();
    }
  }
}

}  // namespace

namespace {

// The View menu marks each window's entry by that window's visibility (and the control panel's
// by the panel's), whichever others are shown; the Analysis menu marks and enables the thread's
// entries by its state.
TEST_F(MenuWindowsTest, OpeningHandlersSetChecksAndEnables)
{
  form->show();
  form->Timer1->stop();
  struct Item { const char* action; QWidget* window; };
  const Item items[] = {
      {"DebuggingWindow1", DebugForm},       {"ViewInputMonitor", MonitorScope},
      {"ViewOutputMonitor", OutputScope},    {"FilterControlWindow1", FilterControlForm},
      {"MultiToneGenerator1", GeneratorForm}, {"Menu_ViewCircuit", CircuitForm},
      {"DCF77decoder", DCF77Form},           {"Menu_DigimodeTerminal", TerminalForm},
      {"Menu_ViewWatchWindow", WatchForm},   {"Menu_SecondSpectrogram", SecondSpectrogram},
      {"Menu_ViewCmdInterpreter", CommandForm}, {"Menu_Export", ExportForm},
      {"Menu_AlertConfig", AlertDlgForm},    {"Menu_ViewControls", form->Grp_Controls},
  };
  // 14 entries: 13 tool windows and the control panel.
  const int n = int(std::size(items));
  // Every other one shown, then the rest, then none; the last time through the menu's signal.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Round 0 shows the even indices, round 1 the odd ones and round 2 none; for example, i = 3 is
    // shown only in round 1.
    auto shown = [&](int i) { return round < 2 && i % 2 == round; };
    for (int i = 0; i < n; ++i) items[i].window->setVisible(shown(i));
    // The last round emits aboutToShow instead of calling the handler, which checks that the
    // handler is connected to the menu's signal.
    if (round < 2)
      form->View1Click();
    else
      emit form->View1->aboutToShow();
    for (int i = 0; i < n; ++i) {
      QAction* a = Action(items[i].action);
      ASSERT_NE(a, nullptr);
      // Every entry must be checkable, or setting the check would have no visible effect.
      EXPECT_TRUE(a->isCheckable()) << items[i].action;
      EXPECT_EQ(a->isChecked(), shown(i)) << items[i].action;
    }
  }

  // `output` is what the link reports for sound output being wanted; `spectrumOn` is set directly
  // in SndConfig.
  struct Case { bool exists, suspended, output; int spectrumOn; };
  const Case cases[] = {
      {false, false, false, 1}, {true, true, false, 0}, {true, false, true, 1}, {true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.exists << c.suspended << c.output << c.spectrumOn);
    link.exists = c.exists;
    link.suspended = c.suspended;
    link.wanted = c.output;
    SndConfig.SpectrumOn = c.spectrumOn;
    // The Analysis menu's signal runs its handler, which reads the link and the settings.
    emit form->Analysis1->aboutToShow();
    EXPECT_EQ(Action("Menu_StartSoundThd")->isChecked(), c.exists && !c.suspended);
    EXPECT_EQ(Action("Stop1")->isEnabled(), c.exists);
    EXPECT_EQ(Action("Menu_StartSpectrumWaterfall")->isChecked(), c.spectrumOn != 0);
    EXPECT_EQ(Action("Menu_StartSoundOutput")->isChecked(), c.exists && c.output);
    EXPECT_EQ(Action("Menu_StartSoundOutput")->isEnabled(), c.exists);
    EXPECT_EQ(Action("StopSoundOutput1")->isEnabled(), c.exists && c.output);
  }
}

// A reference that cannot be written (the name is a directory, or its folder does not exist) is
// reported naming the file; the name is taken all the same. A good name writes without a word.
TEST_F(MenusTest, FailedReferenceSaveIsReported)
{
  // An existing directory, so that saving to its name must fail.
  std::filesystem::create_directory(dir.file("refs"));
  struct Case { std::string name; bool fails; };
  const Case cases[] = {
      {dir.file("refs"), true}, {dir.file("none/x.ref"), true}, {dir.file("good.ref"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hook captures `c` by reference; it is replaced in every iteration while `c` is still
    // alive.
    TDialogHooks::FileDialogHook = [&](bool save, const QString&, const QString&, QString& name) {
      EXPECT_TRUE(save);
      name = QString::fromStdString(c.name);
      return true;
    };
    // Cleared for each case, so that a good save can be shown to produce no message.
    messages.clear();
    Action("Menu_SaveReference")->trigger();
    // The chosen name is stored in the settings even when the write fails.
    EXPECT_EQ(std::string(SndConfig.SpectrumRefFileName), c.name);
    if (c.fails) {
      ASSERT_EQ(messages.size(), 1);
      EXPECT_EQ(messages[0].toStdString(),
                "Error: could not write the reference file \"" + c.name + "\" !");
    } else {
      EXPECT_TRUE(messages.isEmpty());
      // rfind at position 0 tests a prefix: the written file must begin with the header comment
      // line.
      EXPECT_EQ(vt_test::ReadWholeFile(c.name).rfind("; Saved by Vartumo", 0), 0u);
    }
  }
  // The failed saves must leave the directory in place and must not create the missing folder.
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("refs")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
}

}  // namespace

namespace {

// Every file dialog that has a help topic shows it on F1: the hook sees the context of the
// dialog being asked.
TEST_F(MenuWindowsTest, FileDialogsCarryTheirHelpContexts)
{
  std::vector<std::pair<QString, uint32_t>> seen;
  // The help context is read while the dialog is being asked, which is the value F1 would use.
  TDialogHooks::FileDialogHook = [&](bool, const QString& title, const QString&, QString&) {
    seen.push_back({title, TDialogHooks::FileDialogHelpContext});
    return false;
  };
  TDialogHooks::FileListDialogHook = [&](const QString& title, const QString&, QStringList&) {
    seen.push_back({title, TDialogHooks::FileDialogHelpContext});
    return false;
  };
  // Rows include buttons of other windows, whose file dialogs must carry their contexts as well.
  struct Row { const char* title; std::function<void()> open; uint32_t context; };
  const Row rows[] = {
      {"Load Reference Spectrum", [this] { Action("Menu_LoadReference")->trigger(); }, 250},
      {"Save Reference Spectrum", [this] { Action("Menu_SaveReference")->trigger(); }, 250},
      {"Load Filter Coefficients", [] { FilterControlForm->Btn_Load->click(); }, 800},
      {"Save Filter Coefficients", [] { FilterControlForm->Btn_Save->click(); }, 800},
      {"Load Chain Filter Design", [] { FilterControlForm->Btn_IIR2_Load->click(); }, 800},
      {"Load Remez Filter Design", [] { FilterControlForm->Btn_FIR2Des_Load->click(); }, 800},
      {"Open a command file", [] { CommandForm->Menu_LoadCommands->trigger(); }, 1600},
      {"Select image(s) to display", [this] { Action("Menu_ImageViewer")->trigger(); }, 1850},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.title);
    seen.clear();
    r.open();
    // Exactly one dialog per action, and its title must start with the row's text.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].first.startsWith(r.title)) << seen[0].first.toStdString();
    EXPECT_EQ(seen[0].second, r.context);
  }
}

}  // namespace

namespace {

// A window opened again from its menu item comes back from the task bar: each minimised tool
// window is restored, shown and made the active window by its item; the image viewer too when
// files are chosen for it again.
TEST_F(MenuWindowsTest, ReopenedWindowsComeForward)
{
  form->show();
  form->Timer1->stop();
  struct Item { const char* action; QWidget* window; };
  const Item items[] = {
      {"DebuggingWindow1", DebugForm}, {"ViewInputMonitor", MonitorScope},
      {"ViewOutputMonitor", OutputScope}, {"FilterControlWindow1", FilterControlForm},
      {"MultiToneGenerator1", GeneratorForm}, {"Menu_ViewCircuit", CircuitForm},
      {"Menu_DigimodeTerminal", TerminalForm}, {"DCF77decoder", DCF77Form},
      {"Menu_ViewWatchWindow", WatchForm}, {"Menu_SecondSpectrogram", SecondSpectrogram},
      {"Menu_ViewCmdInterpreter", CommandForm}, {"Menu_Export", ExportForm},
      {"Menu_AlertConfig", AlertDlgForm}, {"Menu_ImageViewer", PicViewFrm},
  };
  // The file does not exist, so the viewer still opens and shows its error in the caption.
  const std::string image = dir.file("none.bmp");  // the viewer shows its error in the caption
  // Answers every file-list dialog with the one image, as if the user had chosen it.
  TDialogHooks::FileListDialogHook = [&](const QString&, const QString&, QStringList& names) {
    names = QStringList{QString::fromStdString(image)};
    return true;
  };
  for (const Item& it : items) {
    SCOPED_TRACE(it.action);
    // Shown and then minimised, with the main window made active, so the item itself has to
    // restore the window and move the activation.
    it.window->show();
    it.window->setWindowState(Qt::WindowMinimized);
    form->activateWindow();
    Action(it.action)->trigger();
    // Activation arrives asynchronously from the window system, so pending events are handled
    // before the active window is checked.
    QApplication::processEvents();  // the activation comes back from the platform
    EXPECT_TRUE(it.window->isVisible());
    EXPECT_FALSE(it.window->isMinimized());
    EXPECT_EQ(QApplication::activeWindow(), it.window);
    // Hidden again, so the next item starts with only its own window in play.
    it.window->hide();
  }
}

// A message box of the main window opened while the configuration dialog is the active window
// (a recording ended by an applied rate change) opens over that dialog: under it the modal box
// would wait unseen and block every window.
TEST_F(MenusTest, MessageBoxOpensOverTheActiveWindow)
{
  form->show();
  ConfigDlg->show();
  ConfigDlg->activateWindow();
  QElapsedTimer waited;
  waited.start();
  // Activation is asynchronous; the test polls for up to 60 seconds, sleeping 5 ms between passes.
  while (QApplication::activeWindow() != ConfigDlg && waited.elapsed() < 60000) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
  ASSERT_EQ(QApplication::activeWindow(), ConfigDlg);
  // With the hook cleared, ShowMessage is expected to open a real QMessageBox, which the timer
  // below finds.
  TSndMainForm::MessageHook = nullptr;
  QWidget* parent = nullptr;
  QString shown;
  // ShowMessage blocks in the box's modal loop; that loop still delivers this timer's events,
  // which is how the box gets answered.
  QTimer closer;  // answers the box as soon as it is up
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        parent = box->parentWidget();
        shown = box->text();
        box->accept();
      }
  });
  closer.start(10);
  // Returns only after the timer has accepted the box.
  form->ShowMessage("Recording stopped");
  closer.stop();
  EXPECT_EQ(shown, "Recording stopped");
  // The box must be parented to the dialog that was active, not to the main window.
  EXPECT_EQ(parent, ConfigDlg);
  ConfigDlg->hide();
}

}  // namespace
