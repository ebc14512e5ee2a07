// TConfigDlg: sound devices, audio-server options, sample rates and their calibration, and the
// time zone with its UTC clock.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTabWidget>
#include <QTableWidget>

#include "control/ConfigRules.h"
#include "control/forms/ConfigDlg.h"
#include "control/forms/ConfigDlgText.h"
#include "engine/MachineConfig.h"
#include "engine/PreciseClock.h"
#include "engine/SettingsLimits.h"
#include "engine/SndConfig.h"
#include "engine/SoundThd.h"
#include "engine/TimeUtils.h"
#include "engine/forms/ClickLabel.h"
#include "platform/NumText.h"
#include "platform/WaveAudio.h"

namespace {

// Style for a control whose entry is wrong; setting an empty style sheet takes it off again.
const char* const kRed = "background-color: #ff0000;";

// Button face: the colour of a control that has no effect in the present set-up.
void SetButtonFace(QWidget* w)
{
  // The palette's Button colour goes in as an explicit sheet, so the control looks like a button
  // face while its style sheet is still non-empty.
  w->setStyleSheet(QString("background-color: %1;")
                       .arg(w->palette().color(QPalette::Button).name()));
}

// Items "<n> <product name>" for devices that take 44.1 kHz mono 16 bit, "#<n>: ????" for a
// device whose query failed, then the default entry; the item of device `selected` is selected.
// Returns the number of listed devices.
int FillDeviceList(QComboBox* list, int numDevs, int (*caps)(int, WAVEINCAPSA*), int selected,
                   const char* defaultText)
{
  // Clearing the list and its index first means no item from an earlier fill stays selected.
  list->clear();
  list->setCurrentIndex(-1);
  int count = 0, select = -1;
  for (int i = 0; i < numDevs; ++i) {
    WAVEINCAPSA c{};
    // A device whose query fails still gets an item but is not counted.
    if (caps(i, &c) != MMSYSERR_NOERROR) {
      list->addItem(QString("#%1: ????").arg(i));
    } else if (c.dwFormats & WAVE_FORMAT_4M16) {
      ++count;
      // The name is cut at the last byte of the buffer in case the driver filled it without a
      // terminator.
      c.szPname[WAVE_MAXPNAMELEN - 1] = '\0';
      list->addItem(QString::number(i) + " " + QString::fromLocal8Bit(c.szPname));
      // The index of the item just added, so the configured device is found even after skipped
      // devices. If the configured device got no item, select stays -1 and nothing is selected.
      if (i == selected) select = list->count() - 1;
    }
  }
  list->addItem(QString::fromLatin1(defaultText));
  // -1 stands for the default entry, which is always the last item. Example: three devices, device
  // 1 lacks the format, selected 2: the items are "0 …", "2 …" and the default, and select is 1.
  if (selected == -1) select = list->count() - 1;
  list->setCurrentIndex(select);
  return count;
}

// Adapters give the input and output queries one function-pointer type for FillDeviceList.
int InCaps(int i, WAVEINCAPSA* c) { return waveInGetDevCapsA(i, c); }
int OutCaps(int i, WAVEINCAPSA* c) { return waveOutGetDevCapsA(i, c); }

}  // namespace

void TConfigDlg::FillSoundDeviceLists()
{
  // While UpdateCount is above zero, the change handlers ignore the programmatic changes below, so
  // filling the lists never sets DeviceChanged.
  ++UpdateCount;
  const int nIn = FillDeviceList(Combo_SoundInputDevice, waveInGetNumDevs(), InCaps,
                                 MachineConfig.AudioInputDevID, "-1 (use default WAVE input)");
  Lab_NrInputDevices->setText(QString("%1 devices found").arg(nIn));
  const int nOut = FillDeviceList(Combo_SoundOutputDevice, waveOutGetNumDevs(), OutCaps,
                                  MachineConfig.AudioOutputDevID, "-1 (use default WAVE output)");
  Lab_NrOutputDevices->setText(QString("%1 devices found").arg(nOut));

  const T_SndConfig& c = SndConfig;
  Ed_RemoteAudioServerName->setText(QString::fromLocal8Bit(c.RemoteAudioServerName));
  Ed_OwnAudioServerName->setText(QString::fromLocal8Bit(c.OwnAudioServerName));
  Chk_InputFromServer->setChecked(c.GetAudioFromServer != 0);
  Chk_OutputToServer->setChecked(c.SendAudioToServer != 0);
  Chk_OwnAudioServerEnabled->setChecked(c.OwnAudioServerEnabled != 0);
  // The stereo server boxes follow the dialog's stereo checkbox, not SndConfig.StereoProcessing.
  const bool stereo = Chk_StereoProcessing->isChecked();
  Chk_StereoServerADC->setEnabled(stereo);
  Chk_StereoServerDAC->setEnabled(stereo);
  Chk_StereoServerADC->setChecked(c.RightADChannelForServer != 0);
  Chk_StereoServerDAC->setChecked(c.RightDAChannelForServer != 0);
  UpdateAudioServerControls();
  if (UpdateCount > 0) --UpdateCount;
}

void TConfigDlg::UpdateAudioServerControls()
{
  // Each check below can only clear ServerNamesOk and add red, so the flag and both styles are
  // reset first; ApplyAudioControls reads the flag afterwards.
  ServerNamesOk = true;
  Ed_RemoteAudioServerName->setStyleSheet(QString());
  Ed_OwnAudioServerName->setStyleSheet(QString());
  const QString remote = Ed_RemoteAudioServerName->text();
  const QString own = Ed_OwnAudioServerName->text();
  // When audio comes from or goes to the server, the remote name must be set and must differ from
  // the own name. The local input device then shows as a button face with the reason.
  if (Chk_InputFromServer->isChecked() || Chk_OutputToServer->isChecked()) {
    if (remote.isEmpty()) {
      Ed_RemoteAudioServerName->setStyleSheet(kRed);
      ServerNamesOk = false;
    } else if (remote == own) {
      Ed_RemoteAudioServerName->setStyleSheet(kRed);
      Ed_OwnAudioServerName->setStyleSheet(kRed);
      ServerNamesOk = false;
    }
    SetButtonFace(Combo_SoundInputDevice);
    Lab_AudioInDisabledBecause->setText("replaced by AUDIO SERVER");
  } else {
    Combo_SoundInputDevice->setStyleSheet(QString());
    SetButtonFace(Ed_RemoteAudioServerName);
    Lab_AudioInDisabledBecause->setText(QString());
  }
  if (Chk_OwnAudioServerEnabled->isChecked()) {
    if (own.isEmpty()) {
      Ed_OwnAudioServerName->setStyleSheet(kRed);
      ServerNamesOk = false;
    }
  } else if (Ed_OwnAudioServerName->styleSheet().isEmpty()) {
    SetButtonFace(Ed_OwnAudioServerName);
  }
}

void TConfigDlg::SwitchToServer() { PC_Config->setCurrentWidget(TS_AudioServer); }

void TConfigDlg::Combo_SoundInputDeviceChange()
{
  // Only user changes count, and they mark the sound devices for re-opening.
  if (UpdateCount < 1) DeviceChanged = true;
}

void TConfigDlg::Chk_StereoServerADCClick()
{
  if (UpdateCount < 1) DeviceChanged = true;
}

void TConfigDlg::Chk_StereoServerDACClick()
{
  if (UpdateCount < 1) DeviceChanged = true;
}

void TConfigDlg::CalibrationToControls()
{
  // Nominal rate: the list's item, or the value itself when it is not in the list (an untouched
  // Apply must not replace it by another rate).
  const QString rate = QString::number(SndConfig.SampleRate);
  // findText gives -1 for a rate not in the list. Example: 11025 unlisted gives index -1 and edit
  // text "11025".
  const int item = Combo_InputSampleRate->findText(rate);
  Combo_InputSampleRate->setCurrentIndex(item);
  Combo_InputSampleRate->setEditText(rate);

  const int divItem =
      Combo_InputSampleRateDivisor->findText(QString::number(SndConfig.SampleRateDivisor));
  // An unknown divisor selects the first item, shows red and warns. An Apply with nothing changed
  // then stores that first item's divisor.
  if (divItem >= 0) {
    Combo_InputSampleRateDivisor->setCurrentIndex(divItem);
    Combo_InputSampleRateDivisor->setStyleSheet(QString());
  } else {
    Combo_InputSampleRateDivisor->setCurrentIndex(0);
    Combo_InputSampleRateDivisor->setStyleSheet(kRed);
    AddMessage("Warning:\nInput Sample Rate Divisor not supported !");
  }
  Chk_InputAntiAlias->setChecked(SndConfig.InputAntiAlias != 0);

  // The table is rebuilt on each call: row 0 holds headings, then one row per nominal rate. The
  // headings and the nominal column are enabled but not editable.
  QTableWidget* g = SG_SampleRateCalib;
  g->setColumnCount(3);
  g->setRowCount(1 + kNrCalibRates);
  const char* headings[3] = {"Nominal", "Calibr.ADC", "Calibr.DAC"};
  for (int col = 0; col < 3; ++col) {
    auto* h = new QTableWidgetItem(QString::fromLatin1(headings[col]));
    h->setFlags(Qt::ItemIsEnabled);
    g->setItem(0, col, h);
  }
  for (int i = 0; i < kNrCalibRates; ++i) {
    auto* nominal = new QTableWidgetItem(QString::number(kCalibNominalRates[i]));
    nominal->setFlags(Qt::ItemIsEnabled);
    g->setItem(i + 1, 0, nominal);
    const double values[2] = {MachineConfig.CalibADC[i], MachineConfig.CalibDAC[i]};
    for (int k = 0; k < 2; ++k) {
      const QString text = QString::fromStdString(FormatFloat("#0000.00#", values[k]));
      auto* it = new QTableWidgetItem(text);
      it->setData(Qt::UserRole, text);  // shown text and exact value: an untouched cell
      it->setData(Qt::UserRole + 1, values[k]);  // gives back the exact value
      g->setItem(i + 1, k + 1, it);
    }
    // The cursor starts on the ADC cell of the row for the running rate.
    if (kCalibNominalRates[i] == SndConfig.SampleRate) g->setCurrentCell(i + 1, 1);
  }
}

void TConfigDlg::UpdateCalibrationTable(int kind)
{
  // The ratio comes from the displayed and the correct frequency together with the frequency
  // offset. Text that does not parse reads as 0.
  const double offset = SndConfig.FreqOffset;
  const double ratio = CalibrationRatio(StrToFloatDef(TrimmedText(Ed_DisplayedFreq->text()), 0),
                                        StrToFloatDef(TrimmedText(Ed_CorrectFreq->text()), 0), offset);
  // A ratio that is zero or negative leaves the table untouched.
  if (ratio <= 0) return;
  QTableWidget* g = SG_SampleRateCalib;
  // kind 0 writes the measured input rate times the ratio into the ADC column, and kind 1 writes
  // the output rate into the DAC column. Only the row whose nominal rate is the running rate
  // changes.
  const double rate = kind == 0 ? g_InputSampleRate.load() : g_OutputSampleRate.load();
  for (int row = 1; row < g->rowCount(); ++row) {
    const QTableWidgetItem* first = g->item(row, 0);
    if (!first || StrToIntDef(TrimmedText(first->text()), 0) != SndConfig.SampleRate) continue;
    const QString text = QString::fromStdString(FormatFloat("#0000.00#", rate * ratio));
    QTableWidgetItem* cell = g->item(row, kind + 1);
    // A missing cell is created.
    if (cell)
      cell->setText(text);
    else
      g->setItem(row, kind + 1, new QTableWidgetItem(text));
  }
}

void TConfigDlg::ApplyAudioControls()
{
  // A1. Time zone.
  MachineConfig.LocalMinusUTC =
      StrToIntDef(TrimmedText(Ed_LocalMinusUTC_hours->text()), MachineConfig.LocalMinusUTC);
  // The clock label's offset follows the stored one. Text that does not parse keeps the previous
  // offset.
  g_LocalMinusUtcHours = MachineConfig.LocalMinusUTC.load();

  // A2. Devices.
  MachineConfig.AudioInputDevID =
      LeadingStrToIntDef(Combo_SoundInputDevice->currentText().toStdString(), -1);
  MachineConfig.AudioOutputDevID =
      LeadingStrToIntDef(Combo_SoundOutputDevice->currentText().toStdString(), -1);

  // A3. Audio server.
  T_SndConfig& c = SndConfig;
  c.GetAudioFromServer = Chk_InputFromServer->isChecked() ? 1 : 0;
  c.SendAudioToServer = Chk_OutputToServer->isChecked() ? 1 : 0;
  c.OwnAudioServerEnabled = Chk_OwnAudioServerEnabled->isChecked() ? 1 : 0;
  c.RightADChannelForServer = Chk_StereoServerADC->isChecked() ? 1 : 0;
  c.RightDAChannelForServer = Chk_StereoServerDAC->isChecked() ? 1 : 0;
  c.StereoProcessing = Chk_StereoProcessing->isChecked() ? 1 : 0;
  SettingsCopyText(c.RemoteAudioServerName,
                   Ed_RemoteAudioServerName->text().toLocal8Bit().constData(), 250);
  SettingsCopyText(c.OwnAudioServerName, Ed_OwnAudioServerName->text().toLocal8Bit().constData(),
                   250);
  // The names are checked once more as stored, and a bad name is only reported; the values above
  // are kept.
  UpdateAudioServerControls();
  if (!ServerNamesOk) AddMessage("Error in Audio Server Names !");

  // A4. Rates. A rate the audio chain cannot run at is refused with the reason; the running
  // rate stays. (A rate that is no whole number never gets here: Apply refuses it first.)
  const int rate = StrToIntDef(TrimmedText(Combo_InputSampleRate->currentText()), c.SampleRate);
  // An empty refusal means the rate is accepted.
  const std::string refusal = CardSampleRateRefusal(rate);
  Combo_InputSampleRate->setStyleSheet(refusal.empty() ? QString() : QString(kRed));
  if (refusal.empty()) {
    c.SampleRate = rate;
  } else {
    AddMessage(QString::fromStdString("Error: " + refusal + ". The sample rate stays " +
                                      std::to_string(c.SampleRate.load()) + " Hz."));
  }
  c.SampleRateDivisor =
      StrToIntDef(TrimmedText(Combo_InputSampleRateDivisor->currentText()), c.SampleRateDivisor);
  c.InputAntiAlias = Chk_InputAntiAlias->isChecked() ? 1 : 0;

  // A5. Calibration: values more than a tenth of the nominal rate away are reset.
  QTableWidget* g = SG_SampleRateCalib;
  // The red from an earlier Apply is cleared; any corrected cell turns the whole table red again.
  g->setStyleSheet(QString());
  // Bounded by both the rate count and the table's rows.
  for (int i = 0; i < kNrCalibRates && i + 1 < g->rowCount(); ++i) {
    AtomicField<double>* fields[2] = {&MachineConfig.CalibADC[i], &MachineConfig.CalibDAC[i]};
    for (int k = 0; k < 2; ++k) {
      const QTableWidgetItem* it = g->item(i + 1, k + 1);
      double v = fields[k]->load();
      // With no item the stored value stays. Otherwise the user-role data set in
      // CalibrationToControls lets ShownOrTypedReal tell an untouched cell from an edited one.
      if (it) v = ShownOrTypedReal(it->text(), it->data(Qt::UserRole), it->data(Qt::UserRole + 1), v);
      bool corrected = false;
      v = CheckCalibratedRate(v, kCalibNominalRates[i], &corrected);
      // The devices take the calibrated rates when they open: a new calibration of the rate
      // in use re-opens them, so the running program follows it.
      if (v != fields[k]->load() && kCalibNominalRates[i] == c.SampleRate) DeviceChanged = true;
      *fields[k] = v;
      // m_Corrected is only ever set here, never cleared.
      if (corrected) {
        g->setStyleSheet(kRed);
        m_Corrected = true;
      }
    }
  }
}

// Updates the clock's offset while the user types, without storing it in MachineConfig.
void TConfigDlg::Ed_LocalMinusUTC_hoursChange()
{
  if (UpdateCount < 1)
    g_LocalMinusUtcHours =
        StrToIntDef(TrimmedText(Ed_LocalMinusUTC_hours->text()), MachineConfig.LocalMinusUTC);
}

void TConfigDlg::Timer1Timer()
{
  // The UTC clock is only refreshed while the System tab is shown.
  if (PC_Config->currentWidget() != TS_System) return;
  Lab_UTC_Time->setText(
      QString::fromStdString(FormatUnixDateTime("hh:mm:ss.s", GetPreciseUnixTime(false))));
}
