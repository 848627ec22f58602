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

void WindowView::Apply(const std::vector<ViewChange>& changes) {
  if (QThread::currentThread() == window_->thread()) {
    ApplyHere(changes);
    return;
  }
  BlockingCall(window_->Inbox(), [this, &changes] { ApplyHere(changes); });
}

const ChannelConfigBox* WindowView::ChannelConfig() const { return &window_->ChannelBox(); }

void WindowView::ApplyHere(const std::vector<ViewChange>& changes) {
  for (const ViewChange& change : changes) ApplyOne(change);
}

void WindowView::ApplyOne(const ViewChange& change) {
  const QString text = QString::fromStdString(change.text);
  switch (change.kind) {
    case ViewChange::kStatusPanel:
      if (change.a == 0) {
        ShowPort(change.text);
      } else if (change.a == 1) {
        ShowConnectionPanel(window_->StatusPanel(1), text);
      } else if (QLabel* panel = window_->StatusPanel(change.a)) {
        panel->setText(text);
      }
      break;
    case ViewChange::kStatusLabel:
      window_->lbl2()->setText(text);
      break;
    case ViewChange::kStartEnabled:
      window_->btn6()->setEnabled(change.a != 0);
      // Enabled again when the test has ended and its port is closed.
      if (QLabel* panel = window_->StatusPanel(1); panel != nullptr && change.a != 0) {
        ShowConnectionPanel(panel, QStringLiteral("未连接"));
        ShowLostStatus(window_->lbl2(), false);
      }
      break;
    case ViewChange::kStopEnabled:
      // Stop can be pressed while the thread still connects; once pressed it stays disabled.
      window_->btn7()->setEnabled(change.a != 0 &&
                                   !window_->GetBench().Acquisition().stop_requested.load());
      break;
    case ViewChange::kChannelListCell:
      window_->ChannelListGrid().SetCell(change.a, change.b, change.text);
      window_->std1()->RefreshCell(change.a, change.b);
      break;
    case ViewChange::kDataHeading: {
      DataTable& table = window_->DataTableGrid();
      if (change.a < 0 || change.a >= table.ColumnCount()) break;
      table.SetColumnWidth(change.a, change.b);
      // A channel's heading carries its name.
      table.SetCell(change.a, 0,
                    change.a >= 2 && !change.text.empty()
                        ? window_->Channels().DisplayName(change.a - 1)
                        : change.text);
      window_->std2()->setColumnWidth(change.a, change.b);
      window_->std2()->RefreshCell(change.a, 0);
      break;
    }
    case ViewChange::kDataCell:
      window_->DataTableGrid().SetCell(change.a, change.b, change.text);
      window_->std2()->RefreshCell(change.a, change.b);
      break;
    case ViewChange::kDataRowsAtLeast:
      // Sent once a cycle's row a - 1 is complete.
      if (window_->DataTableGrid().RowCount() < change.a) {
        window_->DataTableGrid().SetRowCount(change.a);
        window_->std2()->RefreshRowCount();
      }
      window_->std2()->FollowNewRow(change.a - 1);
      // Stored rows leave memory; they are read back from newdata when shown.
      if (change.b > 0) window_->DataTableGrid().SetStoredThrough(change.b);
      break;
    case ViewChange::kValueMapCell:
      window_->ValueMapGrid().SetCell(change.a, change.b, change.text);
      window_->std3()->RefreshCell(change.a, change.b);
      break;
    case ViewChange::kValueMapAlarm: {
      const int column = change.a % 8;
      const int row = 2 * (change.a / 8) + 1;
      window_->ValueMapGrid().SetAlarm(change.a, change.b != 0);
      window_->std3()->RefreshCell(column, row);
      break;
    }
    case ViewChange::kDataAlarm:
      window_->DataTableGrid().SetAlarm(change.a, change.b, true);
      window_->std2()->RefreshCell(change.a, change.b);
      break;
    case ViewChange::kAlarmLines:
      window_->AlarmList()->Add(change.alarms);
      break;
    case ViewChange::kAlarmCount:
      TFrmMain::SetStatusText(window_->AlarmCountLabel(), change.text);
      break;
    case ViewChange::kTestStable:
      TFrmMain::SetStatusText(window_->StableLabel(), change.text);
      break;
    case ViewChange::kChannelHeat:
      window_->ChannelListGrid().SetHeatText(change.b, change.text);
      if (window_->std1()->RefreshHeat(change.b)) window_->FitChannelList();
      break;
    case ViewChange::kInstrumentLost:
      ShowLostStatus(window_->lbl2(), change.a != 0);
      window_->ValueMapGrid().SetStale(change.a != 0, change.text);
      window_->std3()->RefreshAll();
      break;
    case ViewChange::kDataGap:
      window_->DataTableGrid().SetGapBefore(change.b, change.text);
      window_->std2()->RefreshCell(1, change.b);
      break;
    case ViewChange::kAlarmBeep:
      QApplication::beep();
      break;
    case ViewChange::kShowWay:
      window_->showway(change.a, change.b);
      break;
    case ViewChange::kStoreWait: {
      QLabel* label = window_->StoreWaitLabel();
      label->setText(text);
      label->setVisible(!text.isEmpty());
      break;
    }
    case ViewChange::kMessage:
      ShowMessage(window_, text);
      break;
    case ViewChange::kNotice:
      // A box the user closed may not be deleted yet.
      if (change.a != 0 && instrument_notice_ != nullptr && instrument_notice_->isVisible()) {
        instrument_notice_->setText(text);
        instrument_notice_->raise();
      } else if (change.a != 0) {
        instrument_notice_ = ShowNotice(window_, text);
      } else {
        ShowNotice(window_, text);
      }
      break;
    case ViewChange::kTestReportFields: {
      // A test ended by a deleted log: the charts' old connections let go first.
      ReleaseLostChartConnections();
      std::string error;
      if (!KeepLatestReportFields(ReportFieldsFrom(window_->ChannelListGrid()), change.a != 0,
                                  &error, window_->GetBench().Time())) {
        ShowMessage(window_, QStringLiteral("测试的报告信息未能存入测试档案：") +
                                 QString::fromStdString(error));
      }
      break;
    }
  }
}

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
