// Carries out the acquisition thread's changes on the main window's grids, labels and buttons.
#include "ui/window_view.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "archive/archive_start.h"
#include "link/port_name.h"
#include "chart/chart_query.h"
#include "acquisition/bench.h"
#include "grids/report_content.h"
#include "grids/cycle_cells.h"
#include "ui/alarm_list.h"
#include "ui/blocking_call.h"
#include "ui/frm_main.h"
#include "ui/grid_views.h"
#include "ui/message_box.h"

namespace tcs::ui {

namespace {

// A connection that failed is shown in red on the status bar; any other state plainly.
void ShowConnectionPanel(QLabel* panel, const QString& text) {
  panel->setText(text);
  panel->setStyleSheet(text == QStringLiteral("连接失败")
                           ? QStringLiteral("background-color: #C00000; color: white;")
                           : QString());
}

// The status line in red while the instrument is lost.
void ShowLostStatus(QLabel* label, bool lost) {
  label->setStyleSheet(lost ? QStringLiteral("color: #C00000; font-weight: bold;") : QString());
}

}  // namespace

void WindowView::Apply(const std::vector<ViewEvent>& events) {
  if (QThread::currentThread() == window_->thread()) {
    ApplyHere(events);
    return;
  }
  BlockingCall(window_->Inbox(), [this, &events] { ApplyHere(events); });
}

const ChannelConfigBox* WindowView::ChannelConfig() const { return &window_->ChannelBox(); }

void WindowView::ApplyHere(const std::vector<ViewEvent>& events) {
  for (const ViewEvent& event : events) {
    std::visit([this](const auto& e) { Show(e); }, event);
  }
}

void WindowView::Show(const CycleResult& result) {
  const CycleCells cells = ShowCycle(
      result, {&window_->ChannelListGrid(), &window_->DataTableGrid(), &window_->ValueMapGrid()});
  for (const GridCell& cell : cells.channel_list) {
    window_->ChannelView()->RefreshCell(cell.column, cell.row);
  }
  for (const GridCell& cell : cells.data_table)
    window_->DataView()->RefreshCell(cell.column, cell.row);
  if (cells.value_map_stale_changed) {
    ShowLostStatus(window_->StateLabel(), false);
    window_->ValueView()->RefreshAll();
  } else {
    for (const GridCell& cell : cells.value_map) {
      window_->ValueView()->RefreshCell(cell.column, cell.row);
    }
  }
  bool heat_wider = false;
  for (int row : cells.heat_rows)
    heat_wider = window_->ChannelView()->RefreshHeat(row) || heat_wider;
  if (heat_wider) window_->FitChannelList();
  if (result.beep) QApplication::beep();
  if (!result.alarm_lines.empty()) window_->AlarmList()->Add(result.alarm_lines);
  if (result.alarm_count)
    MainWindow::SetStatusText(window_->AlarmCountLabel(), *result.alarm_count);
  if (result.test_stable) MainWindow::SetStatusText(window_->StableLabel(), *result.test_stable);
  // The row appears once the table has grown to show it.
  if (cells.rows_grew) window_->DataView()->RefreshRowCount();
  if (cells.new_row > 0) window_->DataView()->FollowNewRow(cells.new_row);
}

void WindowView::Show(const PortTried& event) { ShowPort(event.path); }

void WindowView::Show(const ConnectionState& event) {
  ShowConnectionPanel(window_->StatusPanel(1), QString::fromUtf8(event.Text()));
}

void WindowView::Show(const StatusText& event) {
  window_->StateLabel()->setText(QString::fromStdString(event.text));
}

void WindowView::Show(const ProductNumber& event) {
  const GridCell cell = ShowProductNumber(event.text, &window_->ChannelListGrid());
  window_->ChannelView()->RefreshCell(cell.column, cell.row);
}

void WindowView::Show(const ProductModel& event) {
  const GridCell cell = ShowProductModel(event.text, &window_->ChannelListGrid());
  window_->ChannelView()->RefreshCell(cell.column, cell.row);
}

void WindowView::Show(const ChannelHeadings& event) {
  // A channel's heading carries its name.
  for (int column :
       ShowChannelHeadings(event.channels, &window_->DataTableGrid(), &window_->Channels())) {
    window_->DataView()->setColumnWidth(column, window_->DataTableGrid().ColumnWidth(column));
    window_->DataView()->RefreshCell(column, 0);
  }
}

void WindowView::Show(const ShowWay& event) {
  window_->StartLiveChart(event.channels, event.rebuild ? 1 : 0);
}

void WindowView::Show(const StopEnabled&) {
  // Stop can be pressed while the thread still connects; once pressed it stays disabled.
  window_->StopButton()->setEnabled(!window_->GetBench().Acquisition().stop_requested.load());
}

void WindowView::Show(const StartEnabled&) {
  window_->StartButton()->setEnabled(true);
  // Enabled again when the test has ended and its port is closed.
  if (QLabel* panel = window_->StatusPanel(1)) {
    ShowConnectionPanel(panel, QStringLiteral("未连接"));
    ShowLostStatus(window_->StateLabel(), false);
  }
}

void WindowView::Show(const Message& event) {
  ShowMessage(window_, QString::fromStdString(event.text));
}

void WindowView::Show(const Notice& event) {
  const QString text = QString::fromStdString(event.text);
  // A box the user closed may not be deleted yet.
  if (event.instrument && instrument_notice_ != nullptr && instrument_notice_->isVisible()) {
    instrument_notice_->setText(text);
    instrument_notice_->raise();
  } else if (event.instrument) {
    instrument_notice_ = ShowNotice(window_, text);
  } else {
    ShowNotice(window_, text);
  }
}

void WindowView::Show(const ReportFieldsKept& event) {
  // A test ended by a deleted log: the charts' old connections let go first.
  ReleaseLostChartConnections();
  std::string error;
  if (!KeepLatestReportFields(window_->GetBench().Archive(), window_->Db(),
                              ReportFieldsFrom(window_->ChannelListGrid()), event.test_ended,
                              &error, window_->GetBench().Time())) {
    ShowMessage(window_,
                QStringLiteral("测试的报告信息未能存入测试档案：") + QString::fromStdString(error));
  }
}

void WindowView::Show(const StoreWait& event) {
  QLabel* label = window_->StoreWaitLabel();
  const QString text = QString::fromStdString(event.text);
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

void WindowView::Show(const InstrumentLost& event) {
  ShowLostStatus(window_->StateLabel(), true);
  window_->ValueMapGrid().SetStale(true, event.last_read_at);
  window_->ValueView()->RefreshAll();
}

void WindowView::Show(const AlarmBeep&) { QApplication::beep(); }

void WindowView::Show(const AlarmLines& event) { window_->AlarmList()->Add(event.lines); }

void WindowView::ShowPort(const std::string& path) {
  QLabel* panel = window_->StatusPanel(0);
  const QString full = QString::fromStdString(path);
  // The panel is narrow: the short name, shortened in the middle if even that does not fit.
  const int room = panel->maximumWidth() - 2 * panel->frameWidth() - 2 * panel->margin() - 4;
  panel->setText(panel->fontMetrics().elidedText(QString::fromStdString(ShortPortName(path)),
                                                 Qt::ElideMiddle, room));
  panel->setToolTip(full);
}

}  // namespace tcs::ui
