// The alarm list page: the alarm lines of the test (time, channel, name, value, limit, what
// happened) as a table model, newest last.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "channels/alarm_monitor.h"

namespace tcs::ui {

class AlarmListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kTime, kChannel, kName, kValue, kLimit, kKind, kColumns };
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Add(const std::vector<tcs::AlarmEvent>& events);
  void Set(std::vector<tcs::AlarmEvent> events);
  const std::vector<tcs::AlarmEvent>& Events() const { return events_; }

 private:
  std::vector<tcs::AlarmEvent> events_;
};

}  // namespace tcs::ui
