// ChannelSettingsDialog, the channel settings dialog ("通道设置"): per channel a name, alarm
// limits, a rise limit, shown and ambient (any number of channels; the ambient is their average);
// the heat-run settings; paste of a spreadsheet column; CSV import and export.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "channels/channel_table.h"
#include "channels/heat_run.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace tcs {
class Database;
}  // namespace tcs

namespace tcs::ui {

class ChannelSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows the stored table and settings. A damaged table shows as unnamed rows without limits,
  // and one box says why.
  // Read from and saved to the folder's database db. program_folder: where the CSV dialogs do not
  // open (they open on the instrument's drive).
  ChannelSettingsDialog(Database& db, std::string program_folder, QWidget* parent = nullptr);

  void CenterOn(const QWidget* widget);

  // Columns of the grid.
  enum Column { kChannel, kName, kLow, kHigh, kRiseLimit, kShown, kAmbient, kColumns };
  QTableWidget* Grid() const { return grid_; }
  QSpinBox* WindowMinutes() const { return window_; }
  QLineEdit* Threshold() const { return threshold_; }
  QCheckBox* Beep() const { return beep_; }
  QSpinBox* FinalReadings() const { return final_readings_; }
  QPushButton* OkButton() const { return ok_; }

  // The grid as a table, checked; false with the first problem shown in a "提示" box.
  bool ReadGrid(ChannelTable* table);
  void FillGrid(const ChannelTable& table);
  // What was saved by the last 确定.
  const ChannelTable& SavedTable() const { return saved_table_; }
  const HeatRunSettings& SavedSettings() const { return saved_settings_; }

 public slots:
  // Checks, saves the table and the settings, closes. Any problem: a "提示" box with the reason,
  // nothing saved, the dialog stays open.
  void OnOkClicked();
  // Puts the text (a copied spreadsheet column) into the current cell's column downward from its
  // row; a bad cell refuses the whole paste with a box.
  void PasteColumn(const QString& text);
  void PasteClipboard();
  void ImportFile(const QString& path);
  void ExportFile(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Database& db_;
  std::string program_folder_;
  QTableWidget* grid_ = nullptr;
  QSpinBox* window_ = nullptr;
  QLineEdit* threshold_ = nullptr;
  QCheckBox* beep_ = nullptr;
  QSpinBox* final_readings_ = nullptr;
  QPushButton* ok_ = nullptr;
  ChannelTable saved_table_;
  HeatRunSettings saved_settings_;
};

}  // namespace tcs::ui
