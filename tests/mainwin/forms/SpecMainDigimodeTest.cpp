// Main window and the digimode terminal: the View menu item, the frequency-scale pop-up and
// the circuit window open it; the main window's close closes it and keeps its visibility.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <cstdio>
#include <string>

#include "control/forms/CircuitForm.h"
#include "digimode/DigimodeDll.h"
#include "digimode/DigimodeEngine.h"
#include "digimode/DigimodeHooks.h"
#include "digimode/DigimodeSettings.h"
#include "digimode/DigimodeShared.h"
#include "digimode/forms/TerminalForm.h"
#include "engine/SndConfig.h"
#include "platform/IniFile.h"
#include "tests/mainwin/forms/MainWindowFixture.h"

class SpecMainDigimodeTest : public MainWindowTest {
protected:
  void SetUp() override
  {
    MainWindowTest::SetUp();
    TerminalForm = new TTerminalForm;
    TerminalForm->Timer1->stop();
  }
  void TearDown() override
  {
    MainWindowTest::TearDown();
    delete TerminalForm;
    TerminalForm = nullptr;
    TCircuitForm::Upcalls = {};
    Digimode_Exit();
    SndConfig.DigimodeActive = 0;
  }
};

TEST_F(SpecMainDigimodeTest, MenuItemShowsTheTerminalAndCloseKeepsItsVisibility)
{
  Make();
  auto* item = form->findChild<QAction*>("Menu_DigimodeTerminal");
  ASSERT_NE(item, nullptr);
  form->show();
  EXPECT_TRUE(item->isEnabled());
  ASSERT_FALSE(TerminalForm->isVisible());
  item->trigger();
  EXPECT_TRUE(TerminalForm->isVisible());
  EXPECT_EQ(SndConfig.DigimodeActive.load(), 1);
  EXPECT_TRUE(g_DigimodeReady.load());
  form->View1Click();
  EXPECT_TRUE(item->isChecked());
  form->close();
  EXPECT_FALSE(TerminalForm->isVisible());  // closed with the main window
  EXPECT_EQ(IniFile("SETTINGS.INI").ReadInteger("TerminalForm", "Visible", -1), 1);
}

TEST_F(SpecMainDigimodeTest, FrequencyPopupShowsTheTerminalThenSetsTheDecoder)
{
  Make();
  form->show();
  form->PopupFreq = 1234.5 + SndConfig.FreqOffset;
  form->Pop_SetDecoderFreq->trigger();
  EXPECT_TRUE(TerminalForm->isVisible());
  // Set after the first show has read DIGIMODE.INI, so it is not overwritten.
  EXPECT_DOUBLE_EQ(double(DigimodeSettings.fc_rx), 1234.5);
  EXPECT_DOUBLE_EQ(g_DigimodeRxFreq.load(), 1234.5);
  TerminalForm->Timer1Timer();
  EXPECT_EQ(TerminalForm->Ed_Fcenter_RX->text(), "1234");
}

TEST_F(SpecMainDigimodeTest, CircuitWindowReachesTheTerminal)
{
  Make();
  ASSERT_TRUE(bool(TCircuitForm::Upcalls.ShowDigimodeTerminal));
  TCircuitForm::Upcalls.ShowDigimodeTerminal();
  EXPECT_TRUE(TerminalForm->isVisible());
}

// A profile leaves the digimode engine running as the terminal is: one saved while the terminal
// was closed holds "[DIGIMODE] Active=0", and loading it while the terminal receives used to
// stop reception with the terminal still showing RX. With the terminal open and receiving,
// reception goes on whatever the profile says; after "Close Terminal" no profile starts it.
TEST_F(SpecMainDigimodeTest, ProfilesLeaveTheEngineRunningAsTheTerminalIs)
{
  for (int active : {0, 1})
    vt_test::WriteWholeFile(dir.file("active" + std::to_string(active) + ".usr"),
                            "[ABOUT]\r\nIncludes=2\r\n[DIGIMODE]\r\nActive=" +
                                std::to_string(active) + "\r\n");
  Make();
  form->show();
  auto* menu = form->findChild<QMenu*>("Menu_QuickSettings");
  ASSERT_NE(menu, nullptr);
  auto pickProfile = [&](const std::string& profile) {
    std::snprintf(SndConfig.UserMenu[0].MenuText, sizeof SndConfig.UserMenu[0].MenuText, "%s",
                  profile.c_str());
    std::snprintf(SndConfig.UserMenu[0].ProfileName, sizeof SndConfig.UserMenu[0].ProfileName,
                  "%s", profile.c_str());
    emit menu->aboutToShow();
    form->findChild<QAction*>("QSMenu_User1")->trigger();
  };
  for (bool open : {true, false}) {
    if (open) {
      form->findChild<QAction*>("Menu_DigimodeTerminal")->trigger();
      TerminalForm->Pnl_RxTxOffClick();  // off -> receive
    } else {
      TerminalForm->findChild<QAction*>("Menu_Close")->trigger();
    }
    for (int active : {0, 1}) {
      SCOPED_TRACE(std::string(open ? "terminal receiving" : "terminal closed") +
                   ", profile with Active=" + std::to_string(active));
      pickProfile("active" + std::to_string(active));
      EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
      TerminalForm->Timer1Timer();
      EXPECT_EQ(TerminalForm->PanelCaption(), open ? " RX" : " Off");
      // The audio thread calls the receive hook while both hold.
      EXPECT_EQ(SndConfig.DigimodeActive > 0 && g_DigimodeRxEnabled.load(), open);
      EXPECT_EQ(SndConfig.DigimodeActive.load(), open ? 1 : 0);
    }
  }
}
