// MainWindow, the main window: controls, menus, start and stop, pages, clock and closing rules.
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

MainWindow::MainWindow(Bench& bench, QWidget* parent)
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
  connect(long_op_, &LongOperation::busyChanged, this, &MainWindow::LockCommands);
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
  BuildSetups();

  clock_timer_ = new QTimer(this);
  clock_timer_->setObjectName(QStringLiteral("tmr1"));
  clock_timer_->setInterval(1000);
  connect(clock_timer_, &QTimer::timeout, this, &MainWindow::OnClockTick);
  clock_timer_->start();
  chart_refresh_timer_ = new QTimer(this);
  chart_refresh_timer_->setObjectName(QStringLiteral("timer1"));
  chart_refresh_timer_->setInterval(1000);
  connect(chart_refresh_timer_, &QTimer::timeout, this, &MainWindow::OnChartRefreshTick);
  // Coming back to the curve page shows the readings taken meanwhile at once.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == 2) OnChartRefreshTick();
  });

  LoadAtCreation();
}

MainWindow::~MainWindow() {
  // A long operation reports through this window: it ends first.
  long_op_->StopAndWait();
  // The thread draws through view_; it must be gone before the window is.
  if (acquisition_running_) bench_.Acquisition().RequestStop();
  WaitForThreadEnd();
  acquisition_.reset();
}

void MainWindow::BuildActions() {
  auto make = [this](const char* name, const char* caption, QStyle::StandardPixmap icon,
                     void (MainWindow::*handler)()) {
    auto* action = new QAction(style()->standardIcon(icon), QString::fromUtf8(caption), this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  port_settings_action_ =
      make("act8", "串口设置", QStyle::SP_ComputerIcon, &MainWindow::OnPortSettings);
  report_settings_action_ =
      make("act1", "报告设置", QStyle::SP_FileDialogInfoView, &MainWindow::OnReportSettings);
  report_settings_action_->setToolTip(QStringLiteral("报告设置"));
  test_report_action_ =
      make("act3", "导出测试报告(.XLS)", QStyle::SP_DialogSaveButton, &MainWindow::OnTestReport);
  test_report_action_->setToolTip(QStringLiteral("导出测试报告"));
  test_report_pdf_action_ =
      make("act11", "导出测试报告(PDF)", QStyle::SP_FileIcon, &MainWindow::OnTestReportPdf);
  test_report_pdf_action_->setToolTip(QStringLiteral("导出测试报告(PDF)"));
  detail_export_action_ = make("act4", "导出测试明细记录(.CSV)", QStyle::SP_FileDialogDetailedView,
                               &MainWindow::OnDetailExport);
  detail_export_action_->setToolTip(QStringLiteral("导出测试明细记录"));
  export_folder_action_ =
      make("act5", "查看导出报告或记录", QStyle::SP_DirOpenIcon, &MainWindow::OnOpenExportFolder);
  export_folder_action_->setToolTip(QStringLiteral("查看导出报告或记录"));
  history_delete_action_ =
      make("act6", "历史记录删除", QStyle::SP_TrashIcon, &MainWindow::OnHistoryDelete);
  alarm_conversion_action_ =
      make("act7", "报警日志转换", QStyle::SP_FileIcon, &MainWindow::OnAlarmConversion);
  history_export_action_ =
      make("act9", "历史数据导出", QStyle::SP_DriveHDIcon, &MainWindow::OnHistoryExport);
  test_records_action_ =
      make("act10", "测试记录", QStyle::SP_FileDialogListView, &MainWindow::OnTestRecords);
}

void MainWindow::BuildMenus() {
  QMenuBar* menu_bar = menuBar();
  menu_bar->setObjectName(QStringLiteral("mm1"));
  auto item = [this](QMenu* menu, const char* name, const char* caption,
                     void (MainWindow::*handler)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  auto menu = [menu_bar](const char* caption) {
    QMenu* m = menu_bar->addMenu(QString::fromUtf8(caption));
    m->setFont(MainFont());  // menus are windows of their own and do not inherit it
    return m;
  };

  QMenu* system = menu("系统");
  system->addAction(port_settings_action_);
  system->addSeparator();
  system->addAction(report_settings_action_);
  item(system, "actUnit", "被测产品…", &MainWindow::OnUnitUnderTest);
  system->addSeparator();
  QAction* channels = system->addAction(QStringLiteral("通道设置"));
  channels->setObjectName(QStringLiteral("actChannels"));
  connect(channels, &QAction::triggered, this, &MainWindow::OnChannelSettings);

  QMenu* view = menu("查看");
  item(view, "N15", "数值图", &MainWindow::OnValueMapPage);
  view->addSeparator();
  item(view, "N9", "数据表", &MainWindow::OnDataTablePage);
  view->addSeparator();
  item(view, "N11", "曲线图", &MainWindow::OnChartPage);

  QMenu* export_menu = menu("导出");
  export_menu->addAction(test_report_action_);
  export_menu->addAction(test_report_pdf_action_);
  export_menu->addSeparator();
  export_menu->addAction(detail_export_action_);
  export_menu->addSeparator();
  export_menu->addAction(export_folder_action_);

  QMenu* history = menu("历史");
  record_import_action_ = item(history, "N4", "导入历史记录", &MainWindow::OnRecordImport);
  history->addSeparator();
  history_query_action_ = item(history, "N6", "历史记录查询", &MainWindow::OnHistoryQuery);
  history->addSeparator();
  history->addAction(history_delete_action_);
  history->addSeparator();
  history->addAction(alarm_conversion_action_);
  history->addSeparator();
  history->addAction(history_export_action_);
  history->addSeparator();
  history->addAction(test_records_action_);

  QAction* exit = menu_bar->addAction(QStringLiteral("退出"));
  exit->setObjectName(QStringLiteral("N7"));
  connect(exit, &QAction::triggered, this, &MainWindow::OnExit);
}

void MainWindow::BuildToolBar() {
  tool_bar_ = addToolBar(QStringLiteral("tlb1"));
  tool_bar_->setObjectName(QStringLiteral("tlb1"));
  tool_bar_->setMovable(false);
  tool_bar_->setFloatable(false);
  tool_bar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tool_bar_->addSeparator();
  tool_bar_->addAction(report_settings_action_);
  tool_bar_->addSeparator();
  tool_bar_->addAction(test_report_action_);
  tool_bar_->addAction(test_report_pdf_action_);
  tool_bar_->addAction(detail_export_action_);
  tool_bar_->addSeparator();
  tool_bar_->addAction(export_folder_action_);
}

void MainWindow::BuildPanel() {
  top_panel_ = new QWidget;
  top_panel_->setObjectName(QStringLiteral("pnl3"));
  auto* row = new QHBoxLayout(top_panel_);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(8);

  auto* interval_caption = new QLabel(QStringLiteral("测试时间间隔"));
  interval_caption->setObjectName(QStringLiteral("lbl1"));
  interval_box_ = new QLineEdit(QStringLiteral("1"));
  interval_box_->setObjectName(QStringLiteral("edt1"));
  interval_box_->setMaxLength(3);
  interval_box_->setFixedWidth(60);
  // Typed characters go through the key filter only; an input method would bypass it.
  interval_box_->setAttribute(Qt::WA_InputMethodEnabled, false);
  interval_box_->installEventFilter(this);
  unit_box_ = new QComboBox;
  unit_box_->setObjectName(QStringLiteral("cbb1"));
  unit_box_->addItems({QStringLiteral("秒钟"), QStringLiteral("分钟")});
  unit_box_->setCurrentIndex(0);
  start_button_ = new QPushButton(QStringLiteral("开始"));
  start_button_->setObjectName(QStringLiteral("btn6"));
  connect(start_button_, &QPushButton::clicked, this, &MainWindow::OnStartClicked);
  stop_button_ = new QPushButton(QStringLiteral("停止"));
  stop_button_->setObjectName(QStringLiteral("btn7"));
  stop_button_->setEnabled(false);
  connect(stop_button_, &QPushButton::clicked, this, &MainWindow::OnStopClicked);
  auto* state_caption = new QLabel(QStringLiteral("状态："));
  state_caption->setObjectName(QStringLiteral("lblshow"));
  state_label_ = new QLabel;
  state_label_->setObjectName(QStringLiteral("lbl2"));
  // The state takes the room left in its row and never asks for more: a long text (a lost
  // instrument's) is cut rather than widen the window or the panel below.
  state_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  row->addWidget(interval_caption);
  row->addWidget(interval_box_);
  row->addWidget(unit_box_);
  row->addSpacing(16);
  row->addWidget(start_button_);
  row->addWidget(stop_button_);
  row->addSpacing(16);
  row->addWidget(state_caption);
  row->addWidget(state_label_, 1);
}

void MainWindow::BuildClientArea() {
  BuildPanel();

  channel_view_ = new ChannelListView(&channel_list_);
  channel_view_->setObjectName(QStringLiteral("std1"));

  pages_ = new QTabWidget;
  pages_->setObjectName(QStringLiteral("r1"));
  auto page = [this](const char* name, const char* caption, QWidget* content) {
    auto* sheet = new QWidget;
    sheet->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    pages_->addTab(sheet, QString::fromUtf8(caption));
  };
  value_view_ = new ValueMapView(&value_map_);
  value_view_->setObjectName(QStringLiteral("std3"));
  data_table_.SetRowSource(NewdataRowSource(db_));  // the test's stored rows, read when shown
  data_view_ = new DataTableView(&data_table_);
  data_view_->setObjectName(QStringLiteral("std2"));
  chart_ = new CurveChart;
  chart_->UseDatabase(db_);
  chart_->setObjectName(QStringLiteral("dbcht1"));
  page("sht1", "数值图", value_view_);
  page("sht2", "数据表", data_view_);
  page("sht3", "曲线图", chart_);
  page("sht4", "报警记录", BuildAlarmPage());
  channel_view_->SetFocusTarget(pages_);

  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->setObjectName(QStringLiteral("spl1"));
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(channel_view_);
  splitter_->addWidget(pages_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  // The channel list's width is set here once, whatever a test shows in it later: room for
  // its two columns (150 px each), the heat column and its vertical scroll bar, as far as the
  // pages leave it their least width (the value map's eight columns whole); the columns then
  // share what they get (ChannelListView::FitColumns).
  const int list_width = 2 * 150 + ChannelListView::kHeatColumnWidth +
                         channel_view_->frameWidth() * 2 +
                         style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
  splitter_->setSizes({list_width, width() - list_width});

  auto* client = new QWidget;
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(top_panel_);
  column->addWidget(BuildTestBanner());
  column->addWidget(splitter_, 1);
  setCentralWidget(client);
}

void MainWindow::BuildStatusBar() {
  status_bar_ = statusBar();
  status_bar_->setObjectName(QStringLiteral("stat1"));
  status_bar_->setSizeGripEnabled(false);
  const int widths[3] = {80, 80, 200};
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new QLabel;
    panels_[i]->setObjectName(QStringLiteral("stat1_panel%1").arg(i));
    panels_[i]->setFixedWidth(widths[i]);
    panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_bar_->addWidget(panels_[i]);
  }
  store_wait_ = new QLabel;
  store_wait_->setObjectName(QStringLiteral("stat1_storewait"));
  store_wait_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  store_wait_->setStyleSheet(QStringLiteral("color: #B00000;"));
  store_wait_->hide();
  status_bar_->addWidget(store_wait_, 1);
  BuildChannelStatus();
}

QLabel* MainWindow::StatusPanel(int index) const {
  return index >= 0 && index < 3 ? panels_[index] : nullptr;
}

AcquisitionView* MainWindow::View() const { return view_.get(); }

void MainWindow::LoadAtCreation() {
  bench_.Port().Load();
  // The log serialises its writers by itself; there is no lock to create here.
  LoadChannelSettings();
  LayOutFromConfig();
  LoadCompanyInfo();
  RestoreBenchChoices();
  pages_->setCurrentIndex(0);
  channel_view_->SetHighlightRow(-1);
}

void MainWindow::LayOutFromConfig() {
  // A configuration that cannot be read leaves the grids as they were built.
  if (!bench_.Acquisition().config.Load(db_)) return;
  const int modules = bench_.Acquisition().config.module_count.load();
  channel_list_.LayOut(modules, &channel_table_);
  value_map_.LayOutLabels(bench_.Acquisition().config.ModuleTypes(), &channel_table_);
  data_table_.LayOutHeadings(modules, &channel_table_);
  channel_view_->RefreshAll();
  value_view_->RefreshAll();
  data_view_->RefreshAll();
}

void MainWindow::showEvent(QShowEvent* event) {
  UpdateTitle();
  QMainWindow::showEvent(event);
}

void MainWindow::OnClockTick() {
  panels_[2]->setText(Q(FormatDateTime(bench_.Time().Now())));
  // After the database's log was deleted under the folder's connection, the idle read connections
  // of the charts and tables opened before let go, so that the database can open afresh.
  ReleaseLostChartConnections();
}

void MainWindow::OnChartRefreshTick() {
  if (bench_.Acquisition().running.load() != 0 && pages_->currentIndex() == 2) chart_->Refresh();
}

bool MainWindow::IntervalKeyPasses(const QKeyEvent& key) {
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

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == interval_box_ && event->type() == QEvent::KeyPress &&
      !IntervalKeyPasses(*static_cast<QKeyEvent*>(event))) {
    return true;  // swallowed
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::ClearDataTable() {
  data_table_.ClearDataRows();
  data_view_->RefreshAll();
  data_view_->scrollToTop();  // where the new test's first rows will appear
}

void MainWindow::StartLiveChart(int count, int rebuild) {
  if (rebuild == 1) {
    if (!chart_->RebuildSeries(count)) return;
    value_map_.LayOutLabels(bench_.Acquisition().config.ModuleTypes(), &channel_table_);
    value_view_->RefreshAll();
    // The channel list is labelled for the module count read at start-up; an instrument with
    // another count would leave its statistics rows without names (or with stale ones).
    channel_list_.LayOut(count / 8, &channel_table_);
    channel_view_->RefreshAll();
  }
  chart_refresh_timer_->start();
}

void MainWindow::OnStartClicked() {
  int interval = 0;
  if (!IntervalFromBox(interval_box_->text(), unit_box_->currentIndex(), &interval)) {
    ShowMessage(this, QStringLiteral("'%1' 不是有效的整数值").arg(interval_box_->text()));
    return;
  }
  // The start button is enabled again in the last steps of an ending thread: let that thread
  // end and be joined before a new one starts. A thread that does not end soon is a running
  // test, which start leaves alone.
  if (!WaitForThreadEnd(1000)) return;

  // A new test is shown in the grids: an opened archived test gives them back first.
  CloseArchivedTest();
  start_button_->setEnabled(false);
  stop_button_->setEnabled(false);
  ClearDataTable();
  ClearChannelFigures();
  bench_.Acquisition().stop_requested = false;
  TsmThread_gz* thread = acquisition_->Create();
  if (thread == nullptr) return;
  thread->IntervalMs = interval;
  chart_->SetLiveInterval(interval / 1000.0);
  state_label_->setText(QStringLiteral("开始测试"));
  channel_list_.SetCell(1, 6, FormatDateTime(bench_.Time().Now()));
  channel_view_->RefreshCell(1, 6);
  bench_.Acquisition().cycle = 1;
  acquisition_running_ = acquisition_->Resume();
  // The search for the instrument may never end (no instrument, "自动选择" without ports):
  // stop ends it.
  stop_button_->setEnabled(true);
}

void MainWindow::OnStopClicked() {
  bench_.Acquisition().RequestStop();
  stop_button_->setEnabled(false);
}

void MainWindow::OnValueMapPage() { pages_->setCurrentIndex(0); }
void MainWindow::OnDataTablePage() { pages_->setCurrentIndex(1); }
void MainWindow::OnChartPage() { pages_->setCurrentIndex(2); }
void MainWindow::OnExit() { close(); }

bool MainWindow::ConfirmExit() { return Confirm(this, QStringLiteral("您确定退出软件吗？")); }

void MainWindow::StopForExit() {
  bench_.Acquisition().RequestStop();
  WaitForThreadEnd();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A second close request while the first one waits for the thread is ignored.
  if (closing_ || !ConfirmExit()) {
    event->ignore();
    return;
  }
  closing_ = true;
  // A running import or export stops first; what it has committed or written stays.
  long_op_->StopAndWait();
  StopForExit();
  closing_ = false;
  event->accept();
}

bool MainWindow::WaitForThreadEnd(int max_ms) {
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

TsmThread_gz* MainWindow::CurrentAcquisition() const { return acquisition_->Current(); }

bool MainWindow::StartLongOperation(std::function<void(StatusRequests&)> work) {
  StatusReceiver* status = status_;
  return long_op_->Start([work = std::move(work), status] { work(*status); });
}

void MainWindow::LockCommands(bool locked) {
  for (QAction* action : {report_settings_action_, test_report_action_, test_report_pdf_action_,
                          detail_export_action_,
                          export_folder_action_, history_delete_action_, alarm_conversion_action_,
                          port_settings_action_, history_export_action_, test_records_action_,
                          record_import_action_, history_query_action_}) {
    action->setEnabled(!locked);
  }
  // Start comes back only when no test runs; the acquisition thread enables it itself.
  if (locked) {
    start_button_->setEnabled(false);
  } else if (!acquisition_running_) {
    start_button_->setEnabled(true);
  }
}

bool MainWindow::RefuseWhileTesting(const QString& text) {
  if (bench_.Acquisition().running.load() == 0) return false;
  ShowMessage(this, text);
  return true;
}

void MainWindow::OnPortSettings() {
  auto dialog = std::make_unique<PortDialog>(bench_.Port(), bench_.Ports());
  dialog->FillPortList();
  dialog->CenterOn(this);
  dialog->exec();
}

}  // namespace tcs::ui
