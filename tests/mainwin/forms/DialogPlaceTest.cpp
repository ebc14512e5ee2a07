// Dialogs that are shown more than once in a session come back where they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>
#include <QWindow>
#include <functional>
#include <memory>
#include <ostream>

#include "control/forms/AFilePrp.h"
#include "control/forms/ConfigDlg.h"
#include "digimode/DigimodeSettings.h"
#include "digimode/forms/TerminalDialog.h"
#include "engine/SettingsIni.h"
#include "engine/forms/DialogHooks.h"
#include "interp/forms/AlertDlg.h"
#include "interp/forms/PeriodicActionForm.h"
#include "mainwin/forms/AboutU.h"

// Points read as "x,y" in failure messages.
void PrintTo(const QPoint& p, std::ostream* os) { *os << p.x() << "," << p.y(); }

namespace {

// Where the window system has the dialog: its frame's corner and its client area's corner.
struct Place {
  QPoint frame, client;
};

Place PlaceOf(QWidget* w)
{
  QCoreApplication::processEvents();  // the window system's geometry reports
  return {w->windowHandle()->framePosition(), w->windowHandle()->position()};
}

// Each of these dialogs, opened the way its menu item opens it (the configuration dialog
// without a loop of its own, the others modally through ExecDialog), comes back where it was:
// at its second showing where it came up at its first, and after the user moved it, where the
// user left it. The place is what the window system reports, frame and client area apart
// (the offscreen platform puts a frame of 2 pixels around a window).
TEST(DialogPlace, ADialogComesBackWhereItWas)
{
  SetDefaultSettings();
  DigimodeSettings_SetDefaults(DigimodeSettings);
  QWidget mainWindow;  // the parent of the file analysis dialog, as the main window is
  mainWindow.setGeometry(40, 60, 700, 500);
  mainWindow.show();
  const struct {
    const char* what;
    std::function<std::unique_ptr<QDialog>()> make;
    bool modal;
  } cases[] = {
      {"configuration dialog", [] { return std::make_unique<TConfigDlg>(); }, false},
      {"audio file analysis",
       [&] { return std::make_unique<TAudioFilePropFrm>(&mainWindow); }, true},
      {"periodic actions", [] { return std::make_unique<TPeriodicActionForm>(); }, true},
      {"digimode configuration", [] { return std::make_unique<TTerminalDialog>(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<QDialog> dlg = c.make();
    Place seen;
    std::function<void(QDialog*)> whileShown;  // what the user does before closing it
    auto showAndClose = [&] {
      if (c.modal) {
        TDialogHooks::DialogExecHook = [&](QDialog* d) {
          d->show();
          seen = PlaceOf(d);
          if (whileShown) whileShown(d);
          d->reject();
          return d->result();
        };
        ExecDialog(dlg.get());
        TDialogHooks::DialogExecHook = nullptr;
      } else {
        static_cast<TConfigDlg*>(dlg.get())->ShowPage(nullptr);
        seen = PlaceOf(dlg.get());
        if (whileShown) whileShown(dlg.get());
        dlg->findChild<QPushButton*>("Btn_Close")->click();
      }
      ASSERT_FALSE(dlg->isVisible());
    };

    ASSERT_NO_FATAL_FAILURE(showAndClose());
    const Place first = seen;
    ASSERT_NE(first.frame, first.client);  // there is a frame to tell them apart

    Place moved;
    whileShown = [&](QDialog* d) {  // the user drags it by its title bar
      d->windowHandle()->setFramePosition(first.frame + QPoint(37, 23));
      moved = PlaceOf(d);
    };
    ASSERT_NO_FATAL_FAILURE(showAndClose());
    EXPECT_EQ(seen.frame, first.frame);
    EXPECT_EQ(seen.client, first.client);
    ASSERT_EQ(moved.frame, first.frame + QPoint(37, 23));

    whileShown = nullptr;
    ASSERT_NO_FATAL_FAILURE(showAndClose());
    EXPECT_EQ(seen.frame, moved.frame);
    EXPECT_EQ(seen.client, moved.client);
  }
}

// Dialogs at their first showing after a start (those that place themselves and those run
// through ExecDialog) come up centred on the screen, their frame included: the middle of the frame is the middle of the screen's
// available area (to a pixel, for odd sizes), whatever the frame's margins.
TEST(DialogPlace, DialogsThatPlaceThemselvesComeUpCentred)
{
  SetDefaultSettings();
  QWidget mainWindow;  // a framed window is shown, as the main window is
  mainWindow.setGeometry(40, 60, 700, 500);
  mainWindow.show();
  const struct {
    const char* what;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<void(QWidget*)> show;
  } cases[] = {
      {"configuration dialog", [] { return std::make_unique<TConfigDlg>(); },
       [](QWidget* w) { static_cast<TConfigDlg*>(w)->ShowPage(nullptr); }},
      {"spectrum alert", [] { return std::make_unique<TAlertDlgForm>(); },
       [](QWidget* w) { w->show(); }},
      {"about", [] { return std::make_unique<TAbtForm>(); }, [](QWidget* w) { w->show(); }},
      // Run as its menu item runs it: QDialog alone would guess the frame.
      {"periodic actions", [] { return std::make_unique<TPeriodicActionForm>(); },
       [](QWidget* w) {
         TDialogHooks::DialogExecHook = [](QDialog* d) {
           d->show();
           return 0;
         };
         ExecDialog(static_cast<QDialog*>(w));
         TDialogHooks::DialogExecHook = nullptr;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<QWidget> w = c.make();
    c.show(w.get());
    QCoreApplication::processEvents();  // the window system's geometry reports
    const QRect outer = w->windowHandle()->frameGeometry();
    const QRect inner = w->windowHandle()->geometry();
    ASSERT_NE(outer, inner);  // there is a frame
    const QRect avail = w->screen()->availableGeometry();
    const QPoint off = outer.center() - avail.center();
    EXPECT_LE(std::abs(off.x()), 1) << ::testing::PrintToString(outer.topLeft());
    EXPECT_LE(std::abs(off.y()), 1) << ::testing::PrintToString(outer.topLeft());
    w->hide();
  }
}

}  // namespace
