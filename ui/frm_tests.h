// The test records window: every test of the archive, newest first, to open or delete.
#pragma once

#include <QDialog>
#include <QSortFilterProxyModel>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_types.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace tcs {
class ArchiveState;
class Database;
}  // namespace tcs

namespace tcs::ui {

// Keeps the rows whose report fields contain the filter text (any field, case ignored).
class TestFieldsFilter : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void SetText(const QString& text);

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

 private:
  QString text_;
};

class TestRecordsDialog : public QDialog {
  Q_OBJECT

 public:
  // The columns of the list.
  enum Column {
    kStart,
    kEnd,
    kDuration,
    kRows,
    kChannels,
    kReportNumber,
    kProductModel,
    kSetup,  // the test set-up it ran with
    kCount
  };
  // Roles of column kStart: the test's id, whether it is the latest, its report fields (and its
  // set-up's name) joined.
  static constexpr int kIdRole = Qt::UserRole + 1;
  static constexpr int kLatestRole = Qt::UserRole + 2;
  static constexpr int kFieldsRole = Qt::UserRole + 3;
  static constexpr int kSortRole = Qt::UserRole + 4;

  // Opens a test in the main window; false with the reason.
  using Opener = std::function<bool(long long id, std::string* error)>;
  // Told the ids about to be deleted (the main window lets go of an opened one).
  using BeforeDelete = std::function<void(const std::vector<long long>& ids)>;

  // Lists and deletes the tests of the folder's database db.
  TestRecordsDialog(Database& db, const ArchiveState& archive, QWidget* parent = nullptr);
  void SetOpener(Opener opener) { opener_ = std::move(opener); }
  void SetBeforeDelete(BeforeDelete before) { before_delete_ = std::move(before); }

  // Lists the tests again, keeping sort and filter. False with the reason.
  bool Reload(std::string* error);

  QTableView* List() const { return list_; }
  QLineEdit* Filter() const { return filter_; }
  QLabel* Info() const { return info_; }
  // Ids of the selected rows, in the order shown.
  std::vector<long long> SelectedIds() const;
  // Selects the shown rows of these ids.
  void Select(const std::vector<long long>& ids);

  // 打开: the current row in the main window, then the window closes. A failure is shown.
  void OpenSelected();
  // 删除: asks how many, deletes, lists again; a failure is shown.
  void DeleteSelected();

  // "1:02:03", "2天 03:04:05"; empty for a negative duration.
  static QString DurationText(long long seconds);

 private:
  Database& db_;
  const ArchiveState& archive_;
  void UpdateButtons();

  Opener opener_;
  BeforeDelete before_delete_;
  QStandardItemModel* model_ = nullptr;
  TestFieldsFilter* proxy_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QTableView* list_ = nullptr;
  QLabel* info_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* delete_ = nullptr;
};

}  // namespace tcs::ui
