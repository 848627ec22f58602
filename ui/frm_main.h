// MainWindow, the main window: menus, toolbar, interval box, start and stop, clock, pages, closing.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "channels/channel_figures.h"
#include "grids/grids.h"
#include "reports/company_info.h"
#include "ui/blocking_call.h"

class QAction;
class QComboBox;
class QEventLoop;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;
class QWidget;

namespace tcs {
class Database;
struct ArchivedTest;
struct TestSetup;
struct Clock;
struct TestReportContent;
class AcquisitionOwner;
class AcquisitionView;
class Bench;
class TsmThread_gz;
class StatusRequests;
}

namespace tcs::ui {

class AlarmListModel;
class ChannelListView;
class CurveChart;
class LongOperation;
class StatusReceiver;
class DataTableView;
class ValueMapView;
class WindowView;

// "微软雅黑" 14 px, with the CJK fonts that stand in for it where it is missing.
QFont MainFont();

// The four dot-separated numbers of a version text as "%d.%d.%d.%d" (missing parts 0);
// "0.0.0.0" when the text is empty or not such a version.
QString FileVersionText(const std::string& version);

// The interval the start button hands to the thread: the box's decimal number x 1000 ms for
// unit 0 ("秒钟"), x 60000 ms for unit 1 ("分钟"). False when the text is not a decimal integer.
bool IntervalFromBox(const QString& text, int unit_index, int* ms);

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The window of the bench's instrument and folder, working on the bench's database (its
  // acquisition thread too); the bench outlives the window.
  explicit MainWindow(Bench& bench, QWidget* parent = nullptr);
  // Stops a running test and waits for its thread, which still draws into this window.
  ~MainWindow() override;

  Database& Db() { return db_; }
  // The grids' contents, read by the reports.
  ChannelList& ChannelListGrid() { return channel_list_; }
  Bench& GetBench() { return bench_; }
  // Between the start of a test's thread and its owner's notice that the thread ended.
  bool AcquisitionRunning() const { return acquisition_running_; }
  // The acquisition's thread object, or null.
  TsmThread_gz* CurrentAcquisition() const;
  ValueMap& ValueMapGrid() { return value_map_; }
  DataTable& DataTableGrid() { return data_table_; }
  // The company lines of the test report (CompanyInfo), read from company.ini at creation.
  CompanyInfo& Company() { return company_info_; }
  ChannelListView* ChannelView() const { return channel_view_; }
  ValueMapView* ValueView() const { return value_view_; }
  DataTableView* DataView() const { return data_view_; }
  CurveChart* Chart() const { return chart_; }
  QTabWidget* Pages() const { return pages_; }

  // Panel 0 (port), 1 (connection state), 2 (clock) of stat1; null for any other index.
  QLabel* StatusPanel(int index) const;
  // Beside the three panels: readings of the test waiting for the database, hidden while none.
  QLabel* StoreWaitLabel() const { return store_wait_; }
  QLabel* StateLabel() const { return state_label_; }
  QPushButton* StartButton() const { return start_button_; }
  QPushButton* StopButton() const { return stop_button_; }

  // What the acquisition thread draws through.
  AcquisitionView* View() const;

  // The channel table and heat-run settings: loaded at creation (a damaged table is said in
  // one box and shown unnamed), handed to the running test through the box, and replaced when
  // the channel dialog is closed with 确定.
  const ChannelTable& Channels() const { return channel_table_; }
  ChannelConfigBox& ChannelBox() { return channel_box_; }
  // Takes a new table and settings: published to the running test, names shown at once.
  void SetChannelSettings(const ChannelTable& table, const HeatRunSettings& settings);
  // Names the channels in the channel list, the value map's labels, the data table's headings
  // and the chart's curves from the channel table.
  void ApplyChannelNames();
  // The alarm list page (sht4) and the status bar's alarm count and stability labels.
  AlarmListModel* AlarmList() const { return alarm_model_; }
  QTableView* AlarmView() const { return alarm_view_; }
  QLabel* AlarmCountLabel() const { return alarm_count_; }
  QLabel* StableLabel() const { return stable_; }
  // The stability rule in force ("稳定判据：60 min ≤ 1 K/h"), beside the stable label.
  QLabel* StabilityRuleLabel() const { return stability_rule_; }
  // Sets a status bar label's text, hidden while empty.
  static void SetStatusText(QLabel* label, const std::string& text);
  // The channel list's columns fitted to its width again (the heat column came or went).
  void FitChannelList();
  // The receiver of the status requests, and the runner of long operations.
  StatusReceiver* Status() const { return status_; }
  // Runs work from other threads on the window's thread.
  CallInbox& Inbox() { return inbox_; }
  LongOperation* LongOp() const { return long_op_; }
  // Runs work on the long operation's worker with the status requests; start, the menu
  // commands and the toolbar are locked until it ends. False while another one runs.
  bool StartLongOperation(std::function<void(StatusRequests&)> work);

  // Rebuilds the chart's series and the labels of the value map and the channel list
  // (rebuild = 1), then turns the chart refresh on. A failed channel query leaves the labels
  // and the refresh as they were.
  void StartLiveChart(int count, int rebuild);
  // Empties the data rows of the data table; its headings and row count stay.
  void ClearDataTable();

  // An archived test (or the latest one) shown read-only in place of the current test: the
  // channel list with its report fields and recomputed statistics, its last readings, its rows
  // and its chart. Report and detail export then work on it. False with the reason (a test
  // running, no such test, a read failure); the window is then as it was.
  bool OpenArchivedTest(long long id, std::string* error);
  // Back to the current test's grids and chart; nothing when no test is opened.
  void CloseArchivedTest();
  // The opened test, or null.
  const ArchivedTest* OpenedTest() const;
  // The banner naming the opened test, with the button back to the current test.
  QWidget* TestBanner() const { return banner_; }

  // Test set-ups (frm_main_setups.cpp). The current settings as the set-up `name`: the channel
  // table, the stability rule, the interval box, the company lines, the channel list's 操作人员
  // and 测试设备, the unit's model; false with the reason.
  bool CurrentSetup(const std::string& name, TestSetup* setup, std::string* error);
  // Takes a set-up for the next test: the channel table and the rule stored and published, the
  // company lines written, the interval box, 操作人员 and 测试设备 set, the unit's model and the
  // set-up's name kept as bench options. Refused while a test runs. False with the reason.
  bool ApplySetup(const TestSetup& setup, std::string* error);
  // Saves the current settings under the name as typed (without spaces around it), asking
  // before it replaces a set-up; a refusal or failure is shown. True when saved.
  bool SaveCurrentSetupAs(const std::string& typed);
  // The set-up chosen or saved last, "" none; shown in the status bar as "方案：NAME".
  QString SetupName() const;
  QLabel* SetupLabel() const { return setup_label_; }
  QLineEdit* IntervalBox() const { return interval_box_; }
  QComboBox* UnitBox() const { return unit_box_; }

 public slots:
  void OnStartClicked();   // start a test
  void OnStopClicked();    // stop it
  void OnValueMapPage();   // page "数值图"
  void OnDataTablePage();  // page "数据表"
  void OnChartPage();      // page "曲线图"
  void OnExit();           // "退出"
  void OnClockTick();
  void OnChartRefreshTick();

  void OnPortSettings();      // serial port selection
  void OnReportSettings();    // report settings
  void OnUnitUnderTest();     // the unit under test
  void OnTestReport();        // test report
  void OnTestReportPdf();     // the same report as a PDF
  void OnDetailExport();      // test detail export
  void OnOpenExportFolder();  // open the export folder
  void OnRecordImport();      // record import
  void OnHistoryQuery();      // history query
  void OnHistoryDelete();     // history deletion
  void OnAlarmConversion();   // alarm file conversion
  void OnHistoryExport();     // history export
  void OnTestRecords();       // test records
  void OnChooseSetup();       // 选择试验方案…
  void OnSaveSetup();         // 保存为试验方案…
  void OnDeleteSetup();       // 删除试验方案…

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  void BuildPanel();
  void BuildClientArea();
  void BuildStatusBar();
  QWidget* BuildAlarmPage();
  void BuildChannelStatus();
  QWidget* BuildTestBanner();
  // "多路温度巡检 [version]", and the opened test's name.
  void UpdateTitle();
  // The report and the detail export of the opened test; its report fields typed since are
  // saved with it first.
  void ReportOpenedTest(bool pdf);
  // The current or opened test's report, as the workbook file or as a PDF.
  void ExportTestReport(bool pdf);
  void ExportOpenedTest();
  bool SaveOpenedFields();

  void LoadAtCreation();
  void LayOutFromConfig();
  // Reads company.ini into the company lines; a file it cannot take whole is shown in a box.
  void LoadCompanyInfo();
  // Reads the channel table and the heat-run settings; a problem is said in one box.
  void LoadChannelSettings();
  void OnChannelSettings();
  // A new test: no alarm lines, marks or heat figures of the last one on screen.
  void ClearChannelFigures();
  // An opened test shows the channel table and alarm lines it was kept with (*channels gets
  // the table; *current_lines the current test's lines, kept aside); closing it shows the
  // current ones again.
  void ShowOpenedChannels(ChannelTable* channels, std::vector<AlarmEvent>* current_lines);
  void ShowCurrentChannels(std::vector<AlarmEvent> current_lines);
  // The report's second sheet: the test's channel summary under the table, and the alarm
  // lines on the page; the captions of the first sheet named from the table.
  void AddChannelSheet(const ArchivedTest& test, const ChannelTable& table,
                       TestReportContent* content);
  bool ConfirmExit();
  // The menu "试验方案", the set-up's status label, and the interval and operator kept as bench
  // options when they change; RestoreBenchChoices puts them back at creation.
  void BuildSetups();
  void RestoreBenchChoices();
  void ShowSetupName(const std::string& name);
  void StoreInterval();
  void StoreOperator();
  static constexpr const char* kSetupRefusal = "请先停止测试后再选择试验方案.";
  void StopForExit();
  // True when the key may reach the interval box.
  static bool IntervalKeyPasses(const QKeyEvent& key);
  // Locks or unlocks the commands that start a test or another operation.
  void LockCommands(bool locked);
  // The refusals of the guarded commands while a test runs.
  static constexpr const char* kExportRefusal = "请先停止测试后再进行导出操作.";
  static constexpr const char* kImportRefusal = "请先停止测试后再进行导入操作.";
  static constexpr const char* kQueryRefusal = "请先停止测试后再进行历史记录查询操作.";
  // Shows the text and returns true while a test runs.
  bool RefuseWhileTesting(const QString& text);
  // The start both CSV exports share: refused while a test runs, the stop flag cleared, an
  // empty source answered at once (with a box when nothing_text is not empty), then the
  // export on the long operation's worker with the program folder and the bench's clock.
  void StartExport(const std::function<bool()>& nothing_to_export, const char* nothing_text,
                   std::function<void(const std::string& app_dir, const Clock& clock,
                                      StatusRequests&)>
                       export_work);
  // Serves the window (and the thread's changes) until the acquisition's owner has told that its
  // thread ended, or at most max_ms milliseconds when max_ms >= 0; true when it ended (the thread
  // is then joined and freed).
  bool WaitForThreadEnd(int max_ms = -1);

  Database& db_;
  Bench& bench_;
  // Between the start of a thread and its owner's notice that the thread ended.
  bool acquisition_running_ = false;
  // The loop WaitForThreadEnd serves while it waits for that notice; null otherwise.
  QEventLoop* thread_end_loop_ = nullptr;
  ChannelList channel_list_;
  ValueMap value_map_;
  DataTable data_table_;
  CompanyInfo company_info_;
  ChannelTable channel_table_;
  HeatRunSettings heat_settings_;
  ChannelConfigBox channel_box_;
  // Declared before the view and the acquisition: it goes after their thread is joined.
  CallInbox inbox_;
  std::unique_ptr<WindowView> view_;
  // Owns the acquisition thread, which draws through view_; joined before the window goes.
  std::unique_ptr<AcquisitionOwner> acquisition_;
  bool closing_ = false;
  // Where the import and alarm dialogs open next: the folder and file chosen last (this run).
  QString last_import_folder_;
  QString last_alarm_file_;
  StatusReceiver* status_ = nullptr;
  LongOperation* long_op_ = nullptr;
  // The opened archived test and the current test's grids kept meanwhile.
  struct Opened;
  struct OpenedDeleter {
    void operator()(Opened* opened) const;
  };
  std::unique_ptr<Opened, OpenedDeleter> opened_;
  QWidget* banner_ = nullptr;
  QLabel* banner_label_ = nullptr;

  QAction* report_settings_action_ = nullptr;
  QAction* test_report_action_ = nullptr;
  QAction* test_report_pdf_action_ = nullptr;
  QAction* detail_export_action_ = nullptr;
  QAction* export_folder_action_ = nullptr;
  QAction* history_delete_action_ = nullptr;
  QAction* alarm_conversion_action_ = nullptr;
  QAction* port_settings_action_ = nullptr;
  QAction* history_export_action_ = nullptr;
  QAction* test_records_action_ = nullptr;
  QAction* record_import_action_ = nullptr;
  QAction* history_query_action_ = nullptr;

  QToolBar* tool_bar_ = nullptr;
  QWidget* top_panel_ = nullptr;
  QLineEdit* interval_box_ = nullptr;
  QComboBox* unit_box_ = nullptr;
  QPushButton* start_button_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QLabel* state_label_ = nullptr;
  QSplitter* splitter_ = nullptr;
  ChannelListView* channel_view_ = nullptr;
  QTabWidget* pages_ = nullptr;
  ValueMapView* value_view_ = nullptr;
  DataTableView* data_view_ = nullptr;
  CurveChart* chart_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  QLabel* panels_[3] = {nullptr, nullptr, nullptr};
  QLabel* store_wait_ = nullptr;
  QLabel* alarm_count_ = nullptr;
  QLabel* stable_ = nullptr;
  QLabel* stability_rule_ = nullptr;
  AlarmListModel* alarm_model_ = nullptr;
  QTableView* alarm_view_ = nullptr;
  QTimer* clock_timer_ = nullptr;
  QTimer* chart_refresh_timer_ = nullptr;
  QAction* choose_setup_action_ = nullptr;
  QAction* save_setup_action_ = nullptr;
  QAction* delete_setup_action_ = nullptr;
  QLabel* setup_label_ = nullptr;
  bool restoring_choices_ = false;
  std::string stored_operator_;  // the operator as stored, so that only a change is written
};

}  // namespace tcs::ui
