// The digimode terminal window: layout, menus, the timer's duties and the text paths.
#include "digimode/forms/TerminalForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>

#include "digimode/CPSKDet.h"
#include "digimode/Dcf77Dec.h"
#include "digimode/DigimodeDll.h"
#include "digimode/DigimodeEngine.h"
#include "digimode/DigimodeHooks.h"
#include "digimode/DigimodeSettings.h"
#include "digimode/DigimodeShared.h"
#include "digimode/forms/HellTxImage.h"
#include "digimode/forms/TerminalDialog.h"
#include "digimode/forms/TuningScope.h"
#include "engine/DebugU1.h"
#include "engine/SettingsFileNames.h"
#include "engine/SndConfig.h"
#include "engine/forms/ColorRefQt.h"
#include "engine/forms/DialogHooks.h"
#include "engine/forms/FormPlacement.h"
#include "engine/forms/HelpHook.h"
#include "interp/CmdWinMsg.h"
#include "platform/BoundedFile.h"
#include "platform/FileSave.h"
#include "platform/IniFile.h"
#include "platform/NumText.h"
#include "platform/TextFileCodec.h"

// Global pointer to the terminal window; it starts null and is set outside this file.
TTerminalForm* TerminalForm = nullptr;

namespace {

// Section in the user settings file that holds the window's bounds and its Visible, TuWidth and
// RxHeight entries.
constexpr const char* kSection = "TerminalForm";
// The digimode settings file. SettingsPath resolves it against the current directory. It is read
// at the first show and written on close, on Menu_Close and when the configuration dialog is
// accepted.
constexpr const char* kSettingsFile = "DIGIMODE.INI";
constexpr int kTimerInterval = 200;  // ms
// Most characters taken per tick from each source (decoder and time-signal events). At 5 ticks a
// second that is at most 100 of each per second.
constexpr int kRxCharsPerTick = 20;
// Side in pixels of the square scope label and of the first scope image.
constexpr int kScopeSize = 105;
// Range of the up-down arrows only; the edits beside them can hold numbers outside it (see
// SetFreqEdit).
constexpr int kMinFreq = 40;
constexpr int kMaxFreq = 4000;

// Station lamp colours as colour values (red in the lowest byte).
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kLime = 0x00FF00;
// Red and green bytes set, so the lamp shows yellow while a switch between receive and transmit is
// pending.
constexpr uint32_t kYellow = 0x00FFFF;
// Only the lowest (red) byte set: the transmit colour, also used for sent text in the transmit
// editor.
constexpr uint32_t kRed = 0x0000FF;

// Shown in the receive text, and optionally the command window, on every show while the condition
// holds.
constexpr const char* kWarnRate = "TRM_WARNING: You should set the sound sample rate to 11025 !!";
constexpr const char* kWarnDecimation = "TRM_WARNING: You should turn the audio decimation off !!";

// The menu item's object name is set so the action can be found by name; an '&' in the caption
// marks the mnemonic.
QAction* AddItem(QMenu* menu, const char* name, const char* caption)
{
  QAction* a = menu->addAction(caption);
  a->setObjectName(name);
  return a;
}

// The TypeWriter style hint lets Qt fall back to some fixed-pitch font when Courier New is not
// installed.
QFont EditorFont()
{
  QFont f("Courier New");
  f.setStyleHint(QFont::TypeWriter);
  f.setPixelSize(12);
  return f;
}

// A plain-text editor in the fixed-pitch font, unwrapped, with both scroll bars always shown.
QTextEdit* NewEditor(QWidget* parent, const char* name)
{
  // Rich text is refused so pasted text arrives plain; the receive editor later changes the wrap
  // and horizontal bar settings.
  auto* ed = new QTextEdit(parent);
  ed->setObjectName(name);
  ed->setFont(EditorFont());
  ed->setAcceptRichText(false);
  ed->setLineWrapMode(QTextEdit::NoWrap);
  ed->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ed->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return ed;
}

// QTextDocument::characterAt returns U+2029 at each block end, so that is the break FeedTxText
// meets; the other three forms are accepted as well.
bool IsLineBreak(QChar ch)
{
  return ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == QLatin1Char('\n') ||
         ch == QLatin1Char('\r');
}

// Number of characters in an editor's document (a line break counts as one).
int TextLength(const QTextEdit* e) { return std::max(0, e->document()->characterCount() - 1); }

// The integer in an edit, or fallback when the text is not one.
int EditInteger(const QLineEdit* e, int fallback)
{
  // The text is trimmed first, so " 650 " parses. Empty text, letters or an int overflow make
  // toInt fail and return the fallback.
  bool ok = false;
  const int v = e->text().trimmed().toInt(&ok);
  return ok ? v : fallback;
}

// NaN and infinities give 0. Other values are clamped into int range and then truncated toward
// zero: 649.9 gives 649, -3.7 gives -3.
int Truncated(double v)
{
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9));
}

}  // namespace

// ---- lamp ----

TLampShape::TLampShape(QWidget* parent) : QWidget(parent)
{
  setFixedSize(25, 25);
}

// Repaints only on a real colour change, since the timer may call this with the same colour again.
void TLampShape::SetColor(const QColor& c)
{
  if (c == m_Color) return;
  m_Color = c;
  update();
}

void TLampShape::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 3));
  p.setBrush(m_Color);
  // The 3 px pen is centred on the ellipse outline. Insetting by 1.5 px keeps the whole stroke
  // inside the widget: a 25 px lamp gets a 22 px diameter.
  p.drawEllipse(QRectF(1.5, 1.5, width() - 3.0, height() - 3.0));
}

// ---- construction ----

TTerminalForm::TTerminalForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
  setObjectName("TerminalForm");
  setWindowTitle("Digimode Terminal");
  // Design placement; FormCreate replaces it with the stored bounds when the settings file can be
  // read.
  setGeometry(181, 239, 527, 306);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  outer->setMenuBar(MainMenu1);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName("Splitter1");
  outer->addWidget(Splitter1);
  // Splitter children are indexed in creation order: the tuning column is 0 and the text column is
  // 1, as the stretch factors and setSizes calls assume.
  BuildTuningColumn();
  BuildTextColumn();
  // Only the text column grows when the window is resized.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  BuildMenus();

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(kTimerInterval);
  connect(Timer1, &QTimer::timeout, this, &TTerminalForm::Timer1Timer);

  // A placeholder image; FormShow rebuilds it at the label's size on the first show.
  m_ScopeImage = QImage(kScopeSize, kScopeSize, QImage::Format_RGB32);
  m_ScopeImage.fill(Qt::black);
  Img_TuningScope->setPixmap(QPixmap::fromImage(m_ScopeImage));

  // The engine's gates stay shut until the window has started it.
  g_DigimodeRxActive.store(0);
  // Both gates are closed here, before FormCreate can show the window.
  g_DigimodeTxActive.store(0);
  // F1: the scope's page while the focus is in the tuning column, else the terminal's.
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  // WindowShortcut lets F1 fire from any child. The handler then picks the help page by whether
  // the focused widget lies inside Grp_Tuning.
  f1->setContext(Qt::WindowShortcut);
  connect(f1, &QShortcut::activated, this, [this] {
    QWidget* w = QApplication::focusWidget();
    ShowHelpContext(w && Grp_Tuning->isAncestorOf(w) ? HELP_CONTEXT_SCOPE : HELP_CONTEXT);
  });
  // FormCreate may call show(). That show is not spontaneous, so showEvent runs FormShow before
  // the timer starts.
  FormCreate();
  // The timer runs from construction on, whether the window is visible or not, so engine polling
  // and text draining go on while it is hidden.
  Timer1->start();
}

TTerminalForm::~TTerminalForm() = default;

void TTerminalForm::BuildTuningColumn()
{
  // In a group box title "&&" shows as one '&', not as a mnemonic.
  Grp_Tuning = new QGroupBox("Tuning && Control", Splitter1);
  Grp_Tuning->setObjectName("Grp_Tuning");
  // Minimum width 117 matches the lower bound FormCreate applies to a stored TuWidth.
  Grp_Tuning->setMinimumSize(117, 100);
  auto* grid = new QGridLayout(Grp_Tuning);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setSpacing(2);

  Img_TuningScope = new QLabel(Grp_Tuning);
  Img_TuningScope->setObjectName("Img_TuningScope");
  Img_TuningScope->setFixedSize(kScopeSize, kScopeSize);
  Img_TuningScope->setContextMenuPolicy(Qt::CustomContextMenu);
  grid->addWidget(Img_TuningScope, 0, 0, 1, 3);

  Pop_TuningScope = new QMenu(this);
  Pop_TuningScope->setObjectName("Pop_TuningScope");
  Pop_ScopeXY = AddItem(Pop_TuningScope, "Pop_ScopeXY", "X/Y for mark/space");
  Pop_ScopeUt = AddItem(Pop_TuningScope, "Pop_ScopeUt", "U(t) for mark and space");
  Pop_TuningScope->addSeparator();
  Pop_ScopePhaseVectors = AddItem(Pop_TuningScope, "Pop_ScopePhaseVectors", "Bit Phase Vectors");
  Pop_ScopePhaseTime = AddItem(Pop_TuningScope, "Pop_ScopePhaseTime", "Bit Phase over time");
  Pop_TuningScope->addSeparator();
  Pop_ScopeHelp = AddItem(Pop_TuningScope, "Pop_ScopeHelp", "Help");
  // The modes are numbered 1 to 4 (i + 1), the same numbers Pop_TuningScopePopup compares against
  // DigimodeSettings.ScopeMode.
  QAction* modes[4] = {Pop_ScopeXY, Pop_ScopeUt, Pop_ScopePhaseVectors, Pop_ScopePhaseTime};
  for (int i = 0; i < 4; ++i) {
    modes[i]->setCheckable(true);
    connect(modes[i], &QAction::triggered, this, [this, i] { ScopeModeClick(i + 1); });
  }
  connect(Pop_ScopeHelp, &QAction::triggered, this, &TTerminalForm::Pop_ScopeHelpClick);
  // The actions are checkable but in no exclusive group. Re-ticking them from ScopeMode each time
  // the menu opens is what keeps exactly the current mode checked.
  connect(Pop_TuningScope, &QMenu::aboutToShow, this, &TTerminalForm::Pop_TuningScopePopup);
  connect(Img_TuningScope, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    Pop_TuningScope->popup(Img_TuningScope->mapToGlobal(p));
  });

  // Builds one frequency row: label, edit and arrows, all starting at 650. It captures grid by
  // reference, so it is only used within this function.
  auto makeFreq = [&](int row, QLabel*& label, const char* labelName, const char* caption,
                      QLineEdit*& edit, const char* editName, QSpinBox*& ud, const char* udName) {
    label = new QLabel(caption, Grp_Tuning);
    label->setObjectName(labelName);
    edit = new QLineEdit("650", Grp_Tuning);
    edit->setObjectName(editName);
    edit->setMaximumWidth(48);
    ud = new QSpinBox(Grp_Tuning);
    ud->setObjectName(udName);
    ud->setRange(kMinFreq, kMaxFreq);
    ud->setValue(650);
    // Without wrapping, the arrows stop at 40 and 4000 instead of jumping to the other end.
    ud->setWrapping(false);
    ud->setGroupSeparatorShown(false);
    // Only the arrows show: the edit beside it holds the number.
    ud->setFixedWidth(18);
    ud->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(ud, row, 2);
    // Arrows to edit. The edit is rewritten only when its integer differs, and its textChanged
    // then updates the setting through Ed_Fcenter_*Change. The edit-to-arrows direction blocks the
    // spin box's signals, so the two never loop.
    connect(ud, &QSpinBox::valueChanged, this, [edit](int v) {
      if (EditInteger(edit, -1) != v) edit->setText(QString::number(v));
    });
  };
  makeFreq(1, Label1, "Label1", "fc_rx", Ed_Fcenter_RX, "Ed_Fcenter_RX", Ud_Fcenter_Rx,
           "Ud_Fcenter_Rx");
  makeFreq(2, Label2, "Label2", "fc_tx", Ed_Fcenter_TX, "Ed_Fcenter_TX", Ud_Fcenter_Tx,
           "Ud_Fcenter_Tx");
  // These handlers turn a typed frequency into settings. UpdateCount stops them while the timer
  // itself writes the edits.
  connect(Ed_Fcenter_RX, &QLineEdit::textChanged, this, &TTerminalForm::Ed_Fcenter_RXChange);
  connect(Ed_Fcenter_TX, &QLineEdit::textChanged, this, &TTerminalForm::Ed_Fcenter_TXChange);

  auto* row = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  Pnl_RxTxOff = new QLabel(" Off", Grp_Tuning);
  Pnl_RxTxOff->setObjectName("Pnl_RxTxOff");
  Pnl_RxTxOff->setFixedSize(61, 33);
  Pnl_RxTxOff->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Pnl_RxTxOff->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont pf("Arial");
  pf.setPixelSize(15);
  pf.setBold(true);
  Pnl_RxTxOff->setFont(pf);
  // The label has no click signal; the filter turns a left press on it into Pnl_RxTxOffClick.
  Pnl_RxTxOff->installEventFilter(this);
  Shp_RxTxLed = new TLampShape(Pnl_RxTxOff);
  Shp_RxTxLed->setObjectName("Shp_RxTxLed");
  // x = 61 - 25 - 4 = 32, so the lamp's right edge sits 4 px inside the panel's right edge.
  Shp_RxTxLed->move(61 - 25 - 4, 4);
  // The lamp is a child and would take the press itself. Filtering it too makes a click on the
  // lamp act like one on the panel.
  Shp_RxTxLed->installEventFilter(this);
  left->addWidget(Pnl_RxTxOff);
  Chk_AFC = new QCheckBox("AFC", Grp_Tuning);
  Chk_AFC->setObjectName("Chk_AFC");
  connect(Chk_AFC, &QCheckBox::clicked, this, &TTerminalForm::Chk_AFCClick);
  left->addWidget(Chk_AFC);
  left->addStretch(1);
  row->addLayout(left);

  Pnl_Squelch = new QFrame(Grp_Tuning);
  Pnl_Squelch->setObjectName("Pnl_Squelch");
  static_cast<QFrame*>(Pnl_Squelch)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Pnl_Squelch->setFixedSize(17, 93);
  Pnl_Squelch->setToolTip("RX squelch");
  Pnl_Squelch->installEventFilter(this);
  // Usable bar height with 4 px margins above and below: 93 - 8 = 85.
  const int h = Pnl_Squelch->height() - 8;
  Shp_Squelch = new QWidget(Pnl_Squelch);
  Shp_Squelch->setObjectName("Shp_Squelch");
  Shp_Squelch->setAutoFillBackground(true);
  QPalette bar = Shp_Squelch->palette();
  bar.setColor(QPalette::Window, QColor(0, 200, 0));
  Shp_Squelch->setPalette(bar);
  // The bar starts empty at the bottom (y = h + 4 = 89); UpdateSquelchDisplay sets its top and
  // height from the squelch level.
  Shp_Squelch->setGeometry(2, h + 4, 13, 0);
  Shp_Squelch->setEnabled(false);
  // Clicks pass through the bar and the marker to Pnl_Squelch, so the filter gets y in the panel's
  // own coordinates.
  Shp_Squelch->setAttribute(Qt::WA_TransparentForMouseEvents);
  Shp_SqlThrsh = new QFrame(Pnl_Squelch);
  Shp_SqlThrsh->setObjectName("Shp_SqlThrsh");
  static_cast<QFrame*>(Shp_SqlThrsh)->setFrameStyle(QFrame::Box | QFrame::Plain);
  static_cast<QFrame*>(Shp_SqlThrsh)->setLineWidth(2);
  Shp_SqlThrsh->setGeometry(0, h + 4, 16, 8);
  Shp_SqlThrsh->setEnabled(false);
  Shp_SqlThrsh->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(Pnl_Squelch);
  grid->addLayout(row, 3, 0, 1, 3);
  // The empty row below takes all spare height, so the controls stay at the top of the column.
  grid->setRowStretch(4, 1);
}

void TTerminalForm::BuildTextColumn()
{
  ScrollBox1 = new QWidget(Splitter1);
  ScrollBox1->setObjectName("ScrollBox1");
  auto* v = new QVBoxLayout(ScrollBox1);
  v->setContentsMargins(0, 0, 0, 0);
  Splitter2 = new QSplitter(Qt::Vertical, ScrollBox1);
  Splitter2->setObjectName("Splitter2");
  Splitter2->setHandleWidth(4);
  v->addWidget(Splitter2);

  Grp_Receive = new QGroupBox("Receive", Splitter2);
  Grp_Receive->setObjectName("Grp_Receive");
  auto* rl = new QVBoxLayout(Grp_Receive);
  rl->setContentsMargins(2, 2, 2, 2);
  RichEd_Receive = NewEditor(Grp_Receive, "RichEd_Receive");
  // Received text wraps at the editor's width (also a run of time-signal events without a
  // blank): the newest character is then always on the last line, where the text scrolls to,
  // and never beyond the right edge.
  RichEd_Receive->setLineWrapMode(QTextEdit::WidgetWidth);
  RichEd_Receive->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  RichEd_Receive->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  rl->addWidget(RichEd_Receive);
  // The splitter may make the receive part small (a stored RxHeight is kept as it is).
  RichEd_Receive->setMinimumHeight(8);
  Grp_Receive->setMinimumHeight(20);

  Grp_Transmit = new QGroupBox("Transmit", Splitter2);
  Grp_Transmit->setObjectName("Grp_Transmit");
  auto* tl = new QVBoxLayout(Grp_Transmit);
  tl->setContentsMargins(2, 2, 2, 2);
  auto* hell = new QHBoxLayout;
  Lab_TxMsg = new QLabel("-", Grp_Transmit);
  Lab_TxMsg->setObjectName("Lab_TxMsg");
  Img_HellTx = new THellTxImage(Grp_Transmit);
  // The transmit image is given this label; the label starts as "-".
  Img_HellTx->SetHeightLabel(Lab_TxMsg);
  hell->addWidget(Lab_TxMsg);
  hell->addWidget(Img_HellTx, 1);
  tl->addLayout(hell);
  RichEd_Transmit = NewEditor(Grp_Transmit, "RichEd_Transmit");
  // The filter sees Backspace before the editor deletes anything, so RichEd_TransmitKeyDown
  // measures the length as it was before the key.
  RichEd_Transmit->installEventFilter(this);
  // Every insertion, including setPlainText from a loaded file, goes through TxContentsChange,
  // which colours new text black.
  connect(RichEd_Transmit->document(), &QTextDocument::contentsChange, this,
          &TTerminalForm::TxContentsChange);
  tl->addWidget(RichEd_Transmit, 1);
  Splitter2->setStretchFactor(0, 0);
  Splitter2->setStretchFactor(1, 1);
  // Design split of the 306 px height and 527 px width from the member defaults; FormCreate
  // recomputes both from the stored values and the actual window size.
  Splitter2->setSizes({m_RxHeight, 306 - m_RxHeight});
  Splitter1->setSizes({m_TuWidth, 527 - m_TuWidth});
}

void TTerminalForm::BuildMenus()
{
  QMenu* file = MainMenu1->addMenu("&File");
  file->setObjectName("File1");
  LoadTxText1 = AddItem(file, "LoadTxText1", "&Load Tx Text");
  SaveRxText1 = AddItem(file, "SaveRxText1", "&Save Rx Text");
  file->addSeparator();
  Menu_Close = AddItem(file, "Menu_Close", "&Close Terminal");

  QMenu* edit = MainMenu1->addMenu("&Edit");
  edit->setObjectName("Edit1");
  ClearTxBuffer = AddItem(edit, "ClearTxBuffer", "Clear TX buffer");
  // F2 and F3 are also added to the window below, so they work without the menu being open.
  ClearTxBuffer->setShortcut(Qt::Key_F2);
  SetTxPosToCursor = AddItem(edit, "SetTxPosToCursor", "Set TX position to cursor");
  SetTxPosToCursor->setShortcut(Qt::Key_F3);
  edit->addSeparator();

  QMenu* settings = MainMenu1->addMenu("&Settings");
  settings->setObjectName("Settings1");
  Menu_DigimodeConfiguration =
      AddItem(settings, "Menu_DigimodeConfiguration", "Digimode Configuration");
  SelectHELLfont = AddItem(settings, "SelectHELLfont", "Select HELL font");

  QMenu* help = MainMenu1->addMenu("&Help");
  help->setObjectName("Help1");
  About1 = AddItem(help, "About1", "&About");
  help->addSeparator();
  Index1 = AddItem(help, "Index1", "&Index");
  help->addSeparator();
  DebugInfo1 = AddItem(help, "DebugInfo1", "Debugging Info #1");

  // The shortcuts work wherever the focus is in this window.
  for (QAction* a : {ClearTxBuffer, SetTxPosToCursor}) {
    // WindowShortcut together with addAction on the window makes the keys fire from any child, the
    // editors included.
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }
  connect(LoadTxText1, &QAction::triggered, this, &TTerminalForm::LoadTxText1Click);
  connect(SaveRxText1, &QAction::triggered, this, &TTerminalForm::SaveRxText1Click);
  connect(Menu_Close, &QAction::triggered, this, &TTerminalForm::Menu_CloseClick);
  connect(ClearTxBuffer, &QAction::triggered, this, &TTerminalForm::ClearTxBufferClick);
  connect(SetTxPosToCursor, &QAction::triggered, this, &TTerminalForm::SetTxPosToCursorClick);
  connect(Menu_DigimodeConfiguration, &QAction::triggered, this,
          &TTerminalForm::Menu_DigimodeConfigurationClick);
  connect(SelectHELLfont, &QAction::triggered, this, &TTerminalForm::SelectHELLfontClick);
  connect(About1, &QAction::triggered, this, &TTerminalForm::About1Click);
  connect(Index1, &QAction::triggered, this, &TTerminalForm::Index1Click);
  connect(DebugInfo1, &QAction::triggered, this, &TTerminalForm::DebugInfo1Click);
}

// ---- placement and life cycle ----

void TTerminalForm::FormCreate()
{
  AppendInstanceSuffix(this);
  bool visible = false;
  try {
    IniFile ini(UserSettingsFullPath());
    ReadFormBounds(this, ini, kSection, true);
    // With no stored entry, the current visibility is kept, which is hidden during construction.
    visible = ini.ReadInteger(kSection, "Visible", isVisible() ? 1 : 0) != 0;
    // Stored sizes are clamped to the group boxes' minimums (117 and 20) and to at most 4000 px.
    m_TuWidth = std::clamp(ini.ReadInteger(kSection, "TuWidth", m_TuWidth), 117, 4000);
    m_RxHeight = std::clamp(ini.ReadInteger(kSection, "RxHeight", m_RxHeight), 20, 4000);
  } catch (const EIniFileError&) {
    // An unreadable settings file leaves the design placement.
  }
  // The other pane gets the rest, at least 1 px. For example, a 527 px window with TuWidth 150
  // gives 377 px.
  Splitter1->setSizes({m_TuWidth, std::max(1, width() - m_TuWidth)});
  Splitter2->setSizes({m_RxHeight, std::max(1, height() - m_RxHeight)});
  // show() goes through showEvent into FormShow.
  if (visible) show();
}

void TTerminalForm::FormShow()
{
  SndConfig.DigimodeActive = 1;
  // The engine setup runs only on the first show after construction or after Menu_CloseClick,
  // which clears Initialised again.
  if (!Initialised) {
    if (!g_DigimodeReady.load()) Digimode_Init();
    // Sized to the label, so it matches whatever size the label has at the first show.
    m_ScopeImage = QImage(Img_TuningScope->width(), Img_TuningScope->height(),
                          QImage::Format_RGB32);
    m_ScopeImage.fill(Qt::black);
    Img_TuningScope->setPixmap(QPixmap::fromImage(m_ScopeImage));
    // The transmit image: 8-pixel Courier New until DIGIMODE.INI names another font.
    T_DigimodeHellFont font;
    font.name = "Courier New";
    font.height = -8;
    Img_HellTx->SetHellFont(font);
    ClearHellTxImage();
    // Loads after the default font is set, so a font named in DIGIMODE.INI replaces it;
    // PrepareHellFont then uses the loaded one.
    LoadSettings(kSettingsFile);
    PrepareHellFont();
    Digimode_SetMode(DigimodeSettings.OperMode);
    Digimode_InitFskFilters(true);
    // The plug-in report when one is loaded, and when one is wanted but did not load.
    if (g_DigimodeDllLoaded.load() || DigimodeSettings.use_it) ShowDigimodeDLLStatus();
    Initialised = 1;
  }
  // Warnings also go to the command window when the message display asks for errors or warnings.
  const bool toCmdWin = (SndConfig.MsgDisplay & (MSGDISP_ERRORS | MSGDISP_WARNINGS)) != 0;
  auto warn = [&](const char* text) {
    AddRxLine(text);
    if (toCmdWin) CmdWin_AddTimedMessage(6, CMDWIN_MSG_ERROR, text);
  };
  // These checks run on every show, not only the first, so a repeated show adds the warning again.
  if (SndConfig.SampleRate != 11025) warn(kWarnRate);
  if (SndConfig.SampleRateDivisor > 1) warn(kWarnDecimation);
  // Writes the edits from the engine and settings under UpdateCount, so the change handlers do not
  // write the values back.
  ShowRxFrequency();
}

void TTerminalForm::FormClose()
{
  // However the window closes, no window is left to stop a transmission: it ends now and the
  // keying line drops (the engine and reception go on).
  Digimode_EndTransmitting();
  // Read before anything else runs, so the Visible entry reflects the window as it was when
  // closing began.
  const bool visible = isVisible();
  // The settings go back whatever the window state (minimised at exit included); before the
  // first show they were never read, so the file is left alone then.
  if (Initialised && !SaveSettings(kSettingsFile)) {
    // The failure is logged, and it is also reported through OnSaveError when that callback is
    // set.
    const QString text = "Unable to write to " + SettingsPath(kSettingsFile);
    DebugPrintf(20, 0, "%s", text.toLocal8Bit().constData());
    if (OnSaveError) OnSaveError(windowTitle() + ":\n" + text);
  }
  try {
    IniFile ini(UserSettingsFullPath());
    // Bounds and splitter sizes are stored only for a visible window in normal state, so a
    // minimised or maximised geometry never replaces them; Visible is written in every case.
    if (visible && IsNormalWindowState(this)) {
      WriteFormBounds(this, ini, kSection, true);
      ini.WriteInteger(kSection, "TuWidth", Grp_Tuning->width());
      // The receive group's height becomes the RxHeight that FormCreate reads back and clamps to
      // at least 20.
      ini.WriteInteger(kSection, "RxHeight", Grp_Receive->height());
    }
    ini.WriteInteger(kSection, "Visible", visible ? 1 : 0);
    ini.UpdateFile();
  } catch (const EIniFileError&) {
    // The placement is not essential; the window still closes.
  }
}

void TTerminalForm::showEvent(QShowEvent* e)
{
  // Spontaneous show events come from the window system, such as a restore from minimised. Only
  // programmatic shows run FormShow, so its warnings are not repeated by such restores.
  if (!e->spontaneous()) FormShow();
  QWidget::showEvent(e);
}

void TTerminalForm::closeEvent(QCloseEvent* e)
{
  FormClose();
  QWidget::closeEvent(e);
}

bool TTerminalForm::eventFilter(QObject* watched, QEvent* e)
{
  // Presses on the panel, lamp and squelch bar are consumed (true). Key presses in the transmit
  // editor are only observed and still reach the editor.
  if (e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    if (watched == Pnl_RxTxOff && me->button() == Qt::LeftButton) {
      Pnl_RxTxOffClick();
      return true;
    }
    if (watched == Shp_RxTxLed) {
      Shp_RxTxLedMouseDown();
      return true;
    }
    if (watched == Pnl_Squelch) {
      // y is in Pnl_Squelch coordinates, the frame the threshold mapping uses.
      Pnl_SquelchMouseDown(static_cast<int>(me->position().y()));
      return true;
    }
  } else if (e->type() == QEvent::KeyPress && watched == RichEd_Transmit) {
    RichEd_TransmitKeyDown(static_cast<QKeyEvent*>(e)->key());
  }
  return QWidget::eventFilter(watched, e);
}

QString TTerminalForm::SettingsPath(const QString& fileName) const
{
  // Resolved against the current working directory at the moment of the call, not at start-up.
  return QDir::current().absoluteFilePath(fileName);
}

void TTerminalForm::LoadSettings(const QString& fileName)
{
  // The current font goes in and comes back out, so a file without a font entry leaves it as it
  // was.
  T_DigimodeHellFont font = Img_HellTx->HellFont();
  DigimodeSettings_LoadFromIni(SettingsPath(fileName).toStdString(), DigimodeSettings, &font);
  Img_HellTx->SetHellFont(font);
}

bool TTerminalForm::SaveSettings(const QString& fileName)
{
  const T_DigimodeHellFont font = Img_HellTx->HellFont();
  return DigimodeSettings_SaveToIni(SettingsPath(fileName).toStdString(), DigimodeSettings, &font);
}

// ---- timer ----

void TTerminalForm::Timer1Timer()
{
  DigimodeDllParams& p = g_DigimodeDllParams;
  // 1.
  const int rate = SndConfig.SampleRate;
  if (rate != m_LastSampleRate) {
    Digimode_SetMode(DigimodeSettings.OperMode);
    m_LastSampleRate = rate;
  }
  // 2.
  const int mode = DigimodeSettings.OperMode;
  if (mode != m_LastOperMode) {
    m_LastOperMode = mode;
    // The transmit image is shown only in Hellschreiber mode, and only touched when the mode
    // changes.
    Img_HellTx->setVisible(mode == DIGIMODE_OPMODE_HELL);
  }
  // 3.
  Digimode_PollDll();
  // 4.
  UpdateSquelchDisplay();
  // 5. The scope about once a second.
  if (--m_ScopeCountdown < 0) {
    // Reloads to 3. The next ticks count 2, 1, 0 and then -1, so the scope is drawn every 4th tick
    // (800 ms). It is drawn only when the buffer's Kind and FillCount pass the checks.
    m_ScopeCountdown = (kTimerInterval / 2 + 500) / kTimerInterval;
    if (g_TuningScopeBuffer.Kind.load(std::memory_order_acquire) >= 3 &&
        g_TuningScopeBuffer.FillCount.load(std::memory_order_acquire) > 10)
      DrawTuningScope();
  }
  // 6.
  const int switchRequest = g_DigimodeDllStatus.SwitchRequest.load();
  // Requests 1 and 2 are carried out here on the GUI thread; other values are left alone.
  if (switchRequest == 1) Digimode_SwitchRxTx(1);
  else if (switchRequest == 2) Digimode_SwitchRxTx(2);
  // 7. Lamp and panel.
  const int txState = p.TxState.load();
  const int txRequest = p.TxRequest.load();
  // Read again after step 6, so the lamp shows the request as it stands after any switch just
  // made.
  const int sw = g_DigimodeDllStatus.SwitchRequest.load();
  // The panel and lamp are touched only when one of the three values changed since the last
  // update.
  if (txState != m_ShownTxState || txRequest != m_ShownTxRequest || sw != m_ShownSwitchRequest) {
    m_ShownTxState = txState;
    m_ShownTxRequest = txRequest;
    m_ShownSwitchRequest = sw;
    switch (txState) {
      case 0: SetLamp(" Off", kGrey); break;
      // Yellow while a move to transmit is pending, lime otherwise.
      case 1: SetLamp(" RX", txRequest == 2 || sw == 2 ? kYellow : kLime); break;
      case 2: SetLamp(" TX", txRequest == 1 || sw == 1 ? kYellow : kRed); break;
      // Any other state shows its number on a grey lamp.
      default: SetLamp(QString::number(txState), kGrey); break;
    }
  }
  // 8. Received characters.
  for (int i = 0; i < kRxCharsPerTick; ++i) {
    // A 0 from the decoder means nothing is waiting; at most 20 characters are taken per tick.
    const int c = Digimode_GetRxChar();
    if (c == 0) break;
    AppendRxChar(c);
  }
  // 9. Time-signal events.
  if (SndConfig.Dcf77Active > 0) {
    // Time-signal events are drained only while that decoder is active, with the same 20-per-tick
    // bound.
    for (int i = 0; i < kRxCharsPerTick; ++i) {
      const int c = static_cast<unsigned char>(Dcf77Dec_GetEventChar());
      if (c == 0) break;
      // A line break (13) goes in before each 'm' event, so each one begins a new line.
      if (c == 'm') AppendRxChar(13);
      AppendRxChar(c);
    }
  }
  // 10. Transmit text.
  if (p.TxState.load() == 2 || p.TxRequest.load() == 2 ||
      g_DigimodeDllStatus.SwitchRequest.load() == 2) {
    // Text is also fed while a switch to transmit is only requested, so it is queued before the
    // switch is made.
    FeedTxText();
    if (mode == DIGIMODE_OPMODE_HELL) SendHellColumns();
  }
  // 11, 12. Frequencies.
  const double rx = g_DigimodeRxFreq.load();
  // A change under 0.5 Hz leaves the edit alone. Raising UpdateCount keeps Ed_Fcenter_RXChange
  // from writing the shown value back and rebuilding the filters.
  if (std::fabs(rx - ShownRxFreq) > 0.5) {
    ++UpdateCount;
    ShownRxFreq = rx;
    SetFreqEdit(Ed_Fcenter_RX, Ud_Fcenter_Rx, rx);
    // The floor at 0 keeps the counter from going negative.
    UpdateCount = std::max(0, UpdateCount - 1);
  }
  const double tx = DigimodeSettings.fc_tx;
  if (std::fabs(tx - ShownTxFreq) > 0.5) {
    ++UpdateCount;
    ShownTxFreq = tx;
    SetFreqEdit(Ed_Fcenter_TX, Ud_Fcenter_Tx, tx);
    UpdateCount = std::max(0, UpdateCount - 1);
  }
}

void TTerminalForm::SetLamp(const QString& caption, uint32_t colorRef)
{
  Pnl_RxTxOff->setText(caption);
  Shp_RxTxLed->SetColor(ColorRefToQColor(colorRef));
}

// Returns a reference into the lamp; it stays valid while the lamp lives.
const QColor& TTerminalForm::LedColor() const { return Shp_RxTxLed->Color(); }

QString TTerminalForm::PanelCaption() const { return Pnl_RxTxOff->text(); }

void TTerminalForm::SetFreqEdit(QLineEdit* edit, QSpinBox* updown, double f)
{
  // The edit gets the unclamped integer. The arrows get it clamped, with signals blocked so their
  // handler cannot overwrite the edit: 4500.7 shows "4500" beside arrows at 4000.
  const int v = Truncated(f);
  edit->setText(QString::number(v));
  const QSignalBlocker block(updown);
  updown->setValue(std::clamp(v, kMinFreq, kMaxFreq));
}

void TTerminalForm::ShowRxFrequency()
{
  // Guards the edit and check box handlers, so this refresh does not write back into the engine or
  // settings.
  ++UpdateCount;
  ShownRxFreq = g_DigimodeRxFreq.load();
  SetFreqEdit(Ed_Fcenter_RX, Ud_Fcenter_Rx, ShownRxFreq);
  ShownTxFreq = DigimodeSettings.fc_tx;
  SetFreqEdit(Ed_Fcenter_TX, Ud_Fcenter_Tx, ShownTxFreq);
  Chk_AFC->setChecked(DigimodeSettings.use_afc);
  UpdateCount = std::max(0, UpdateCount - 1);
}

// ---- squelch ----

void TTerminalForm::UpdateSquelchDisplay()
{
  // The squelch display changes no edits, but the guard is raised the same way for the length of
  // the update.
  ++UpdateCount;
  const int h = Pnl_Squelch->height() - 8;
  const int level = g_DigimodeSquelchLevel.load();
  if (level != ShownSquelchLevel) {
    ShownSquelchLevel = level;
    // Maps a level in percent to the bar's top. With h = 85 and level 40, t = 60 * 85 / 100 = 51,
    // so the bar runs from y 55 with height 34. 100LL keeps the product from overflowing, and the
    // clamp covers levels outside 0 to 100.
    const int t = std::clamp(static_cast<int>((100LL - level) * h / 100), 0, std::max(0, h));
    Shp_Squelch->setGeometry(Shp_Squelch->x(), t + 4, Shp_Squelch->width(), h - t);
  }
  const int thrsh = DigimodeSettings.squelch_thrsh;
  if (thrsh != ShownSquelchThreshold) {
    ShownSquelchThreshold = thrsh;
    Pnl_Squelch->setToolTip(QString("RX squelch: %1%").arg(thrsh));
    // The threshold marker uses the same mapping, so it lines up with the bar height at the same
    // percent.
    const int t = std::clamp(static_cast<int>((100LL - thrsh) * h / 100), 0, std::max(0, h));
    Shp_SqlThrsh->move(Shp_SqlThrsh->x(), t + 4);
  }
  UpdateCount = std::max(0, UpdateCount - 1);
}

void TTerminalForm::Pnl_SquelchMouseDown(int y)
{
  const int h = Pnl_Squelch->height() - 8;
  // The inverse of the mapping, integer division throughout. With h = 85: y 4 gives 100, y 47
  // gives 100 - 4300 / 85 = 50, and y 81 (the lowest accepted) gives 10. Presses below y 81, or on
  // a panel 10 px high or less, are ignored.
  if (h > 10 && y >= 4 && y <= h - 4) DigimodeSettings.squelch_thrsh = 100 - (y - 4) * 100 / h;
}

// ---- frequencies and AFC ----

void TTerminalForm::Ed_Fcenter_RXChange()
{
  // Skipped while the timer or ShowRxFrequency writes the edit.
  if (UpdateCount > 0) return;
  // Text that is not an integer, such as an empty edit while retyping, keeps the current
  // frequency. The value is not clamped: typing 5000 stores 5000 while the arrows show 4000.
  const int f = EditInteger(Ed_Fcenter_RX, Truncated(g_DigimodeRxFreq.load()));
  g_DigimodeRxFreq.store(f);
  DigimodeSettings.fc_rx = static_cast<double>(f);
  // The filters are rebuilt after each accepted change to the receive frequency.
  Digimode_InitFskFilters(true);
  const QSignalBlocker block(Ud_Fcenter_Rx);
  Ud_Fcenter_Rx->setValue(std::clamp(f, kMinFreq, kMaxFreq));
}

void TTerminalForm::Ed_Fcenter_TXChange()
{
  if (UpdateCount > 0) return;
  // Only the setting changes here; the transmitter reads fc_tx from the settings.
  const int f = EditInteger(Ed_Fcenter_TX, Truncated(DigimodeSettings.fc_tx));
  DigimodeSettings.fc_tx = static_cast<double>(f);
  const QSignalBlocker block(Ud_Fcenter_Tx);
  Ud_Fcenter_Tx->setValue(std::clamp(f, kMinFreq, kMaxFreq));
}

void TTerminalForm::Chk_AFCClick()
{
  if (UpdateCount > 0) return;
  // Guarded like the edits, although setChecked from ShowRxFrequency does not emit clicked.
  DigimodeSettings.use_afc = Chk_AFC->isChecked();
}

// ---- RX/TX/OFF ----

void TTerminalForm::Pnl_RxTxOffClick()
{
  DigimodeDllParams& p = g_DigimodeDllParams;
  // State 0 goes to receive. In receive, the first click only requests transmit and a second click
  // while that request is still pending switches at once. Unknown states go to 0.
  switch (p.TxState.load()) {
    case 0: Digimode_SwitchRxTx(1); break;
    case 1:
      // No sound output to carry a transmission: the click says why and stays in receive.
      if (Digimode_RefuseTransmitWithoutOutput()) break;
      // A second click while the request is still 2 forces the switch at once.
      if (p.TxRequest.load() == 2) Digimode_SwitchRxTx(2);  // a second click forces transmit
      else p.TxRequest.store(2);
      break;
    case 2:
      // The built-in coders end the transmission themselves: one click lets the queued text
      // and the postamble go out, then the engine drops the keyer and shows receive; a second
      // click meanwhile switches at once. A plug-in ends its own transmission on the request
      // and asks for the switch.
      if (!g_DigimodeDllLoaded.load() || p.TxRequest.load() == 1) Digimode_SwitchRxTx(1);
      else p.TxRequest.store(1);
      // In transmit, the first click requests receive (1) and the second click switches at once,
      // as the comment above describes.
      break;
    default: Digimode_SwitchRxTx(0); break;
  }
}

void TTerminalForm::Shp_RxTxLedMouseDown() { Pnl_RxTxOffClick(); }

// ---- received text ----

void TTerminalForm::AppendRxChar(int c)
{
  // Only the low byte is used; codes 32 to 255 are shown as Latin-1 characters.
  c &= 0xFF;
  QTextCursor cur(RichEd_Receive->document());
  cur.movePosition(QTextCursor::End);
  if (c == 8) {
    // The last character goes; a line break counts as one.
    if (TextLength(RichEd_Receive) > 0) cur.deletePreviousChar();
  } else if (c < 32 && c != 13) {
    // Control codes other than backspace and CR are dropped, so an LF after a CR adds no second
    // line.
    return;
  } else if (c == 13) {
    cur.insertBlock();
  } else if (c == '0') {
    cur.insertText(QString(QChar(216)), QTextCharFormat());  // a slashed zero
  } else {
    cur.insertText(QString(QChar(c)), QTextCharFormat());
  }
  // Moves the view's cursor to the end and scrolls there, so the newest character stays in view.
  RichEd_Receive->moveCursor(QTextCursor::End);
  RichEd_Receive->ensureCursorVisible();
}

void TTerminalForm::AddRxLine(const QString& line)
{
  // Starts a new line only when the current one has text, and always ends with an empty line so
  // the next character starts on a line of its own.
  QTextCursor cur(RichEd_Receive->document());
  cur.movePosition(QTextCursor::End);
  if (!cur.block().text().isEmpty()) cur.insertBlock();
  cur.insertText(line, QTextCharFormat());
  cur.insertBlock();
  RichEd_Receive->moveCursor(QTextCursor::End);
  RichEd_Receive->ensureCursorVisible();
}

QString TTerminalForm::ReceivedText() const { return RichEd_Receive->toPlainText(); }

QString TTerminalForm::TransmitText() const { return RichEd_Transmit->toPlainText(); }

QColor TTerminalForm::TransmitTextColour(int pos) const
{
  QTextCursor cur(RichEd_Transmit->document());
  // With one character selected, charFormat gives that character's format. Text without an
  // explicit foreground reads as black.
  cur.setPosition(pos);
  cur.setPosition(pos + 1, QTextCursor::KeepAnchor);
  const QTextCharFormat f = cur.charFormat();
  return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor(Qt::black);
}

void TTerminalForm::ShowDigimodeDLLStatus()
{
  AddRxLine(">------- Digimode DLL Info --------");
  if (g_DigimodeDllLoaded.load()) {
    // One line for each of the plug-in's three parameter strings.
    for (int i = 0; i < 3; ++i)
      AddRxLine("> " + QString::fromLocal8Bit(Digimode_GetDllParamString(i)));
  } else {
    AddRxLine("> No digimode DLL loaded.");
  }
}

// ---- transmit text ----

bool TTerminalForm::PutTxChar(int c)
{
  // In Hellschreiber mode the character goes into the transmit image's buffer instead of the
  // engine's.
  if (DigimodeSettings.OperMode == DIGIMODE_OPMODE_HELL) return Img_HellTx->PutTxChar(c & 0xFF);
  // Fullness is checked first, so a false return means the character was not taken.
  if (Digimode_IsTxBufferFull()) return false;
  Digimode_PutTxChar(c & 0xFF);
  return true;
}

bool TTerminalForm::IsTxBufferFull()
{
  if (DigimodeSettings.OperMode == DIGIMODE_OPMODE_HELL) return Img_HellTx->IsTxBufferFull();
  return Digimode_IsTxBufferFull();
}

// One character of the transmit text: Latin-1 as it is, others as '?', a line break as CR LF
// (a blank in the Hellschreiber image). The ring holds 7 characters and reports full at 6, so
// after a CR accepted into a ring that was not full the LF always fits too.
bool TTerminalForm::PutTxTextChar(QChar ch)
{
  // In Hellschreiber mode a line break becomes a single blank; otherwise CR is sent and LF follows
  // without a check.
  if (IsLineBreak(ch)) {
    if (DigimodeSettings.OperMode == DIGIMODE_OPMODE_HELL) return PutTxChar(' ');
    if (!PutTxChar(13)) return false;
    Digimode_PutTxChar(10);
    return true;
  }
  // Code points above 0xFF, such as '€', go out as '?'.
  const int c = ch.unicode() <= 0xFF ? ch.unicode() : '?';
  return PutTxChar(c);
}

void TTerminalForm::ClearTxBuffers()
{
  // Clears text held back from an earlier mode, the engine's unsent characters and the
  // Hellschreiber image.
  m_UnsentTx.clear();
  Digimode_TakeUnsentTxChars();
  ClearHellTxImage();
}

void TTerminalForm::ColourTxRange(int from, int to, const QColor& c)
{
  if (to <= from) return;
  // Set while the format is merged, so the contentsChange it causes is ignored by
  // TxContentsChange.
  m_Colouring = true;
  QTextCursor cur(RichEd_Transmit->document());
  cur.setPosition(from);
  cur.setPosition(to, QTextCursor::KeepAnchor);
  QTextCharFormat f;
  f.setForeground(c);
  cur.mergeCharFormat(f);
  m_Colouring = false;
}

// Typed or loaded text is black whatever its neighbours are (only sent text is red).
void TTerminalForm::TxContentsChange(int pos, int removed, int added)
{
  (void)removed;
  // Pure deletions and this window's own colouring are skipped.
  if (m_Colouring || added <= 0) return;
  // The end is capped at the text length, so the cursor never moves past the document.
  const int end = std::min(pos + added, TextLength(RichEd_Transmit));
  // A format change reports as removed == added over the same range; recolouring it black
  // would undo the red marking, so only real insertions are handled (the guard covers ours).
  ColourTxRange(pos, end, Qt::black);
}

void TTerminalForm::FeedTxText()
{
  // Text handed to the engine before a change to the Hellschreiber mode and not sent then goes
  // out first, in the mode the terminal feeds now (drawn into the image in mode 3).
  m_UnsentTx += Digimode_TakeUnsentTxChars();
  // Leftover text goes out first. In Hellschreiber mode an LF is dropped and a CR becomes one
  // blank; in other modes each byte is sent as it is.
  while (!m_UnsentTx.empty() && !IsTxBufferFull()) {
    const int c = static_cast<unsigned char>(m_UnsentTx.front());
    const bool hell = DigimodeSettings.OperMode == DIGIMODE_OPMODE_HELL;
    // A line break went out as CR LF: one blank in the image.
    if (!(hell && c == 10) && !PutTxChar(hell && c == 13 ? ' ' : c)) break;
    // A byte is removed only after it was taken, or dropped as an LF in Hellschreiber mode.
    m_UnsentTx.erase(0, 1);
  }
  // No editor text is fed until all leftovers are out, which keeps the order.
  if (!m_UnsentTx.empty()) return;
  const int len = TextLength(RichEd_Transmit);
  // Start of the range that turns red after this tick.
  const int p0 = TxPosition;
  // Backspaces on sent text are sent as code 8 before any new character.
  while (!IsTxBufferFull() && PendingBackspaces > 0) {
    --PendingBackspaces;
    PutTxChar(8);
  }
  if (IsTxBufferFull()) return;
  // Text deleted below the send position pulls TxPosition back to the end. For example, if 10 of
  // 10 characters were sent and 3 were deleted, it becomes 7.
  if (TxPosition >= len) {
    TxPosition = len;
    return;
  }
  QTextDocument* doc = RichEd_Transmit->document();
  bool refused = false;
  // The buffer is re-checked after every two characters. A refused character stays at TxPosition
  // for the next tick.
  while (!refused && TxPosition < len && !IsTxBufferFull()) {
    for (int k = 0; k < 2 && TxPosition < len; ++k) {
      if (!PutTxTextChar(doc->characterAt(TxPosition))) {
        refused = true;  // stays for the next tick
        break;
      }
      ++TxPosition;
    }
  }
  // Everything handed over this tick, from p0 to TxPosition, is marked red.
  ColourTxRange(std::max(0, p0), TxPosition, ColorRefToQColor(kRed));
  // Text typed at the end comes out black.
  QTextCursor ed = RichEd_Transmit->textCursor();
  // The format for new typing is reset only when the cursor is at or past the send position and
  // nothing is selected.
  if (!ed.hasSelection() && ed.position() >= TxPosition) {
    QTextCharFormat f = RichEd_Transmit->currentCharFormat();
    f.setForeground(QColor(Qt::black));
    RichEd_Transmit->setCurrentCharFormat(f);
  }
}

void TTerminalForm::ResetTxTextColour()
{
  // Only the colour changes: TxPosition stays, so text already sent is not sent again.
  ColourTxRange(0, TextLength(RichEd_Transmit), Qt::black);
}

void TTerminalForm::RichEd_TransmitKeyDown(int key)
{
  // Only Backspace matters. When all text is already sent (TxPosition at least the length), it
  // queues a backspace for the transmitter and moves the send position back one. For example,
  // length 10 and TxPosition 10 give one pending backspace and TxPosition 9.
  if (key != Qt::Key_Backspace) return;
  const int len = TextLength(RichEd_Transmit);
  if (len > 0 && len - 1 < TxPosition) {
    ++PendingBackspaces;
    --TxPosition;
  }
}

void TTerminalForm::ClearTxBufferClick()
{
  // The colour is reset and all queued text is discarded; TxPosition stays where it was.
  ResetTxTextColour();
  ClearTxBuffers();
}

void TTerminalForm::SetTxPosToCursorClick()
{
  // Text from the cursor or selection start on is sent again; all colour is reset to black.
  TxPosition = RichEd_Transmit->textCursor().selectionStart();
  ResetTxTextColour();
}

// ---- tuning scope and Hellschreiber image ----

void TTerminalForm::DrawTuningScope()
{
  // The label's pixmap is replaced only when the draw reports a change.
  if (DrawTuningScopeImage(m_ScopeImage, UpdateCount))
    Img_TuningScope->setPixmap(QPixmap::fromImage(m_ScopeImage));
}

void TTerminalForm::Pop_TuningScopePopup()
{
  const int mode = DigimodeSettings.ScopeMode;
  Pop_ScopeXY->setChecked(mode == 1);
  Pop_ScopeUt->setChecked(mode == 2);
  Pop_ScopePhaseVectors->setChecked(mode == 3);
  Pop_ScopePhaseTime->setChecked(mode == 4);
}

void TTerminalForm::ScopeModeClick(int mode) { DigimodeSettings.ScopeMode = mode; }

void TTerminalForm::Pop_ScopeHelpClick() { ShowHelpContext(HELP_CONTEXT_SCOPE); }

void TTerminalForm::PrepareHellFont() { Img_HellTx->PrepareHellFont(); }

void TTerminalForm::ClearHellTxImage() { Img_HellTx->ClearHellTxImage(); }

void TTerminalForm::SendHellColumns() { Img_HellTx->SendHellColumns(); }

void TTerminalForm::SelectHELLfontClick()
{
  QFontDialog dlg(Img_HellTx->HellQFont(), this);
  // A cancelled dialog keeps the current font.
  if (ExecDialog(&dlg) != QDialog::Accepted) return;
  Img_HellTx->SetHellQFont(dlg.currentFont());
  PrepareHellFont();
}

// ---- files ----

void TTerminalForm::LoadTxText1Click()
{
  QString name = TxFileName;
  // The last name is offered again; it is updated only when the user picks a file.
  if (!AskFileName(this, false, "Load text into Tx window", "Text files (*.txt *.TXT)", name,
                   "TXT", HELP_CONTEXT))
    return;
  TxFileName = name;
  // Through the bounded reader: a FIFO, a device or a huge file is refused, nothing waits.
  std::string bytes, why;
  // An absolute, locally encoded path. Any result other than Read shows the reader's reason.
  if (ReadBoundedFile(QFile::encodeName(QFileInfo(name).absoluteFilePath()).toStdString(), bytes,
                      &why) != BoundedReadResult::Read) {
    ShowMessage(QFile::decodeName(QByteArray::fromStdString(why)));
    return;  // the transmit text stays as it was
  }
  // UTF-8 when the file is valid UTF-8, otherwise Latin-1 (the bytes this station sends).
  RichEd_Transmit->setPlainText(DecodeTextFile(QByteArray::fromStdString(bytes), nullptr));
  // The loaded text starts black. The send position is not moved here.
  ResetTxTextColour();
}

void TTerminalForm::SaveRxText1Click()
{
  QString name = RxFileName;
  if (!AskFileName(this, true, "Save text from Rx window", "Text files (*.txt *.TXT)", name,
                   "TXT"))
    return;
  RxFileName = name;
  // The file keeps its owner, group, mode and links; a FIFO, a device or a directory in its
  // place is left alone, and a file without write permission bits is kept, also for root.
  QString text = ReceivedText();
  // A trailing newline is added when missing; an empty receive text writes an empty file.
  if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
  // Saved as UTF-8, whatever encoding the loaded transmit text had.
  const QByteArray data = text.toUtf8();
  const int err = SaveFileKeepingOwner(QFile::encodeName(name).toStdString(),
                                       std::string_view(data.constData(), static_cast<size_t>(data.size())));
  // A nonzero error code is shown with its text.
  if (err != 0) ShowMessage("Could not write " + name + ":\r\n" + FileOpenErrorText(err));
}

void TTerminalForm::ShowMessage(const QString& text)
{
  QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
  // Modal, through ExecDialog, parented to this window.
  ExecDialog(&box);
}

// ---- other menu items ----

void TTerminalForm::Menu_CloseClick()
{
  // The settings are saved here and, because Initialised is still set, again by FormClose inside
  // close().
  SaveSettings(kSettingsFile);
  Digimode_Exit();
  SndConfig.DigimodeActive = 0;
  close();
  g_DigimodeReady.store(false);
  // Cleared after close(), so FormClose still saves, and the next show runs the full setup again.
  Initialised = 0;
}

void TTerminalForm::Menu_DigimodeConfigurationClick()
{
  const bool wasLoaded = g_DigimodeDllLoaded.load();
  // strnlen bounds the copy by the array size, so a name without a terminator is read no further.
  const std::string oldName(DigimodeSettings.name, strnlen(DigimodeSettings.name, kDigimodeDllNameSize));
  int result = QDialog::Rejected;
  // The shared TerminalDialog is used when it exists; otherwise a local dialog lives only for this
  // call.
  if (TerminalDialog) {
    result = ExecDialog(TerminalDialog);
  } else {
    TTerminalDialog dlg(this);
    result = ExecDialog(&dlg);
  }
  // Cancel (or Escape) changes nothing, so nothing is rebuilt: a transmission goes on as it
  // was and the receiver keeps the frequency its AFC found.
  if (result != QDialog::Accepted) return;
  // Only after OK: the settings are saved and the mode and decoder frequency re-applied.
  SaveSettings(kSettingsFile);
  Digimode_SetMode(DigimodeSettings.OperMode);
  Digimode_SetDecoderFreq(DigimodeSettings.fc_rx);
  const std::string newName(DigimodeSettings.name, strnlen(DigimodeSettings.name, kDigimodeDllNameSize));
  // The plug-in report when another one is loaded now, when the plug-in is gone, and when one
  // is wanted but did not load.
  const bool loaded = g_DigimodeDllLoaded.load();
  // The plug-in report is shown when the loaded state changed, when another plug-in name is now
  // loaded, or when one is wanted but did not load.
  if (loaded != wasLoaded || (loaded && newName != oldName) || (DigimodeSettings.use_it && !loaded))
    ShowDigimodeDLLStatus();
}

void TTerminalForm::About1Click()
{
  ShowMessage("Digimode Terminal\r\nPSK31, Hellschreiber and mode plug-ins");
}

void TTerminalForm::Index1Click() { ShowHelpContext(HELP_CONTEXT); }

void TTerminalForm::DebugInfo1Click()
{
  const DigimodeDllParams& p = g_DigimodeDllParams;
  QString s;
  // Rates and decimation are only available once the PSK detector exists; otherwise a single line
  // is shown.
  if (g_pPSKDet) {
    s = "\r\nInternal ADC sample rate: " +
        QString::fromStdString(FormatFloat("##000.0", p.InputSampleRate)) +
        "\r\nInternal DAC sample rate: " +
        QString::fromStdString(FormatFloat("##000.0", p.OutputSampleRate));
    // The three decimation stage factors, joined by '*'.
    s += QString("\r\nPSK decimation scheme : %1*%2*%3")
             .arg(g_pPSKDet->DecimationFactor(0))
             .arg(g_pPSKDet->DecimationFactor(1))
             .arg(g_pPSKDet->DecimationFactor(2));
    s += QString("\r\nOversampling factor : %1").arg(g_pPSKDet->SamplesPerSymbol());
  } else {
    s = "PSK detector not initialized";
  }
  ShowMessage(s);
}
