// The contents of the main window's grids as plain objects: the channel list (std1), the value
// map (std3) and the data table (std2). The window's models only present them.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace tcs {

class ChannelTable;

// A small grid of texts with column widths and row heights in pixels.
class TextGrid {
 public:
  TextGrid(int columns, int rows, int column_width, int row_height);
  int ColumnCount() const { return columns_; }
  int RowCount() const { return static_cast<int>(cells_.size() / columns_); }
  const std::string& Cell(int column, int row) const;          // empty text outside the grid
  void SetCell(int column, int row, const std::string& text);  // ignored outside the grid
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);
  int RowHeight(int row) const;
  void SetRowHeight(int row, int height);

 private:
  int columns_;
  std::vector<std::string> cells_;
  std::vector<int> widths_;
  std::vector<int> heights_;
};

// Channel list std1: 2 x 80, column 0 labels, column 1 values.
class ChannelList : public TextGrid {
 public:
  static constexpr int kProductNumberRow = 1;  // "产品编号"
  static constexpr int kProductModelRow = 2;   // "产品型号"
  static constexpr int kFirstChannelRow = 11;  // "CH1"; channel k's row follows
  // The row of channel k (0-based): its caption in column 0, its statistics in column 1.
  static constexpr int ChannelRow(int channel) { return kFirstChannelRow + channel; }

  ChannelList();
  // Labels of rows 0..10 and the "CH" rows for the module count; rows past them emptied. With
  // a channel table, a named channel's row reads "CH17 轴承".
  void LayOut(int module_count, const ChannelTable* names = nullptr);
  // Rows the user may edit in place: column 1, rows 0..9 except 5 and 6.
  static bool IsEditable(int column, int row);

  // The heat-run figures of a channel row (ChannelRow(k)), beside its cells: "+5.2  0.30  稳定".
  // Kept apart from the two columns, whose texts (the statistics) the report reads.
  const std::string& HeatText(int row) const;
  void SetHeatText(int row, const std::string& text);
  bool HasHeatTexts() const { return heat_count_ > 0; }
  void ClearHeatTexts();

 private:
  std::vector<std::string> heat_;  // per row, empty until the first text
  int heat_count_ = 0;             // non-empty texts
};

// Value map std3: 8 x 16, label rows 2k (30 px), value rows 2k+1 (60 px), columns 120 px.
class ValueMap : public TextGrid {
 public:
  // Channel k's (0-based) reading: column k mod 8 of the value row under its module's labels.
  static constexpr int ValueColumn(int channel) { return channel % 8; }
  static constexpr int ValueRow(int channel) { return 2 * (channel / 8) + 1; }

  ValueMap();
  // "CH" + n + "    " + type letter + "    " + "℃" in every label row, for all 8 modules (the
  // letter of module m is types[m - 1], empty past the end); with a channel table, a named
  // channel's "CH" + n reads "CH17 轴承".
  void LayOutLabels(const std::vector<std::string>& types,
                    const ChannelTable* names = nullptr);
  // Whether channel n's reading (0-based) is in alarm; drawn on its value cell.
  void SetAlarm(int channel, bool alarm);
  bool Alarm(int column, int row) const;  // the cell's channel is in alarm (value rows only)
  void ClearAlarms() { alarms_ = 0; }
  // While the instrument is lost the value rows hold the last readings, taken at read_at
  // ("yyyy-mm-dd hh:mm:ss", "" when unknown); they are drawn as such until a reading comes.
  void SetStale(bool stale, const std::string& read_at) {
    stale_ = stale;
    stale_since_ = stale ? read_at : std::string();
  }
  bool Stale() const { return stale_; }
  const std::string& StaleSince() const { return stale_since_; }

 private:
  uint64_t alarms_ = 0;  // bit n: channel n + 1
  bool stale_ = false;
  std::string stale_since_;
};

// One data row as the store keeps it: the cycle's time and its values (a value that did not
// come is not present).
struct StoredRow {
  bool found = false;  // the store has the row
  std::string time;
  std::array<double, 64> values{};
  std::bitset<64> present;
};

// Data table std2: 66 columns, row 0 headings, row r cycle r: one row per reading taken, and
// none before the first (an empty row would be exported as one). Cells are kept
// compactly (a cycle number, a time, and values as scaled integers); any other text is kept
// exactly as given. Once a row source is set and rows are known to be stored, all but the
// newest of the stored rows leave memory and are read back through the source when asked for
// (a few blocks of them are kept), so that a test of any length holds about the same memory.
class DataTable {
 public:
  static constexpr int kColumns = 66;
  static constexpr int kDefaultColumnWidth = 100;
  static constexpr int kRowHeight = 24;
  // Rows are held in chunks; a chunk leaves memory once all its rows are stored and at least
  // this many stored rows follow it.
  static constexpr int kChunkRows = 1024;
  static constexpr int kBlockRows = 128;  // rows read back at a time
  static constexpr size_t kKeptBlocks = 16;
  static constexpr int kChannelWidth = 80;  // a channel column's width
  // Channel k's (0-based) column: its heading in row 0, its readings in the rows below.
  static constexpr int ChannelColumn(int channel) { return channel + 2; }

  // Reads the stored rows first .. first + count - 1 into (*rows)[0 .. count - 1]; false when
  // they cannot be read now (the cells then show empty and are asked for again later).
  using RowSource = std::function<bool(int first, int count, std::vector<StoredRow>* rows)>;

  DataTable();
  int ColumnCount() const { return kColumns; }
  int RowCount() const { return row_count_; }
  void SetRowCount(int rows);
  std::string Cell(int column, int row) const;
  void SetCell(int column, int row, const std::string& text);
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);
  // Headings and widths of row 0 for the module count ("序号", "时间/通道", "CH1"...); with a
  // channel table, a named channel's heading reads "CH17 轴承".
  void LayOutHeadings(int module_count, const ChannelTable* names = nullptr);
  // ClearDataTable: the data rows go (with their alarm and gap marks); row 0 stays.
  void ClearDataRows();
  // Where rows that left memory are read back from; none (the default) keeps every row.
  void SetRowSource(RowSource source);
  // Rows 1 .. row are in the store, each as its cycle was shown: row r's cycle number is r, its
  // time and values are those of the cells. Rows shown otherwise stay in memory.
  void SetStoredThrough(int row);
  // Rows 1 .. DroppedThrough() are read through the row source.
  int DroppedThrough() const { return dropped_through_; }
  // A reading in alarm: its cell is drawn so. Kept per row as one bit per channel column, and
  // only for rows that have any; emptied with the rows.
  void SetAlarm(int column, int row, bool alarm);
  bool Alarm(int column, int row) const;
  // The row's reading is the first after the instrument was lost: `text` says when ("" none).
  void SetGapBefore(int row, const std::string& text);
  const std::string& GapBefore(int row) const;
  // Bytes held for the cells (for the memory benchmark).
  size_t MemoryBytes() const;

 private:
  // One data row: column 0 and columns 2..65 as scaled integers, column 1 as a packed time
  // (yyyymmddhhmmss), and per column its form: empty, odd (text in odd_texts_), a time, or a
  // number written with (form - kNumberForm) decimals.
  struct Row {
    int64_t time = 0;
    int32_t number[kColumns - 1] = {};
    uint8_t form[kColumns] = {};
  };
  struct Block {
    int first = 0;
    std::vector<StoredRow> rows;
  };
  Row* FindRow(int row);
  const Row* FindRow(int row) const;
  // The decimals of the row's values when the store gives the row back as shown (cycle number,
  // time, values of one count of decimals); -1 otherwise.
  int StoredForm(int row) const;
  void DropChunk(size_t chunk);
  std::string StoredCell(int column, int row) const;
  int DecimalsOf(int row) const;

  int row_count_;
  std::vector<std::string> headings_;
  std::vector<int> widths_;
  // Rows 1.. in chunks of kChunkRows (row r at chunk (r - 1) / kChunkRows); a chunk that was
  // never written, or that left memory, is an empty vector, so growth never copies the rows
  // already held.
  std::vector<std::vector<Row>> chunks_;
  std::unordered_map<uint64_t, std::string> odd_texts_;  // key: row << 8 | column
  RowSource source_;
  int stored_through_ = 0;
  int dropped_through_ = 0;
  // Rows of dropped chunks that the store would not give back as shown: kept in memory.
  std::unordered_map<int, Row> kept_rows_;
  // The decimals of the dropped rows' values: (first row, decimals), a pair where they change.
  std::vector<std::pair<int, int>> decimals_;
  mutable std::list<Block> blocks_;  // rows read back, most recently used first
  std::unordered_map<int, uint64_t> alarm_bits_;  // row -> bit (column - 2)
  std::unordered_map<int, std::string> gaps_;      // row -> what GapBefore says
};

}  // namespace tcs
