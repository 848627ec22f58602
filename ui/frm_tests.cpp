// The test records window: list, sorting, filter over the report fields, open and delete.
#include "ui/frm_tests.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "archive/archive_tests.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace tcs::ui {

namespace {


QString MegabytesText(long long bytes) {
  return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) +
         QStringLiteral(" MB");
}

}  // namespace

// Trimming means a text of only spaces counts as empty and shows every row. invalidateFilter then
// runs filterAcceptsRow again over all source rows.
void TestFieldsFilter::SetText(const QString& text) {
  text_ = text.trimmed();
  invalidateFilter();
}

// Searches one string stored under kFieldsRole on column kStart, which Reload builds from every
// report field plus the set-up name, so a match in any of them keeps the row.
bool TestFieldsFilter::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  if (text_.isEmpty()) return true;
  const QModelIndex start =
      sourceModel()->index(source_row, TestRecordsDialog::kStart, source_parent);
  return start.data(TestRecordsDialog::kFieldsRole).toString().contains(text_, Qt::CaseInsensitive);
}

// Rows flow from model_ through proxy_ (filter and sort) to list_. The model is parented to the
// dialog, and the widgets are owned through the layouts.
TestRecordsDialog::TestRecordsDialog(Database& db, const ArchiveState& archive, QWidget* parent)
    : QDialog(parent), db_(db), archive_(archive) {
  setObjectName(QStringLiteral("TFrmTests"));
  setWindowTitle(QStringLiteral("测试记录"));
  setFont(MainFont());
  resize(1120, 560);

  auto* filter_label = new QLabel(QStringLiteral("筛选"));
  filter_ = new QLineEdit;
  filter_->setObjectName(QStringLiteral("edtFilter"));
  filter_->setPlaceholderText(QStringLiteral("报告编号、产品编号、产品型号、操作人员、试验方案等"));
  filter_->setClearButtonEnabled(true);

  model_ = new QStandardItemModel(0, kCount, this);
  model_->setHorizontalHeaderLabels({QStringLiteral("开始时间"), QStringLiteral("结束时间"),
                                     QStringLiteral("时长"), QStringLiteral("行数"),
                                     QStringLiteral("通道数"), QStringLiteral("报告编号"),
                                     QStringLiteral("产品型号"), QStringLiteral("试验方案")});
  proxy_ = new TestFieldsFilter(this);
  proxy_->setSourceModel(model_);
  // Each column sorts by the raw value it carries under kSortRole rather than by its text, so a
  // duration of 86400 seconds ("1天 0:00:00") sorts after 32400 seconds ("9:00:00").
  proxy_->setSortRole(kSortRole);

  list_ = new QTableView;
  list_->setObjectName(QStringLiteral("lstTests"));
  list_->setModel(proxy_);
  list_->setSortingEnabled(true);
  // Newest first: the start time sorts descending by its stored text.
  list_->sortByColumn(kStart, Qt::DescendingOrder);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  list_->horizontalHeader()->setStretchLastSection(true);
  // One width for each Column value, kCount in all; the last column still stretches.
  const int widths[kCount] = {230, 170, 90, 60, 60, 130, 130, 150};
  for (int c = 0; c < kCount; ++c) list_->setColumnWidth(c, widths[c]);

  info_ = new QLabel;
  info_->setObjectName(QStringLiteral("lblInfo"));
  open_ = new QPushButton(QStringLiteral("打开"));
  open_->setObjectName(QStringLiteral("btnOpen"));
  open_->setDefault(true);
  delete_ = new QPushButton(QStringLiteral("删除"));
  delete_->setObjectName(QStringLiteral("btnDelete"));
  auto* close = new QPushButton(QStringLiteral("关闭"));
  close->setObjectName(QStringLiteral("btnClose"));

  auto* top = new QHBoxLayout;
  top->addWidget(filter_label);
  top->addWidget(filter_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(info_, 1);
  bottom->addWidget(open_);
  bottom->addWidget(delete_);
  bottom->addWidget(close);
  auto* column = new QVBoxLayout(this);
  column->addLayout(top);
  column->addWidget(list_, 1);
  column->addLayout(bottom);

  connect(filter_, &QLineEdit::textChanged, proxy_, &TestFieldsFilter::SetText);
  // Opening works from the selection, not from the clicked index, so it runs only when exactly one
  // row is selected.
  connect(list_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) OpenSelected();
  });
  connect(open_, &QPushButton::clicked, this, &TestRecordsDialog::OpenSelected);
  connect(delete_, &QPushButton::clicked, this, &TestRecordsDialog::DeleteSelected);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // Keeps the buttons' enabled state in step with the selection. The first call disables both
  // while the list is still empty.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TestRecordsDialog::UpdateButtons);
  UpdateButtons();
}

// Days are split off, and the rest is shown as hours:minutes:seconds. For example, 93784 s gives 1
// day and a remainder of 7384 s, which is "1天 2:03:04". A negative value yields empty text.
QString TestRecordsDialog::DurationText(long long seconds) {
  if (seconds < 0) return QString();
  const long long days = seconds / 86400;
  const QString time = QString::asprintf("%lld:%02lld:%02lld", seconds % 86400 / 3600,
                                         seconds % 3600 / 60, seconds % 60);
  return days > 0 ? QStringLiteral("%1天 %2").arg(days).arg(time) : time;
}

// The tests are read before anything is cleared, so a failed read leaves the old rows shown. The
// model is then emptied and refilled, while the proxy keeps its sort and filter over the new rows.
bool TestRecordsDialog::Reload(std::string* error) {
  std::vector<ArchivedTest> tests;
  if (!ListTests(archive_, db_, &tests, error)) return false;
  model_->removeRows(0, model_->rowCount());
  for (const ArchivedTest& test : tests) {
    QList<QStandardItem*> row;
    // Each call appends the next cell of the row, so the calls below must follow the order of the
    // Column enum.
    auto item = [&row](const QString& text, const QVariant& sort) {
      auto* it = new QStandardItem(text);
      it->setData(sort, kSortRole);
      row << it;
      return it;
    };
    // The display text may get the latest-test suffix, but the sort value is the plain start text,
    // so the suffix does not change the order. This first cell also carries the id, the latest
    // flag and the filter text.
    QString start = Q(test.started);
    if (test.latest) start += QStringLiteral("（最新测试）");
    QStandardItem* first = item(start, Q(test.started));
    first->setData(test.id, kIdRole);
    first->setData(test.latest, kLatestRole);
    QStringList fields;
    // Every report field and then the set-up name, joined by newlines: this is the text
    // TestFieldsFilter searches.
    for (int k = 0; k < ReportFields::kCount; ++k) fields << Q(test.fields.Field(k));
    fields << Q(test.setup_name);
    first->setData(fields.join(QLatin1Char('\n')), kFieldsRole);
    item(Q(test.ended), Q(test.ended));
    const long long seconds = test.DurationSeconds();
    // Sorts by seconds, so a negative duration, which shows as an empty cell, sorts below every
    // real one.
    item(DurationText(seconds), seconds);
    item(QString::number(test.rows), test.rows);
    // A channel count of zero shows an empty cell but still sorts as 0.
    item(test.ChannelCount() > 0 ? QString::number(test.ChannelCount()) : QString(),
         test.ChannelCount());
    item(Q(test.fields.report_number), Q(test.fields.report_number));
    item(Q(test.fields.product_model), Q(test.fields.product_model));
    item(Q(test.setup_name), Q(test.setup_name));
    if (test.latest) {
      QFont bold = font();
      bold.setBold(true);
      for (QStandardItem* it : row) it->setFont(bold);
      first->setToolTip(QStringLiteral("最新测试：其读数仍在当前测试的数据中"));
    }
    model_->appendRow(row);
  }
  // The count covers every listed test, not just the rows the filter currently shows.
  info_->setText(QStringLiteral("共%1个测试记录").arg(tests.size()));
  UpdateButtons();
  return true;
}

// Asks for column kStart because the id role lives only on that column. The proxy index gives the
// source item's data.
std::vector<long long> TestRecordsDialog::SelectedIds() const {
  std::vector<long long> ids;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows(kStart)) {
    ids.push_back(index.data(kIdRole).toLongLong());
  }
  return ids;
}

// Only rows the proxy currently shows are searched, so an id that is filtered out stays
// unselected. Each match is selected as a whole row and made current without changing the
// selection.
void TestRecordsDialog::Select(const std::vector<long long>& ids) {
  list_->clearSelection();
  for (int r = 0; r < proxy_->rowCount(); ++r) {
    const QModelIndex index = proxy_->index(r, kStart);
    if (std::find(ids.begin(), ids.end(), index.data(kIdRole).toLongLong()) == ids.end()) {
      continue;
    }
    list_->selectionModel()->select(
        index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  }
}

// Opening needs exactly one selected row; deleting needs one or more.
void TestRecordsDialog::UpdateButtons() {
  const int selected = static_cast<int>(list_->selectionModel()->selectedRows().size());
  open_->setEnabled(selected == 1);
  delete_->setEnabled(selected > 0);
}

// Does nothing without an opener or without exactly one selected row. On failure the dialog stays
// open with the reason shown; on success accept() closes it.
void TestRecordsDialog::OpenSelected() {
  const std::vector<long long> ids = SelectedIds();
  if (ids.size() != 1 || !opener_) return;
  std::string error;
  if (!opener_(ids.front(), &error)) {
    ShowMessage(this, Q(error));
    return;
  }
  accept();
}

void TestRecordsDialog::DeleteSelected() {
  const std::vector<long long> ids = SelectedIds();
  if (ids.empty()) return;
  if (!Confirm(this, QStringLiteral("确定要删除选中的%1个测试记录吗？").arg(ids.size()))) return;
  // The callback runs before the records are removed, so the caller can let go of a test it has
  // open.
  if (before_delete_) before_delete_(ids);
  DeleteResult result;
  std::string error;
  // On failure the list is not reloaded, and the rows stay as they were.
  if (!DeleteTests(archive_, db_, ids, &result, &error)) {
    ShowMessage(this, QStringLiteral("删除测试记录失败: ") + Q(error));
    return;
  }
  std::string list_error;
  // A failed reload leaves the info line unchanged, so the deletion summary is not shown.
  if (!Reload(&list_error)) {
    ShowMessage(this, Q(list_error));
    return;
  }
  QString text = QStringLiteral("已删除%1个测试记录（%2行）").arg(result.tests).arg(result.readings);
  // Shows the freed megabytes only when the deletion gave space back; otherwise it notes that the
  // space is kept for later tests.
  text += result.space_returned
              ? QStringLiteral("，释放空间 %1").arg(MegabytesText(result.bytes_freed))
              : QStringLiteral("，空间留给以后的测试");
  info_->setText(text);
}

}  // namespace tcs::ui
