// HistoryQueryDialog, the history query dialog.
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

// StartText and EndText join these two with a space, giving the same "yyyy-MM-dd HH:mm:ss" form
// that SetPickers parses.
const char kDateFormat[] = "yyyy-MM-dd";
const char kTimeFormat[] = "HH:mm:ss";

// Sets the date and time pickers from one stored time stamp; text that does not parse in that
// exact form changes nothing.
void SetPickers(const std::string& text, QDateEdit* date, QTimeEdit* time) {
  const QDateTime when = QDateTime::fromString(QString::fromStdString(text), "yyyy-MM-dd HH:mm:ss");
  if (!when.isValid()) return;  // not a time stamp: the pickers keep what they show
  date->setDate(when.date());
  time->setTime(when.time());
}

}  // namespace

// Both ranges start at the current date and time until Prefill replaces them.
HistoryQueryDialog::HistoryQueryDialog(Database& db, CurveChart* chart, const ConfigCache& config,
                                       QWidget* parent)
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
    // Built from hour, minute and second only, so the pickers show whole seconds with no
    // milliseconds.
    auto* p = new QTimeEdit(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    p->setObjectName(name);
    p->setDisplayFormat(kTimeFormat);
    return p;
  };
  start_date_ = date_picker("dtp1");
  start_time_ = time_picker("dtp2");
  end_date_ = date_picker("dtp3");
  end_time_ = time_picker("dtp4");
  query_button_ = new QPushButton(QStringLiteral("查询"));
  query_button_->setObjectName("btn1");
  query_button_->setDefault(true);
  // Whatever the handler did, the click closes the dialog with the OK result.
  connect(query_button_, &QPushButton::clicked, this, [this] {
    OnQueryClicked();
    accept();
  });

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
  grid->addWidget(new QLabel(QStringLiteral("起始日期")), 0, 0);
  grid->addWidget(start_date_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("起始时间")), 0, 2);
  grid->addWidget(start_time_, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("结束日期")), 1, 0);
  grid->addWidget(end_date_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("结束时间")), 1, 2);
  grid->addWidget(end_time_, 1, 3);
  grid->addWidget(query_button_, 2, 3);
}

// A failed read of the first bound returns before anything changes; an empty first bound counts as
// an empty history, and the last bound is read only when a first one exists.
void HistoryQueryDialog::Prefill() {
  std::string first;
  if (!ReadHistoryBound(db_, false, &first)) return;
  if (first.empty()) {
    query_button_->setEnabled(false);
    return;
  }
  SetPickers(first, start_date_, start_time_);
  std::string last;
  if (ReadHistoryBound(db_, true, &last)) SetPickers(last, end_date_, end_time_);
}

QString HistoryQueryDialog::StartText() const {
  return start_date_->date().toString(kDateFormat) + " " +
         start_time_->time().toString(kTimeFormat);
}

QString HistoryQueryDialog::EndText() const {
  return end_date_->date().toString(kDateFormat) + " " + end_time_->time().toString(kTimeFormat);
}

// The chart gets module_count × 8 channels from the cached configuration; for example, 3 modules
// plot 24 channels.
void HistoryQueryDialog::OnQueryClicked() {
  const QDateTime start = QDateTime(start_date_->date(), start_time_->time());
  const QDateTime end = QDateTime(end_date_->date(), end_time_->time());
  // An end equal to the start is accepted; only an end before the start is refused, before
  // anything is plotted.
  if (end < start) {
    ShowMessage(this, QStringLiteral("起始时间不能小于结束时间。"));
    return;
  }
  // The range texts are bound to the statement as values.
  chart_->ShowHistory(config_.module_count.load() * 8, StartText().toStdString(), EndText().toStdString());
}

}  // namespace tcs::ui
