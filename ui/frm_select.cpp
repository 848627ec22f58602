// The history query dialog TFrmselect.
#include "ui/frm_select.h"

#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

#include "history/history_range.h"
#include "store/config_cache.h"
#include "ui/curve_chart.h"
#include "ui/message_box.h"

namespace tcs::ui {

namespace {

const char kDateFormat[] = "yyyy-MM-dd";
const char kTimeFormat[] = "HH:mm:ss";

void SetPickers(const std::string& text, QDateEdit* date, QTimeEdit* time) {
  const QDateTime when = QDateTime::fromString(QString::fromStdString(text), "yyyy-MM-dd HH:mm:ss");
  if (!when.isValid()) return;  // not a time stamp: the pickers keep what they show
  date->setDate(when.date());
  time->setTime(when.time());
}

}  // namespace

TFrmselect::TFrmselect(Database& db, CurveChart* chart, const ConfigCache& config, QWidget* parent)
    : QDialog(parent), db_(db), chart_(chart), config_(config) {
  setObjectName("TFrmselect");
  setWindowTitle(QStringLiteral("历史记录查询"));
  const QDateTime now = QDateTime::currentDateTime();
  auto date_picker = [&](const char* name) {
    auto* p = new QDateEdit(now.date());
    p->setObjectName(name);
    p->setDisplayFormat(kDateFormat);
    p->setCalendarPopup(true);
    return p;
  };
  auto time_picker = [&](const char* name) {
    auto* p = new QTimeEdit(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    p->setObjectName(name);
    p->setDisplayFormat(kTimeFormat);
    return p;
  };
  dtp1_ = date_picker("dtp1");
  dtp2_ = time_picker("dtp2");
  dtp3_ = date_picker("dtp3");
  dtp4_ = time_picker("dtp4");
  btn1_ = new QPushButton(QStringLiteral("查询"));
  btn1_->setObjectName("btn1");
  btn1_->setDefault(true);
  // Whatever the handler did, the click closes the dialog with the OK result.
  connect(btn1_, &QPushButton::clicked, this, [this] {
    btn1Click();
    accept();
  });

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
  grid->addWidget(new QLabel(QStringLiteral("起始日期")), 0, 0);
  grid->addWidget(dtp1_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("起始时间")), 0, 2);
  grid->addWidget(dtp2_, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("结束日期")), 1, 0);
  grid->addWidget(dtp3_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("结束时间")), 1, 2);
  grid->addWidget(dtp4_, 1, 3);
  grid->addWidget(btn1_, 2, 3);
}

void TFrmselect::Prefill() {
  std::string first;
  if (!ReadHistoryBound(db_, false, &first)) return;
  if (first.empty()) {
    btn1_->setEnabled(false);
    return;
  }
  SetPickers(first, dtp1_, dtp2_);
  std::string last;
  if (ReadHistoryBound(db_, true, &last)) SetPickers(last, dtp3_, dtp4_);
}

QString TFrmselect::StartText() const {
  return dtp1_->date().toString(kDateFormat) + " " + dtp2_->time().toString(kTimeFormat);
}

QString TFrmselect::EndText() const {
  return dtp3_->date().toString(kDateFormat) + " " + dtp4_->time().toString(kTimeFormat);
}

void TFrmselect::btn1Click() {
  const QDateTime start = QDateTime(dtp1_->date(), dtp2_->time());
  const QDateTime end = QDateTime(dtp3_->date(), dtp4_->time());
  if (end < start) {
    ShowMessage(this, QStringLiteral("起始时间不能小于结束时间。"));
    return;
  }
  // The range texts are bound to the statement as values.
  chart_->ShowHistory(config_.module_count.load() * 8, StartText().toStdString(), EndText().toStdString());
}

}  // namespace tcs::ui
