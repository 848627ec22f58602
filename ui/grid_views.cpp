// The main window's three grids: the channel list std1, the value map std3, the data table std2.
#include "ui/grid_views.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <vector>

#include "ui/grid_delegates.h"
#include "ui/grid_models.h"

namespace tcs::ui {

namespace {

// Fixed sections, no headers, grid lines: the common frame of the three grids.
void SetUpGrid(QTableView* view) {
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  view->horizontalHeader()->setMinimumSectionSize(1);
  view->verticalHeader()->setMinimumSectionSize(1);
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->setShowGrid(true);
  view->setWordWrap(false);
  view->setCornerButtonEnabled(false);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectItems);
}

void ApplyGridSizes(QTableView* view, const tcs::TextGrid& grid) {
  QHeaderView* h = view->horizontalHeader();
  QHeaderView* v = view->verticalHeader();
  if (grid.ColumnCount() > 0) h->setDefaultSectionSize(grid.ColumnWidth(0));
  if (grid.RowCount() > 0) v->setDefaultSectionSize(grid.RowHeight(0));
  for (int c = 0; c < grid.ColumnCount(); ++c) h->resizeSection(c, grid.ColumnWidth(c));
  for (int r = 0; r < grid.RowCount(); ++r) v->resizeSection(r, grid.RowHeight(r));
}

// The data table's heading row: the view's own header, as high as a row, texts centred; a click
// on it selects nothing.
void SetUpHeadingRow(QHeaderView* header) {
  header->show();
  header->setFixedHeight(tcs::DataTable::kRowHeight);
  header->setDefaultAlignment(Qt::AlignCenter);
  header->setHighlightSections(false);
  header->setSectionsClickable(false);
}

// Sizes shrunk in one proportion so that together they take at most `room`; a size that would
// fall below its least size keeps that, and the others share what is left. Sizes that fit stay
// as they are; when even the least sizes do not fit, those are the answer.
std::vector<int> FitSizes(const std::vector<int>& natural, const std::vector<int>& least,
                          int room) {
  const size_t n = natural.size();
  int total = 0;
  for (int size : natural) total += size;
  if (total <= room) return natural;
  std::vector<bool> at_least(n, false);
  double scale = 0;
  for (bool settled = false; !settled;) {
    int shrinking = 0;
    int left = room;
    for (size_t i = 0; i < n; ++i) {
      if (at_least[i]) {
        left -= least[i];
      } else {
        shrinking += natural[i];
      }
    }
    scale = shrinking > 0 ? std::max(0, left) / static_cast<double>(shrinking) : 0;
    settled = true;
    for (size_t i = 0; i < n; ++i) {
      if (!at_least[i] && natural[i] * scale < least[i]) {
        at_least[i] = true;
        settled = false;
      }
    }
  }
  std::vector<int> sizes(n);
  for (size_t i = 0; i < n; ++i) {
    sizes[i] = at_least[i] ? least[i] : std::max(least[i], static_cast<int>(natural[i] * scale));
  }
  return sizes;
}

// The channel list's model: the grid's two columns, and a third with the heat-run figures while
// the list has any (the two columns stay exactly as they are).
class ChannelListModel : public TextGridModel {
 public:
  ChannelListModel(tcs::ChannelList* list, QObject* parent)
      : TextGridModel(list, &tcs::ChannelList::IsEditable, false, parent), list_(list) {}

  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : (heat_column_ ? 3 : 2);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.column() < 2) return TextGridModel::data(index, role);
    if (role == Qt::ToolTipRole) {
      const bool figures = index.row() == 10 || !list_->HeatText(index.row()).empty();
      return figures && !heat_tip_.isEmpty() ? QVariant(heat_tip_) : QVariant();
    }
    if (role != Qt::DisplayRole) return QVariant();
    if (index.row() == 10) return QStringLiteral(" 温升,速率(K/h)");
    return QString::fromStdString(list_->HeatText(index.row()));
  }

  // Shows or hides the third column as the list has heat texts or not; true when it changed.
  bool SyncHeatColumn() {
    const bool want = list_->HasHeatTexts();
    if (want == heat_column_) return false;
    if (want) {
      beginInsertColumns(QModelIndex(), 2, 2);
      heat_column_ = true;
      endInsertColumns();
    } else {
      beginRemoveColumns(QModelIndex(), 2, 2);
      heat_column_ = false;
      endRemoveColumns();
    }
    return true;
  }

  void SetHeatTip(const QString& tip) { heat_tip_ = tip; }

  void HeatChanged(int row) {
    if (!heat_column_ || row < 0 || row >= rowCount()) return;
    const QModelIndex i = index(row, 2);
    emit dataChanged(i, i, {Qt::DisplayRole});
  }

 private:
  tcs::ChannelList* list_;
  bool heat_column_ = false;
  QString heat_tip_;
};

}  // namespace

// ---- channel list ------------------------------------------------------------------------

ChannelListView::ChannelListView(tcs::ChannelList* grid, QWidget* parent)
    : QTableView(parent), grid_(grid) {
  setObjectName("std1");
  model_ = new ChannelListModel(grid, this);
  setModel(model_);
  setItemDelegate(new ChannelListDelegate([this] { return highlight_row_; }, this));
  SetUpGrid(this);
  setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  ApplyGridSizes(this, *grid_);
}

void ChannelListView::RefreshCell(int column, int row) { model_->CellChanged(column, row); }

void ChannelListView::RefreshAll() {
  // The channels are labelled again when the instrument reports its modules, perhaps while the
  // user types a report field: what is typed so far goes into the grid first, and the editor
  // stays open with it.
  if (QWidget* editor = indexWidget(currentIndex())) commitData(editor);
  model_->Reload();
  ApplyGridSizes(this, *grid_);
  FitColumns();
}

bool ChannelListView::RefreshHeat(int row) {
  auto* model = static_cast<ChannelListModel*>(model_);
  if (model->SyncHeatColumn()) {
    FitColumns();
    return true;
  }
  model->HeatChanged(row);
  return false;
}

void ChannelListView::FitColumns() {
  const int columns = model_->columnCount();
  const QFontMetrics metrics(font());
  // What the usual texts need: a label, a channel's maximum, minimum and average, its rise and
  // rate with the mark. Longer names and report fields are cut (and scroll while edited).
  const QString usual[] = {QStringLiteral("报告编号"), QStringLiteral("888.88,888.88,888.88"),
                           QStringLiteral("88.88,888.88 稳定")};
  std::vector<int> natural, least;
  for (int c = 0; c < columns; ++c) {
    natural.push_back(c < grid_->ColumnCount() ? grid_->ColumnWidth(c) : kHeatColumnWidth);
    least.push_back(std::min(natural.back(), metrics.horizontalAdvance(usual[std::min(c, 2)]) + 8));
  }
  const std::vector<int> widths = FitSizes(natural, least, viewport()->width());
  for (int c = 0; c < columns; ++c) {
    if (columnWidth(c) != widths[static_cast<size_t>(c)]) {
      setColumnWidth(c, widths[static_cast<size_t>(c)]);
    }
  }
}

void ChannelListView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitColumns();
}

void ChannelListView::SetHeatTip(const QString& tip) {
  static_cast<ChannelListModel*>(model_)->SetHeatTip(tip);
}

bool ChannelListView::HeatColumnShown() const { return model_->columnCount() == 3; }

void ChannelListView::SetHighlightRow(int row) {
  if (row == highlight_row_) return;
  highlight_row_ = row;
  viewport()->update();
}

void ChannelListView::SetFocusTarget(QWidget* w) { focus_target_ = w; }

void ChannelListView::Refuse() {
  if (QWidget* editor = indexWidget(currentIndex())) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
  if (focus_target_) focus_target_->setFocus(Qt::OtherFocusReason);
}

void ChannelListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->accept();  // other buttons neither highlight nor select
    return;
  }
  const QModelIndex index = indexAt(event->position().toPoint());
  SetHighlightRow(index.isValid() ? index.row() : -1);
  if (!index.isValid()) {
    event->accept();
    return;
  }
  if (!model_->IsEditable(index.column(), index.row())) {
    event->accept();
    Refuse();
    return;
  }
  QTableView::mousePressEvent(event);
  // A click on the current cell edits it too, even when focus arrived there without a click.
  if (currentIndex() == index && state() != EditingState) {
    edit(index, QAbstractItemView::CurrentChanged, event);
  }
}

void ChannelListView::mouseMoveEvent(QMouseEvent* event) {
  // Dragging the pointer over the grid must not carry the current cell onto a refused one.
  const QModelIndex index = indexAt(event->position().toPoint());
  if ((event->buttons() & Qt::LeftButton) &&
      (!index.isValid() || !model_->IsEditable(index.column(), index.row()))) {
    event->accept();
    return;
  }
  QTableView::mouseMoveEvent(event);
}

void ChannelListView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || !index.isValid() ||
      !model_->IsEditable(index.column(), index.row())) {
    event->accept();
    return;
  }
  QTableView::mouseDoubleClickEvent(event);
}

void ChannelListView::focusInEvent(QFocusEvent* event) {
  entering_ = true;
  QTableView::focusInEvent(event);
  entering_ = false;
}

bool ChannelListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (entering_ && trigger == QAbstractItemView::CurrentChanged) return false;
  return QTableView::edit(index, trigger, event);
}

QModelIndex ChannelListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) {
    // Entering the grid without a current cell lands on the first editable one.
    return model_->index(0, 1);
  }
  const QModelIndex next = QTableView::moveCursor(action, modifiers);
  if (!next.isValid() || next == current) return next;
  if (!model_->IsEditable(next.column(), next.row())) {
    Refuse();
    return current;
  }
  return next;
}

// ---- value map ---------------------------------------------------------------------------

ValueMapView::ValueMapView(tcs::ValueMap* grid, QWidget* parent) : QTableView(parent), grid_(grid) {
  setObjectName("std3");
  model_ = new TextGridModel(grid, nullptr, true, this);
  // A label cut to its column's width (a long channel name) shows the whole label as its tip;
  // a last reading kept while the instrument is lost says so.
  model_->SetToolTip([this](int column, int row) {
    const QString text = QString::fromStdString(grid_->Cell(column, row));
    if (row % 2 != 0) {
      if (!grid_->Stale() || text.isEmpty()) return QString();
      return QStringLiteral("仪器连接中断，这是%1的最后读数")
          .arg(grid_->StaleSince().empty() ? QString()
                                           : QStringLiteral(" %1 ").arg(QString::fromStdString(
                                                 grid_->StaleSince())));
    }
    if (CellTextFits(text, font(), columnWidth(column))) return QString();
    return text;
  });
  setModel(model_);
  setItemDelegate(new CenteredCellDelegate(
      this, [this](int column, int row) { return grid_->Alarm(column, row); },
      [this](int column, int row) {
        // Only the readings: a module without any keeps its empty cells white.
        CellMark mark;
        if (row % 2 == 0 || !grid_->Stale() || grid_->Cell(column, row).empty()) return mark;
        mark.stale = true;
        const std::string& since = grid_->StaleSince();
        if (since.size() > 11) {
          mark.note = QStringLiteral("最后读数 ") + QString::fromStdString(since.substr(11));
        }
        return mark;
      }));
  SetUpGrid(this);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  FitToPage();
}

void ValueMapView::RefreshCell(int column, int row) { model_->CellChanged(column, row); }

void ValueMapView::RefreshAll() {
  model_->Reload();
  FitToPage();
}

void ValueMapView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitToPage();
}

void ValueMapView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitToPage();
}

int ValueMapView::LeastColumnWidth() const {
  const QFontMetrics metrics(font());
  return std::max(metrics.horizontalAdvance(QStringLiteral("CH64    W    ℃")),
                  metrics.horizontalAdvance(QStringLiteral("-8888.88"))) +
         8;
}

QSize ValueMapView::minimumSizeHint() const {
  const int width = LeastColumnWidth() * grid_->ColumnCount() + frameWidth() * 2 +
                    style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  return QSize(width, QTableView::minimumSizeHint().height());
}

void ValueMapView::FitToPage() {
  // The least sizes keep every text whole on its line: the widest label without a channel name
  // (a type letter may still come) or value, and a line of text with a little air above and
  // below. A label with a name is cut to that width; its tip has it whole.
  const QFontMetrics metrics(font());
  int text_width = LeastColumnWidth() - 8;
  for (int r = 1; r < grid_->RowCount(); r += 2) {
    for (int c = 0; c < grid_->ColumnCount(); ++c) {
      text_width = std::max(text_width,
                            metrics.horizontalAdvance(QString::fromStdString(grid_->Cell(c, r))));
    }
  }
  std::vector<int> widths;
  std::vector<int> least_widths;
  for (int c = 0; c < grid_->ColumnCount(); ++c) {
    widths.push_back(grid_->ColumnWidth(c));
    least_widths.push_back(text_width + 8);
  }
  std::vector<int> heights;
  std::vector<int> least_heights;
  for (int r = 0; r < grid_->RowCount(); ++r) {
    heights.push_back(grid_->RowHeight(r));
    // Value rows (the taller ones) keep more air than label rows.
    least_heights.push_back(metrics.height() + (r % 2 == 1 ? 8 : 4));
  }
  // The room when no scroll bar is shown: one appears only if the least sizes do not fit.
  const QSize room = maximumViewportSize();
  widths = FitSizes(widths, least_widths, room.width());
  heights = FitSizes(heights, least_heights, room.height());
  QHeaderView* h = horizontalHeader();
  QHeaderView* v = verticalHeader();
  for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
    if (h->sectionSize(c) != widths[c]) h->resizeSection(c, widths[c]);
  }
  for (int r = 0; r < static_cast<int>(heights.size()); ++r) {
    if (v->sectionSize(r) != heights[r]) v->resizeSection(r, heights[r]);
  }
}

// ---- data table --------------------------------------------------------------------------

DataTableView::DataTableView(tcs::DataTable* table, QWidget* parent)
    : QTableView(parent), table_(table) {
  setObjectName("std2");
  model_ = new DataTableModel(table, this);
  setModel(model_);
  // An archived test shown through a row reader has no alarm marks; its gaps come from its
  // alarm lines.
  const auto gap_mark = [this](int, int row) {
    CellMark mark;
    mark.after_gap = !model_->GapText(row).empty();
    return mark;
  };
  setItemDelegate(new CenteredCellDelegate(
      this,
      [this](int column, int row) { return !model_->HasRowReader() && table_->Alarm(column, row); },
      gap_mark));
  SetUpGrid(this);
  SetUpHeadingRow(horizontalHeader());
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Channel columns slide under the fixed ones a pixel at a time.
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Every row has the same height: the view never asks the rows one by one.
  verticalHeader()->setDefaultSectionSize(tcs::DataTable::kRowHeight);

  // The fixed columns: a view of the same model lying over the first columns of this one.
  fixed_ = new QTableView(this);
  fixed_->setObjectName("std2Fixed");
  fixed_->setModel(model_);
  fixed_->setSelectionModel(selectionModel());
  fixed_->setItemDelegate(new CenteredCellDelegate(fixed_, {}, gap_mark));
  SetUpGrid(fixed_);
  SetUpHeadingRow(fixed_->horizontalHeader());
  fixed_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A click there gives the keyboard to the table, which moves the shared current cell.
  fixed_->setFocusPolicy(Qt::ClickFocus);
  fixed_->setFocusProxy(this);
  fixed_->setFrameShape(QFrame::NoFrame);
  fixed_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fixed_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fixed_->verticalHeader()->setDefaultSectionSize(tcs::DataTable::kRowHeight);
  viewport()->stackUnder(fixed_);

  // Both scroll their rows together, whichever the user turns; a range that changes later
  // (rows added) takes the position again.
  QScrollBar* rows = verticalScrollBar();
  QScrollBar* fixed_rows = fixed_->verticalScrollBar();
  connect(rows, &QAbstractSlider::valueChanged, fixed_rows, &QAbstractSlider::setValue);
  connect(fixed_rows, &QAbstractSlider::valueChanged, rows, &QAbstractSlider::setValue);
  connect(fixed_rows, &QAbstractSlider::rangeChanged, this,
          [rows, fixed_rows] { fixed_rows->setValue(rows->value()); });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int size) {
            if (column >= kFixedColumns) return;
            fixed_->setColumnWidth(column, size);
            PlaceFixedColumns();
          });

  ApplyWidths();
  HideHeadingRow();
}

void DataTableView::ApplyWidths() {
  QHeaderView* h = horizontalHeader();
  h->setDefaultSectionSize(tcs::DataTable::kDefaultColumnWidth);
  for (int c = 0; c < table_->ColumnCount(); ++c) h->resizeSection(c, table_->ColumnWidth(c));
  // A reset of the model shows every column of the fixed view again, at the default width.
  for (int c = 0; c < model_->columnCount(); ++c) {
    if (c < kFixedColumns) {
      fixed_->setColumnWidth(c, columnWidth(c));
    } else if (!fixed_->isColumnHidden(c)) {
      fixed_->setColumnHidden(c, true);
    }
  }
  PlaceFixedColumns();
}

void DataTableView::HideHeadingRow() {
  // Row 0 holds the headings, which the heading row shows; a reset shows it again.
  if (model_->rowCount() == 0) return;
  if (!isRowHidden(0)) setRowHidden(0, true);
  if (!fixed_->isRowHidden(0)) fixed_->setRowHidden(0, true);
}

int DataTableView::FixedWidth() const {
  int width = 0;
  for (int c = 0; c < kFixedColumns && c < model_->columnCount(); ++c) width += columnWidth(c);
  return width;
}

void DataTableView::PlaceFixedColumns() {
  if (fixed_ == nullptr) return;
  const int frame = frameWidth();
  fixed_->setGeometry(frame, frame, FixedWidth(),
                      horizontalHeader()->height() + viewport()->height());
}

void DataTableView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  PlaceFixedColumns();
}

void DataTableView::updateGeometries() {
  QTableView::updateGeometries();
  PlaceFixedColumns();
}

void DataTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  const int column_offset = horizontalScrollBar()->value();
  QTableView::scrollTo(index, hint);
  if (!index.isValid()) return;
  if (index.column() < kFixedColumns) {
    // The fixed columns are always in view: only the rows move.
    horizontalScrollBar()->setValue(column_offset);
    return;
  }
  // A channel column comes out from under the fixed ones.
  const int hidden = FixedWidth() - columnViewportPosition(index.column());
  if (hidden > 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hidden);
}

void DataTableView::RefreshCell(int column, int row) { model_->CellChanged(column, row); }

void DataTableView::RefreshRowCount() {
  model_->RefreshRowCount();
  HideHeadingRow();
}

bool DataTableView::RowOnScreen(int row) const {
  const int top = rowViewportPosition(row);
  return row >= 0 && row < model_->rowCount() && top + rowHeight(row) > 0 &&
         top < viewport()->height();
}

void DataTableView::FollowNewRow(int row) {
  if (row < 1 || row >= model_->rowCount()) return;
  const bool watching = row == 1 || RowOnScreen(row - 1);
  const bool whole_on_screen = rowViewportPosition(row) >= 0 &&
                               rowViewportPosition(row) + rowHeight(row) <= viewport()->height();
  if (!watching || whole_on_screen) return;
  updateGeometries();  // the scroll range must already cover a row added just now
  // Column 0 is a fixed one: only the rows move, the columns stay where the user put them.
  scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
}

void DataTableView::RefreshAll() {
  model_->Reload();
  verticalHeader()->setDefaultSectionSize(tcs::DataTable::kRowHeight);
  fixed_->verticalHeader()->setDefaultSectionSize(tcs::DataTable::kRowHeight);
  ApplyWidths();
  HideHeadingRow();
}

}  // namespace tcs::ui
