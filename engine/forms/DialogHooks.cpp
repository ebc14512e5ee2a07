/*
 * Sends each modal dialog either to its test hook in TDialogHooks or to the real Qt dialog. The
 * two file askers publish the help context (and the default suffix) in the static fields just
 * around the hook call, so a hook can read them only while it answers. The caller's output is
 * written only when OK came with a non-empty answer. ExecDialog installs the kept place first,
 * whether a hook runs the dialog or not.
 */
#include "engine/forms/DialogHooks.h"

#include <QDialog>
#include <QFileDialog>

#include "engine/forms/FormPlacement.h"
#include "engine/forms/HelpHook.h"

// All start empty, so a run without tests gets the real dialogs.
std::function<bool(bool, const QString&, const QString&, QString&)> TDialogHooks::FileDialogHook;
std::function<bool(const QString&, const QString&, QStringList&)> TDialogHooks::FileListDialogHook;
std::function<int(QDialog*)> TDialogHooks::DialogExecHook;
uint32_t TDialogHooks::FileDialogHelpContext = 0;
QString TDialogHooks::FileDialogDefaultSuffix;

bool AskFileName(QWidget* parent, bool save, const QString& title, const QString& filter,
                 QString& name, const QString& defaultSuffix, uint32_t helpContext)
{
  QString chosen = name;
  bool ok;
  if (TDialogHooks::FileDialogHook) {
    TDialogHooks::FileDialogHelpContext = helpContext;
    TDialogHooks::FileDialogDefaultSuffix = defaultSuffix;
    ok = TDialogHooks::FileDialogHook(save, title, filter, chosen);
    // Cleared so that a later hook answering a dialog without help or suffix does not see this
    // one's.
    TDialogHooks::FileDialogHelpContext = 0;
    TDialogHooks::FileDialogDefaultSuffix.clear();
  } else {
    QFileDialog dlg(parent, title, QString(), filter);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!defaultSuffix.isEmpty()) dlg.setDefaultSuffix(defaultSuffix);
    // The Qt dialog replaces the platform one only when there is a help context; without one the
    // platform dialog stays.
    if (helpContext) {
      dlg.setOption(QFileDialog::DontUseNativeDialog);
      InstallHelpShortcut(&dlg, helpContext);
    }
    if (!chosen.isEmpty()) dlg.selectFile(chosen);
    // Accepted with no selection counts as Cancel, which also keeps first() off an empty list.
    ok = dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty();
    if (ok) chosen = dlg.selectedFiles().first();
  }
  // A hook that returns true with an empty name is treated as Cancel, and name keeps its preset.
  if (!ok || chosen.isEmpty()) return false;
  name = chosen;
  return true;
}

bool AskFileNames(QWidget* parent, const QString& title, const QString& filter,
                  QStringList& names, const QString& directory, uint32_t helpContext)
{
  QStringList chosen;
  bool ok;
  if (TDialogHooks::FileListDialogHook) {
    TDialogHooks::FileDialogHelpContext = helpContext;
    ok = TDialogHooks::FileListDialogHook(title, filter, chosen);
    TDialogHooks::FileDialogHelpContext = 0;
  } else {
    QFileDialog dlg(parent, title, directory, filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    if (helpContext) {
      // A platform dialog would not see our F1 shortcut.
      dlg.setOption(QFileDialog::DontUseNativeDialog);
      InstallHelpShortcut(&dlg, helpContext);
    }
    ok = dlg.exec() == QDialog::Accepted;
    if (ok) chosen = dlg.selectedFiles();
  }
  // As in AskFileName, names stays untouched unless OK came with at least one file.
  if (!ok || chosen.isEmpty()) return false;
  names = chosen;
  return true;
}

int ExecDialog(QDialog* dialog)
{
  // Installed before the hook runs as well, so dialogs run by DialogExecHook keep their place too.
  KeepPlaceBetweenShowings(dialog);  // shown again, it comes back where it was
  return TDialogHooks::DialogExecHook ? TDialogHooks::DialogExecHook(dialog) : dialog->exec();
}
