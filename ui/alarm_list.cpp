// The alarm list page's model.
#include "ui/alarm_list.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QString>

#include "channels/channel_table.h"

namespace tcs::ui {

int AlarmListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(events_.size());
}

int AlarmListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant AlarmListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(events_.size())) return QVariant();
  const tcs::AlarmEvent& e = events_[index.row()];
  // Rows for recovery and the instrument coming back are green in every column; rows of every
  // other kind are red.
  if (role == Qt::ForegroundRole) {
    if (e.kind == tcs::AlarmEvent::kRecovered || e.kind == tcs::AlarmEvent::kInstrumentBack) {
      return QBrush(QColor(0x00, 0x70, 0x00));
    }
    return QBrush(QColor(0xC0, 0x00, 0x00));
  }
  // Only instrument lines ask for a font; other rows fall through and get an empty font from the
  // display-role check below.
  if (role == Qt::FontRole && e.IsInstrumentLine()) {
    QFont bold;
    bold.setBold(true);
    return bold;
  }
  if (role == Qt::TextAlignmentRole) {
    // Names read left-aligned; every other column is centred.
    return index.column() == kName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignCenter);
  }
  if (role != Qt::DisplayRole) return QVariant();
  switch (index.column()) {
    case kTime:
      return QString::fromStdString(e.time);
    case kChannel:
      // The instrument's lines name no channel, value or limit.
      return e.IsInstrumentLine() ? QStringLiteral("仪器") : QStringLiteral("CH%1").arg(e.channel);
    case kName:
      return QString::fromStdString(e.name);
    case kValue:
      // The value and limit stay blank for instrument lines, which carry neither.
      return e.IsInstrumentLine() ? QString() : QString::fromStdString(tcs::FormatNumber(e.value));
    case kLimit:
      return e.IsInstrumentLine() ? QString() : QString::fromStdString(tcs::FormatNumber(e.limit));
    case kKind:
      return QString::fromUtf8(e.KindText());
  }
  return QVariant();
}

QVariant AlarmListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and non-display roles are left to the base class.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  static const char* const kHeadings[kColumns] = {"时间", "通道", "名称", "数值", "限值", "状态"};
  return section >= 0 && section < kColumns ? QString::fromUtf8(kHeadings[section]) : QVariant();
}

void AlarmListModel::Add(const std::vector<tcs::AlarmEvent>& events) {
  // Returning early matters: an empty batch would announce a range whose last row is before its
  // first.
  if (events.empty()) return;
  const int first = static_cast<int>(events_.size());
  // The new rows follow the existing ones, for example 5 rows plus 3 new ones are announced as
  // rows 5 to 7.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(events.size()) - 1);
  events_.insert(events_.end(), events.begin(), events.end());
  endInsertRows();
}

void AlarmListModel::Set(std::vector<tcs::AlarmEvent> events) {
  // A reset, not an insert, because the whole list is replaced and views must drop every index
  // they hold.
  beginResetModel();
  events_ = std::move(events);
  endResetModel();
}

}  // namespace tcs::ui
