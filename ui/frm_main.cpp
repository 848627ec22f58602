// The main window TFrmMain: controls, menus, start and stop, pages, clock and closing rules.
#include "ui/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStringList>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "acquisition/acquisition.h"
#include "acquisition/acquisition_owner.h"
#include "link/port_choice.h"
#include "chart/chart_query.h"
#include "grids/newdata_rows.h"
#include "support/status_requests.h"
#include "acquisition/bench.h"
#include "support/format.h"
#include "ui/curve_chart.h"
#include "ui/frm_channels.h"
#include "ui/frm_com_check.h"
#include "ui/grid_views.h"
#include "ui/long_operation.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"
#include "ui/status_window.h"
#include "ui/window_view.h"

namespace tcs::ui {

namespace {


}  // namespace

QFont MainFont() {
  QFont font;
  font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                    QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(14);
  return font;
}

QString FileVersionText(const std::string& version) {
  const QString fallback = QStringLiteral("0.0.0.0");
  const QStringList parts = Q(version).split('.');
  if (version.empty() || parts.size() > 4) return fallback;
  int numbers[4] = {0, 0, 0, 0};
  for (int i = 0; i < parts.size(); ++i) {
    bool ok = false;
    const uint value = parts[i].toUInt(&ok);
    if (!ok || value > 0xFFFF) return fallback;
    numbers[i] = static_cast<int>(value);
  }
  return QString::asprintf("%d.%d.%d.%d", numbers[0], numbers[1], numbers[2], numbers[3]);
}

bool IntervalFromBox(const QString& text, int unit_index, int* ms) {
  long long number = 0;
  if (!ParseInt(text.toStdString(), &number)) return false;
  *ms = static_cast<int>(number * (unit_index == 1 ? 60000 : 1000));
  return true;
}

TFrmMain::TFrmMain(Bench& bench, QWidget* parent)
    : QMainWindow(parent), db_(bench.Db()), bench_(bench), view_(new WindowView(this)) {
  setObjectName(QStringLiteral("TFrmMain"));
  // The owner's notice, the thread's last step: the window learns there that the test ended,
  // and joins and frees the thread on its own thread. The queued call is dropped if the window
  // is gone by then.
  acquisition_ = std::make_unique<AcquisitionOwner>(view_.get(), bench_, [this] {
    inbox_.Post([this] {
      acquisition_running_ = false;
      acquisition_->Reap();
      if (thread_end_loop_ != nullptr) thread_end_loop_->quit();
    });
  });
  status_ = new StatusReceiver(this);
  long_op_ = new LongOperation(status_->StopFlag(), this);
  connect(long_op_, &LongOperation::busyChanged, this, &TFrmMain::LockCommands);
  setFont(MainFont());
  resize(1200, 806);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  BuildActions();
  BuildMenus();
  BuildToolBar();
  BuildClientArea();
  BuildStatusBar();

  tmr1_ = new QTimer(this);
  tmr1_->setObjectName(QStringLiteral("tmr1"));
  tmr1_->setInterval(1000);
  connect(tmr1_, &QTimer::timeout, this, &TFrmMain::tmr1Timer);
  tmr1_->start();
  timer1_ = new QTimer(this);
  timer1_->setObjectName(QStringLiteral("timer1"));
  timer1_->setInterval(1000);
  connect(timer1_, &QTimer::timeout, this, &TFrmMain::timer1Timer);
  // Coming back to the curve page shows the readings taken meanwhile at once.
  connect(r1_, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == 2) timer1Timer();
  });

  FormCreate();
}

TFrmMain::~TFrmMain() {
  // A long operation reports through this window: it ends first.
  long_op_->StopAndWait();
  // The thread draws through view_; it must be gone before the window is.
  if (acquisition_running_) bench_.Acquisition().RequestStop();
  WaitForThreadEnd();
  acquisition_.reset();
}

void TFrmMain::BuildActions() {
  auto make = [this](const char* name, const char* caption, QStyle::StandardPixmap icon,
                     void (TFrmMain::*handler)()) {
    auto* action = new QAction(style()->standardIcon(icon), QString::fromUtf8(caption), this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  act8_ = make("act8", "串口设置", QStyle::SP_ComputerIcon, &TFrmMain::act8Execute);
  act1_ = make("act1", "报告设置", QStyle::SP_FileDialogInfoView, &TFrmMain::act1Execute);
  act1_->setToolTip(QStringLiteral("报告设置"));
  act3_ = make("act3", "导出测试报告(.XLS)", QStyle::SP_DialogSaveButton, &TFrmMain::act3Execute);
  act3_->setToolTip(QStringLiteral("导出测试报告"));
  act4_ = make("act4", "导出测试明细记录(.CSV)", QStyle::SP_FileDialogDetailedView,
               &TFrmMain::act4Execute);
  act4_->setToolTip(QStringLiteral("导出测试明细记录"));
  act5_ = make("act5", "查看导出报告或记录", QStyle::SP_DirOpenIcon, &TFrmMain::act5Execute);
  act5_->setToolTip(QStringLiteral("查看导出报告或记录"));
  act6_ = make("act6", "历史记录删除", QStyle::SP_TrashIcon, &TFrmMain::act6Execute);
  act7_ = make("act7", "报警日志转换", QStyle::SP_FileIcon, &TFrmMain::act7Execute);
  act9_ = make("act9", "历史数据导出", QStyle::SP_DriveHDIcon, &TFrmMain::act9Execute);
  act10_ = make("act10", "测试记录", QStyle::SP_FileDialogListView, &TFrmMain::act10Execute);
}

void TFrmMain::BuildMenus() {
  QMenuBar* mm1 = menuBar();
  mm1->setObjectName(QStringLiteral("mm1"));
  auto item = [this](QMenu* menu, const char* name, const char* caption,
                     void (TFrmMain::*handler)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  auto menu = [mm1](const char* caption) {
    QMenu* m = mm1->addMenu(QString::fromUtf8(caption));
    m->setFont(MainFont());  // menus are windows of their own and do not inherit it
    return m;
  };

  QMenu* system = menu("系统");
  system->addAction(act8_);
  system->addSeparator();
  system->addAction(act1_);
  system->addSeparator();
  QAction* channels = system->addAction(QStringLiteral("通道设置"));
  channels->setObjectName(QStringLiteral("actChannels"));
  connect(channels, &QAction::triggered, this, &TFrmMain::ChannelsDialog);

  QMenu* view = menu("查看");
  item(view, "N15", "数值图", &TFrmMain::N15Click);
  view->addSeparator();
  item(view, "N9", "数据表", &TFrmMain::N9Click);
  view->addSeparator();
  item(view, "N11", "曲线图", &TFrmMain::N11Click);

  QMenu* export_menu = menu("导出");
  export_menu->addAction(act3_);
  export_menu->addSeparator();
  export_menu->addAction(act4_);
  export_menu->addSeparator();
  export_menu->addAction(act5_);

  QMenu* history = menu("历史");
  N4_ = item(history, "N4", "导入历史记录", &TFrmMain::N4Click);
  history->addSeparator();
  N6_ = item(history, "N6", "历史记录查询", &TFrmMain::N6Click);
  history->addSeparator();
  history->addAction(act6_);
  history->addSeparator();
  history->addAction(act7_);
  history->addSeparator();
  history->addAction(act9_);
  history->addSeparator();
  history->addAction(act10_);

  QAction* exit = mm1->addAction(QStringLiteral("退出"));
  exit->setObjectName(QStringLiteral("N7"));
  connect(exit, &QAction::triggered, this, &TFrmMain::N7Click);
}

void TFrmMain::BuildToolBar() {
  tlb1_ = addToolBar(QStringLiteral("tlb1"));
  tlb1_->setObjectName(QStringLiteral("tlb1"));
  tlb1_->setMovable(false);
  tlb1_->setFloatable(false);
  tlb1_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tlb1_->addSeparator();
  tlb1_->addAction(act1_);
  tlb1_->addSeparator();
  tlb1_->addAction(act3_);
  tlb1_->addAction(act4_);
  tlb1_->addSeparator();
  tlb1_->addAction(act5_);
}

void TFrmMain::BuildPanel() {
  pnl3_ = new QWidget;
  pnl3_->setObjectName(QStringLiteral("pnl3"));
  auto* row = new QHBoxLayout(pnl3_);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(8);

  auto* lbl1 = new QLabel(QStringLiteral("测试时间间隔"));
  lbl1->setObjectName(QStringLiteral("lbl1"));
  edt1_ = new QLineEdit(QStringLiteral("1"));
  edt1_->setObjectName(QStringLiteral("edt1"));
  edt1_->setMaxLength(3);
  edt1_->setFixedWidth(60);
  // Typed characters go through the key filter only; an input method would bypass it.
  edt1_->setAttribute(Qt::WA_InputMethodEnabled, false);
  edt1_->installEventFilter(this);
  cbb1_ = new QComboBox;
  cbb1_->setObjectName(QStringLiteral("cbb1"));
  cbb1_->addItems({QStringLiteral("秒钟"), QStringLiteral("分钟")});
  cbb1_->setCurrentIndex(0);
  btn6_ = new QPushButton(QStringLiteral("开始"));
  btn6_->setObjectName(QStringLiteral("btn6"));
  connect(btn6_, &QPushButton::clicked, this, &TFrmMain::btn6Click);
  btn7_ = new QPushButton(QStringLiteral("停止"));
  btn7_->setObjectName(QStringLiteral("btn7"));
  btn7_->setEnabled(false);
  connect(btn7_, &QPushButton::clicked, this, &TFrmMain::btn7Click);
  auto* lblshow = new QLabel(QStringLiteral("状态："));
  lblshow->setObjectName(QStringLiteral("lblshow"));
  lbl2_ = new QLabel;
  lbl2_->setObjectName(QStringLiteral("lbl2"));
  // The state takes the room left in its row and never asks for more: a long text (a lost
  // instrument's) is cut rather than widen the window or the panel below.
  lbl2_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  row->addWidget(lbl1);
  row->addWidget(edt1_);
  row->addWidget(cbb1_);
  row->addSpacing(16);
  row->addWidget(btn6_);
  row->addWidget(btn7_);
  row->addSpacing(16);
  row->addWidget(lblshow);
  row->addWidget(lbl2_, 1);
}

void TFrmMain::BuildClientArea() {
  BuildPanel();

  std1_ = new ChannelListView(&channel_list_);
  std1_->setObjectName(QStringLiteral("std1"));

  r1_ = new QTabWidget;
  r1_->setObjectName(QStringLiteral("r1"));
  auto page = [this](const char* name, const char* caption, QWidget* content) {
    auto* sheet = new QWidget;
    sheet->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    r1_->addTab(sheet, QString::fromUtf8(caption));
  };
  std3_ = new ValueMapView(&value_map_);
  std3_->setObjectName(QStringLiteral("std3"));
  data_table_.SetRowSource(NewdataRowSource(db_));  // the test's stored rows, read when shown
  std2_ = new DataTableView(&data_table_);
  std2_->setObjectName(QStringLiteral("std2"));
  dbcht1_ = new CurveChart;
  dbcht1_->UseDatabase(db_);
  dbcht1_->setObjectName(QStringLiteral("dbcht1"));
  page("sht1", "数值图", std3_);
  page("sht2", "数据表", std2_);
  page("sht3", "曲线图", dbcht1_);
  page("sht4", "报警记录", BuildAlarmPage());
  std1_->SetFocusTarget(r1_);

  spl1_ = new QSplitter(Qt::Horizontal);
  spl1_->setObjectName(QStringLiteral("spl1"));
  spl1_->setChildrenCollapsible(false);
  spl1_->addWidget(std1_);
  spl1_->addWidget(r1_);
  spl1_->setStretchFactor(0, 0);
  spl1_->setStretchFactor(1, 1);
  // The channel list's width is set here once, whatever a test shows in it later: room for
  // its two columns (150 px each), the heat column and its vertical scroll bar, as far as the
  // pages leave it their least width (the value map's eight columns whole); the columns then
  // share what they get (ChannelListView::FitColumns).
  const int list_width = 2 * 150 + ChannelListView::kHeatColumnWidth + std1_->frameWidth() * 2 +
                         style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
  spl1_->setSizes({list_width, width() - list_width});

  auto* client = new QWidget;
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(pnl3_);
  column->addWidget(BuildTestBanner());
  column->addWidget(spl1_, 1);
  setCentralWidget(client);
}

void TFrmMain::BuildStatusBar() {
  stat1_ = statusBar();
  stat1_->setObjectName(QStringLiteral("stat1"));
  stat1_->setSizeGripEnabled(false);
  const int widths[3] = {80, 80, 200};
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new QLabel;
    panels_[i]->setObjectName(QStringLiteral("stat1_panel%1").arg(i));
    panels_[i]->setFixedWidth(widths[i]);
    panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    stat1_->addWidget(panels_[i]);
  }
  store_wait_ = new QLabel;
  store_wait_->setObjectName(QStringLiteral("stat1_storewait"));
  store_wait_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  store_wait_->setStyleSheet(QStringLiteral("color: #B00000;"));
  store_wait_->hide();
  stat1_->addWidget(store_wait_, 1);
  BuildChannelStatus();
}

QLabel* TFrmMain::StatusPanel(int index) const {
  return index >= 0 && index < 3 ? panels_[index] : nullptr;
}

AcquisitionView* TFrmMain::View() const { return view_.get(); }

void TFrmMain::FormCreate() {
  bench_.Port().Load();
  // The log serialises its writers by itself; there is no lock to create here.
  LoadChannelSettings();
  init();
  LoadCompanyInfo();
  r1_->setCurrentIndex(0);
  std1_->SetHighlightRow(-1);
}

void TFrmMain::init() {
  // A configuration that cannot be read leaves the grids as they were built.
  if (!bench_.Acquisition().config.Load(db_)) return;
  const int modules = bench_.Acquisition().config.module_count.load();
  channel_list_.LayOut(modules, &channel_table_);
  value_map_.LayOutLabels(bench_.Acquisition().config.ModuleTypes(), &channel_table_);
  data_table_.LayOutHeadings(modules, &channel_table_);
  std1_->RefreshAll();
  std3_->RefreshAll();
  std2_->RefreshAll();
}

void TFrmMain::showEvent(QShowEvent* event) {
  UpdateTitle();
  QMainWindow::showEvent(event);
}

void TFrmMain::tmr1Timer() {
  panels_[2]->setText(Q(FormatDateTime(bench_.Time().Now())));
  // After the database's log was deleted under the folder's connection, the idle read connections
  // of the charts and tables opened before let go, so that the database can open afresh.
  ReleaseLostChartConnections();
}

void TFrmMain::timer1Timer() {
  if (bench_.Acquisition().running.load() != 0 && r1_->currentIndex() == 2) dbcht1_->Refresh();
}

bool TFrmMain::edt1KeyPress(const QKeyEvent& key) {
  const int code = key.key();
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  if (code == Qt::Key_Backspace || code == Qt::Key_Return || code == Qt::Key_Enter) return true;
  if (mods & Qt::ControlModifier) {
    // Ctrl with a letter types a control character: only Ctrl+V (paste) gets through.
    if (code >= Qt::Key_A && code <= Qt::Key_Z)
      return code == Qt::Key_V && !(mods & Qt::AltModifier);
    return true;
  }
  const QString text = key.text();
  if (text.isEmpty() || code == Qt::Key_Tab || code == Qt::Key_Backtab || code == Qt::Key_Delete)
    return true;  // keys that type nothing (arrows, Delete, Home, ...) move and edit as usual
  return text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edt1_ && event->type() == QEvent::KeyPress &&
      !edt1KeyPress(*static_cast<QKeyEvent*>(event))) {
    return true;  // swallowed
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFrmMain::clear_std2() {
  data_table_.ClearDataRows();
  std2_->RefreshAll();
  std2_->scrollToTop();  // where the new test's first rows will appear
}

void TFrmMain::showway(int count, int rebuild) {
  if (rebuild == 1) {
    if (!dbcht1_->RebuildSeries(count)) return;
    value_map_.LayOutLabels(bench_.Acquisition().config.ModuleTypes(), &channel_table_);
    std3_->RefreshAll();
    // The channel list is labelled for the module count read at start-up; an instrument with
    // another count would leave its statistics rows without names (or with stale ones).
    channel_list_.LayOut(count / 8, &channel_table_);
    std1_->RefreshAll();
  }
  timer1_->start();
}

void TFrmMain::btn6Click() {
  int interval = 0;
  if (!IntervalFromBox(edt1_->text(), cbb1_->currentIndex(), &interval)) {
    ShowMessage(this, QStringLiteral("'%1' 不是有效的整数值").arg(edt1_->text()));
    return;
  }
  // The start button is enabled again in the last steps of an ending thread: let that thread
  // end and be joined before a new one starts. A thread that does not end soon is a running
  // test, which start leaves alone.
  if (!WaitForThreadEnd(1000)) return;

  // A new test is shown in the grids: an opened archived test gives them back first.
  CloseArchivedTest();
  btn6_->setEnabled(false);
  btn7_->setEnabled(false);
  clear_std2();
  ClearChannelFigures();
  bench_.Acquisition().stop_requested = false;
  TsmThread_gz* thread = acquisition_->Create();
  if (thread == nullptr) return;
  thread->IntervalMs = interval;
  dbcht1_->SetLiveInterval(interval / 1000.0);
  lbl2_->setText(QStringLiteral("开始测试"));
  channel_list_.SetCell(1, 6, FormatDateTime(bench_.Time().Now()));
  std1_->RefreshCell(1, 6);
  bench_.Acquisition().cycle = 1;
  acquisition_running_ = acquisition_->Resume();
  // The search for the instrument may never end (no instrument, "自动选择" without ports):
  // stop ends it.
  btn7_->setEnabled(true);
}

void TFrmMain::btn7Click() {
  bench_.Acquisition().RequestStop();
  btn7_->setEnabled(false);
}

void TFrmMain::N15Click() { r1_->setCurrentIndex(0); }
void TFrmMain::N9Click() { r1_->setCurrentIndex(1); }
void TFrmMain::N11Click() { r1_->setCurrentIndex(2); }
void TFrmMain::N7Click() { close(); }

bool TFrmMain::FormCloseQuery() { return Confirm(this, QStringLiteral("您确定退出软件吗？")); }

void TFrmMain::FormClose() {
  bench_.Acquisition().RequestStop();
  WaitForThreadEnd();
}

void TFrmMain::closeEvent(QCloseEvent* event) {
  // A second close request while the first one waits for the thread is ignored.
  if (closing_ || !FormCloseQuery()) {
    event->ignore();
    return;
  }
  closing_ = true;
  // A running import or export stops first; what it has committed or written stays.
  long_op_->StopAndWait();
  FormClose();
  closing_ = false;
  event->accept();
}

bool TFrmMain::WaitForThreadEnd(int max_ms) {
  if (!acquisition_running_) return acquisition_->Reap();
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  if (max_ms >= 0) limit.start(max_ms);
  // The thread's changes to the window keep being applied, and its notice quits the loop;
  // clicks and keys wait.
  thread_end_loop_ = &loop;
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  thread_end_loop_ = nullptr;
  return !acquisition_running_ && acquisition_->Reap();
}

TsmThread_gz* TFrmMain::CurrentAcquisition() const { return acquisition_->Current(); }

bool TFrmMain::StartLongOperation(std::function<void(StatusRequests&)> work) {
  StatusReceiver* status = status_;
  return long_op_->Start([work = std::move(work), status] { work(*status); });
}

void TFrmMain::LockCommands(bool locked) {
  for (QAction* action :
       {act1_, act3_, act4_, act5_, act6_, act7_, act8_, act9_, act10_, N4_, N6_}) {
    action->setEnabled(!locked);
  }
  // Start comes back only when no test runs; the acquisition thread enables it itself.
  if (locked) {
    btn6_->setEnabled(false);
  } else if (!acquisition_running_) {
    btn6_->setEnabled(true);
  }
}

bool TFrmMain::RefuseWhileTesting(const QString& text) {
  if (bench_.Acquisition().running.load() == 0) return false;
  ShowMessage(this, text);
  return true;
}

void TFrmMain::act8Execute() {
  auto dialog = std::make_unique<TFrmComCheck>(bench_.Port(), bench_.Ports());
  dialog->FillPortList();
  dialog->CenterOn(this);
  dialog->exec();
}

}  // namespace tcs::ui
