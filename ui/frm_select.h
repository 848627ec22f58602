// The history query dialog TFrmselect: a range of dates and times, prefilled with the range of
// the stored history; "查询" plots the history of that range on the curve chart.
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

class TFrmselect : public QDialog {
  Q_OBJECT

 public:
  // The history is read from the folder's database db and drawn on the chart with the channels of
  // the configuration's module count.
  TFrmselect(Database& db, CurveChart* chart, const ConfigCache& config, QWidget* parent = nullptr);

  // Sets the start pickers to the earliest and the end pickers to the latest time of the
  // history; an empty history disables "查询". A failed statement leaves the pickers as they
  // are and the button enabled.
  void Prefill();
  // The range texts "yyyy-MM-dd HH:mm:ss" of the pickers.
  QString StartText() const;
  QString EndText() const;

  QDateEdit* dtp1() const { return dtp1_; }
  QTimeEdit* dtp2() const { return dtp2_; }
  QDateEdit* dtp3() const { return dtp3_; }
  QTimeEdit* dtp4() const { return dtp4_; }
  QPushButton* btn1() const { return btn1_; }

 public slots:
  // Plots the range for the cached module count, or shows why not; the dialog then closes with
  // the OK result either way.
  void btn1Click();

 private:
  Database& db_;
  CurveChart* chart_;
  const ConfigCache& config_;
  QDateEdit* dtp1_;
  QTimeEdit* dtp2_;
  QDateEdit* dtp3_;
  QTimeEdit* dtp4_;
  QPushButton* btn1_;
};

}  // namespace tcs::ui
