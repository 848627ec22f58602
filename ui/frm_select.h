// HistoryQueryDialog, the history query dialog: a range of dates and times, prefilled with the
// range of the stored history; "查询" plots the history of that range on the curve chart.
#pragma once

#include <QDialog>
#include <QString>

#include "store/config_cache.h"

class QDateEdit;
class QPushButton;
class QTimeEdit;

namespace tcs {
class Database;
}  // namespace tcs

namespace tcs::ui {

class CurveChart;

class HistoryQueryDialog : public QDialog {
  Q_OBJECT

 public:
  // The history is read from the folder's database db and drawn on the chart with the channels of
  // the configuration's module count.
  HistoryQueryDialog(Database& db, CurveChart* chart, const ConfigCache& config,
                     QWidget* parent = nullptr);

  // Sets the start pickers to the earliest and the end pickers to the latest time of the
  // history; an empty history disables "查询". A failed statement leaves the pickers as they
  // are and the button enabled.
  void Prefill();
  // The range texts "yyyy-MM-dd HH:mm:ss" of the pickers.
  QString StartText() const;
  QString EndText() const;

  QDateEdit* StartDate() const { return start_date_; }
  QTimeEdit* StartTime() const { return start_time_; }
  QDateEdit* EndDate() const { return end_date_; }
  QTimeEdit* EndTime() const { return end_time_; }
  QPushButton* QueryButton() const { return query_button_; }

 public slots:
  // Plots the range for the cached module count, or shows why not; the dialog then closes with
  // the OK result either way.
  void OnQueryClicked();

 private:
  Database& db_;
  CurveChart* chart_;
  const ConfigCache& config_;
  QDateEdit* start_date_;
  QTimeEdit* start_time_;
  QDateEdit* end_date_;
  QTimeEdit* end_time_;
  QPushButton* query_button_;
};

}  // namespace tcs::ui
