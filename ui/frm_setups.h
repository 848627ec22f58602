// SetupListDialog, the list of the bench's test set-ups ("试验方案"): to choose one before a test
// starts, or to delete some.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "setups/test_setup.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace tcs {
class Database;
}

namespace tcs::ui {

class SetupListDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Purpose {
    kChoose,  // "选择": closes with the chosen set-up
    kDelete,  // "删除": deletes the selected one (after asking) and lists again
  };
  // The columns of the list.
  enum Column { kName, kUnitModel, kInterval, kRule, kChannels, kCount };

  // Lists the set-ups of the folder's database db; one that cannot be read is said in the info
  // line, and listed by its name alone to be deleted.
  SetupListDialog(Database& db, Purpose purpose, QWidget* parent = nullptr);
  // Lists the set-ups again; false (and the reason in the info line) when they cannot be read.
  bool Reload();
  // Places the dialog in the middle of the widget's window.
  void CenterOn(const QWidget* widget);

  QTableWidget* List() const { return list_; }
  QPushButton* ActionButton() const { return action_; }  // "选择" or "删除"
  QLabel* Info() const { return info_; }
  // Selects the row of that name; false when none has it.
  bool SelectName(const std::string& name);
  // The chosen set-up once the dialog was accepted (kChoose).
  const TestSetup& Chosen() const { return chosen_; }

  // "5 秒钟", "2 分钟".
  static QString IntervalText(int interval_ms);

 private:
  void OnAction();
  void UpdateButtons();

  Database& db_;
  Purpose purpose_;
  // The rows' set-ups; a damaged one (listed to be deleted) has only its name.
  std::vector<TestSetup> setups_;
  TestSetup chosen_;
  QTableWidget* list_ = nullptr;
  QLabel* info_ = nullptr;
  QPushButton* action_ = nullptr;
};

}  // namespace tcs::ui
