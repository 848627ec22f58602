// SetupListDialog: the bench's test set-ups, to choose or delete.
#include "ui/frm_setups.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "setups/setup_store.h"
#include "support/format.h"
#include "ui/frm_main.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace tcs::ui {

// Purpose decides the title, the button captions and whether a double-click acts; the list is
// filled by Reload at the end, with any read error shown in info_.
SetupListDialog::SetupListDialog(Database& db, Purpose purpose, QWidget* parent)
    : QDialog(parent), db_(db), purpose_(purpose) {
  setObjectName(QStringLiteral("TFrmSetups"));
  setWindowTitle(purpose == Purpose::kChoose ? QStringLiteral("选择试验方案")
                                             : QStringLiteral("删除试验方案"));
  setFont(MainFont());
  resize(760, 400);

  // The column order kName, kUnitModel, kInterval and onward must match these header labels and
  // the texts array in Reload.
  list_ = new QTableWidget(0, kCount);
  list_->setObjectName(QStringLiteral("lstSetups"));
  list_->setHorizontalHeaderLabels({QStringLiteral("方案名称"), QStringLiteral("被测产品型号"),
                                    QStringLiteral("测试时间间隔"), QStringLiteral("稳定判定"),
                                    QStringLiteral("命名通道")});
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  list_->horizontalHeader()->setStretchLastSection(true);
  // One width per column; the last column also stretches to fill the row.
  const int widths[kCount] = {220, 150, 110, 160, 80};
  for (int c = 0; c < kCount; ++c) list_->setColumnWidth(c, widths[c]);

  info_ = new QLabel;
  info_->setObjectName(QStringLiteral("lblInfo"));
  action_ = new QPushButton(purpose == Purpose::kChoose ? QStringLiteral("选择")
                                                        : QStringLiteral("删除"));
  action_->setObjectName(QStringLiteral("btnAction"));
  action_->setDefault(true);
  auto* close = new QPushButton(purpose == Purpose::kChoose ? QStringLiteral("取消")
                                                            : QStringLiteral("关闭"));
  close->setObjectName(QStringLiteral("btnClose"));

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(info_, 1);
  bottom->addWidget(action_);
  bottom->addWidget(close);
  auto* column = new QVBoxLayout(this);
  column->addWidget(list_, 1);
  column->addLayout(bottom);

  connect(action_, &QPushButton::clicked, this, &SetupListDialog::OnAction);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // A double-click chooses only in kChoose mode; deleting always goes through the button and its
  // confirmation.
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this] {
    if (purpose_ == Purpose::kChoose) OnAction();
  });
  connect(list_, &QTableWidget::itemSelectionChanged, this, &SetupListDialog::UpdateButtons);
  Reload();
}

// Unit index 1 is shown as minutes and any other index as seconds.
QString SetupListDialog::IntervalText(int interval_ms) {
  int count = 0;
  int unit = 0;
  IntervalForBox(interval_ms, &count, &unit);
  return QString::number(count) + (unit == 1 ? QStringLiteral(" 分钟") : QStringLiteral(" 秒钟"));
}

// Returns whether ListSetups succeeded. In delete mode after a failure, every stored name is
// listed, and the rows that could not be read are marked damaged so they can still be deleted.
bool SetupListDialog::Reload() {
  std::string error;
  setups_.clear();
  list_->setRowCount(0);
  const bool read = ListSetups(db_, &setups_, &error);
  // Sized to setups_ and replaced together with it below, so damaged[r] always belongs to
  // setups_[r].
  std::vector<bool> damaged(setups_.size(), false);
  if (!read && purpose_ == Purpose::kDelete) {
    // Damaged set-ups by their names, so that they can go.
    std::vector<std::string> names;
    std::string names_error;
    if (ListSetupNames(db_, &names, &names_error)) {
      std::vector<TestSetup> all;
      std::vector<bool> all_damaged;
      // Keeps the order of the name list: for example, names A, B, C with only A and C loaded give
      // the rows A, B (damaged), C.
      for (const std::string& name : names) {
        auto good = std::find_if(setups_.begin(), setups_.end(),
                                 [&name](const TestSetup& s) { return s.name == name; });
        TestSetup row;
        row.name = name;
        all_damaged.push_back(good == setups_.end());
        all.push_back(good == setups_.end() ? row : *good);
      }
      setups_ = std::move(all);
      damaged = std::move(all_damaged);
    }
  }
  list_->setRowCount(static_cast<int>(setups_.size()));
  for (int r = 0; r < static_cast<int>(setups_.size()); ++r) {
    const TestSetup& s = setups_[r];
    if (damaged[r]) {
      list_->setItem(r, kName, new QTableWidgetItem(Q(s.name)));
      list_->setItem(r, kUnitModel, new QTableWidgetItem(QStringLiteral("（已损坏）")));
      // Empty items fill the remaining cells so that every cell of a damaged row exists.
      for (int c = kInterval; c < kCount; ++c) list_->setItem(r, c, new QTableWidgetItem);
      continue;
    }
    int named = 0;
    // Counts channels 1..kChannelCount that have a non-empty name.
    for (int c = 1; c <= kChannelCount; ++c) named += !s.channels.Row(c).name.empty();
    const QString texts[kCount] = {
        Q(s.name), Q(s.unit_model), IntervalText(s.interval_ms),
        QStringLiteral("%1 min, %2 K/h")
            .arg(s.heat_run.window_minutes)
            .arg(Q(FormatNumber(s.heat_run.threshold_k_per_h))),
        QString::number(named)};
    for (int c = 0; c < kCount; ++c) list_->setItem(r, c, new QTableWidgetItem(texts[c]));
  }
  // A read error takes precedence over the empty-list hint and the count.
  if (!read) {
    info_->setText(Q(error));
  } else if (setups_.empty()) {
    info_->setText(QStringLiteral("本机还没有试验方案（试验方案 > 保存为试验方案…）"));
  } else {
    info_->setText(QStringLiteral("共%1个试验方案").arg(setups_.size()));
  }
  // The first row is selected so the action button is enabled without a click.
  if (!setups_.empty()) list_->selectRow(0);
  UpdateButtons();
  return read;
}

// Centres the dialog on the widget's top-level frame; a null widget leaves the position unchanged.
void SetupListDialog::CenterOn(const QWidget* widget) {
  if (widget == nullptr) return;
  QRect frame(QPoint(0, 0), size());
  frame.moveCenter(widget->window()->frameGeometry().center());
  move(frame.topLeft());
}

// Selects the first row with that exact name; false leaves the selection as Reload set it.
bool SetupListDialog::SelectName(const std::string& name) {
  for (int r = 0; r < static_cast<int>(setups_.size()); ++r) {
    if (setups_[r].name != name) continue;
    list_->selectRow(r);
    return true;
  }
  return false;
}

void SetupListDialog::UpdateButtons() {
  action_->setEnabled(!list_->selectionModel()->selectedRows().isEmpty());
}

void SetupListDialog::OnAction() {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  // The selection is single, so the first selected row is the only one.
  const TestSetup& setup = setups_[static_cast<size_t>(rows.front().row())];
  if (purpose_ == Purpose::kChoose) {
    // Choosing copies the set-up into chosen_ and closes the dialog; deleting keeps the dialog
    // open.
    chosen_ = setup;
    accept();
    return;
  }
  if (!Confirm(this, QStringLiteral("确定要删除试验方案“%1”吗？").arg(Q(setup.name)))) return;
  // Copied because Reload clears setups_, which would leave the setup reference dangling.
  const std::string name = setup.name;
  std::string error;
  if (!DeleteSetup(db_, name, &error)) {
    ShowMessage(this, Q(error));
    return;
  }
  Reload();
  // Replaces the count that Reload has just written.
  info_->setText(QStringLiteral("已删除试验方案“%1”").arg(Q(name)));
}

}  // namespace tcs::ui
