// The channel list, value map and data table as plain objects of texts.
#include "grids/grids.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "channels/channel_table.h"
#include "support/format.h"

namespace tcs {

namespace {

// Returned by reference for cells and heat texts outside the grid.
const std::string kEmptyText;

constexpr int kGridModules = 8;  // of 8 channels each

// Module counts are clamped to 0..8, so the layouts show at most 64 channels; 9 lays out like 8,
// and a negative count lays out none.
int ClampModules(int module_count) { return std::clamp(module_count, 0, kGridModules); }

// "CH" + n, or the table's display name of channel n (1-based).
std::string ChannelLabel(int channel, const ChannelTable* names) {
  return names != nullptr ? names->DisplayName(channel) : "CH" + std::to_string(channel);
}

}  // namespace

// ---- TextGrid -------------------------------------------------------------------------------

TextGrid::TextGrid(int columns, int rows, int column_width, int row_height)
    : columns_(std::max(columns, 1)),
      cells_(static_cast<size_t>(columns_) * std::max(rows, 0)),
      widths_(columns_, column_width),
      heights_(std::max(rows, 0), row_height) {}

const std::string& TextGrid::Cell(int column, int row) const {
  if (column < 0 || column >= columns_ || row < 0 || row >= RowCount()) return kEmptyText;
  return cells_[static_cast<size_t>(row) * columns_ + column];
}

void TextGrid::SetCell(int column, int row, const std::string& text) {
  if (column < 0 || column >= columns_ || row < 0 || row >= RowCount()) return;
  cells_[static_cast<size_t>(row) * columns_ + column] = text;
}

int TextGrid::ColumnWidth(int column) const {
  return column >= 0 && column < columns_ ? widths_[column] : 0;
}

void TextGrid::SetColumnWidth(int column, int width) {
  if (column >= 0 && column < columns_) widths_[column] = width;
}

int TextGrid::RowHeight(int row) const { return row >= 0 && row < RowCount() ? heights_[row] : 0; }

void TextGrid::SetRowHeight(int row, int height) {
  if (row >= 0 && row < RowCount()) heights_[row] = height;
}

// ---- ChannelList ----------------------------------------------------------------------------

ChannelList::ChannelList() : TextGrid(2, 80, 150, 25) {}

// Rows 0..10 get fixed labels, and row 10 also gets the statistics heading. Then there is one row
// per channel from row 11: with 2 modules, channels fill rows 11..26 and rows 27..79 are emptied
// in both columns.
void ChannelList::LayOut(int module_count, const ChannelTable* names) {
  static const char* const kLabels[] = {"报告编号", "产品编号", "产品型号", "生产厂家",
                                        "操作人员", "测试信息", "测试时间", "测试设备",
                                        "环境温度", "环境湿度", "测试数据"};
  for (int row = 0; row < 11; ++row) SetCell(0, row, kLabels[row]);
  SetCell(1, 10, " Max,Min,Ave");
  const int channels = ClampModules(module_count) * 8;
  for (int i = 0; i < channels; ++i) SetCell(0, ChannelRow(i), ChannelLabel(i + 1, names));
  for (int row = ChannelRow(channels); row < RowCount(); ++row) {
    SetCell(0, row, "");
    SetCell(1, row, "");
  }
}

bool ChannelList::IsEditable(int column, int row) {
  return column == 1 && row >= 0 && row < 10 && row != 5 && row != 6;
}

const std::string& ChannelList::HeatText(int row) const {
  return row >= 0 && row < static_cast<int>(heat_.size()) ? heat_[row] : kEmptyText;
}

// The heat vector is allocated only on the first non-empty text. heat_count_ moves by the change
// in emptiness: empty to text is +1, text to empty is -1, text to text is 0.
void ChannelList::SetHeatText(int row, const std::string& text) {
  if (row < 0 || row >= RowCount()) return;
  if (heat_.empty()) {
    if (text.empty()) return;
    heat_.resize(RowCount());
  }
  std::string& cell = heat_[row];
  heat_count_ += (text.empty() ? 0 : 1) - (cell.empty() ? 0 : 1);
  cell = text;
}

void ChannelList::ClearHeatTexts() {
  std::vector<std::string>().swap(heat_);
  heat_count_ = 0;
}

// ---- ValueMap -------------------------------------------------------------------------------

ValueMap::ValueMap() : TextGrid(8, 16, 120, 30) {
  for (int k = 0; k < 8; ++k) SetRowHeight(2 * k + 1, 60);
}

// All eight modules get labels whatever types holds; channel numbers are 1-based, so label row 2
// (k = 1), column 3 reads channel 12.
void ValueMap::LayOutLabels(const std::vector<std::string>& types, const ChannelTable* names) {
  for (int k = 0; k < kGridModules; ++k) {
    const std::string type = k < static_cast<int>(types.size()) ? types[k] : std::string();
    for (int c = 0; c < 8; ++c) {
      SetCell(c, 2 * k, ChannelLabel(8 * k + c + 1, names) + "    " + type + "    " + "℃");
    }
  }
}

void ValueMap::SetAlarm(int channel, bool alarm) {
  if (channel < 0 || channel >= 64) return;
  const uint64_t bit = uint64_t{1} << channel;
  alarms_ = alarm ? (alarms_ | bit) : (alarms_ & ~bit);
}

// A value cell's bit is 8 * module + column: column 3 of row 5 is module 2, bit 19, the channel
// whose ValueColumn is 3 and ValueRow is 5. Label rows never show an alarm.
bool ValueMap::Alarm(int column, int row) const {
  if (column < 0 || column >= 8 || row < 0 || row >= 16 || row % 2 == 0) return false;
  return (alarms_ >> (8 * (row / 2) + column)) & 1u;  // the channel whose ValueRow is row
}

// ---- DataTable ------------------------------------------------------------------------------

namespace {

// A row keeps one form byte per column. Time and number share the value 2 because only column 1
// holds times, so form 2 there means a time and elsewhere a number with no decimals; numbers use
// forms 2..11.
constexpr uint8_t kEmptyForm = 0;
constexpr uint8_t kOddForm = 1;
constexpr uint8_t kTimeForm = 2;    // column 1 only
constexpr uint8_t kNumberForm = 2;  // numbers: kNumberForm + decimals
constexpr int kMaxDecimals = 9;


// The magnitude is taken in 64 bits so INT32_MIN negates without overflow. The fraction is
// zero-padded to the decimals: -5 with 2 decimals gives integer part 0 and fraction "05", so
// "-0.05".
std::string FormatScaled(int32_t value, int decimals) {
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::string text = value < 0 ? "-" : "";
  text += std::to_string(magnitude / scale);
  if (decimals > 0) {
    std::string fraction = std::to_string(magnitude % scale);
    text += '.';
    text.append(decimals - fraction.size(), '0');
    text += fraction;
  }
  return text;
}

// A decimal number that reads back exactly as written ("25.30", "-0.05", "12"), as a scaled
// 32-bit integer and its count of decimals.
bool PackNumber(const std::string& text, int32_t* value, int* decimals) {
  size_t pos = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) pos = 1;
  int64_t scaled = 0;
  int digits = 0;
  // places stays -1 until a point is seen, then counts the digits after it; a point first (".5")
  // or a second point is rejected.
  int places = -1;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '.') {
      if (places >= 0 || digits == 0) return false;
      places = 0;
      continue;
    }
    if (!IsDecimalDigit(c)) return false;
    if (++digits > 10) return false;
    scaled = scaled * 10 + (c - '0');
    if (places >= 0) ++places;
  }
  // Rejects no digits, a trailing point ("12.") and more than nine decimals; with at most ten
  // digits the int64 cannot overflow before the int32 range check.
  if (digits == 0 || places == 0 || places > kMaxDecimals) return false;
  if (negative) scaled = -scaled;
  if (scaled > INT32_MAX || scaled < INT32_MIN) return false;
  const int d = places < 0 ? 0 : places;
  // Only texts that print back identically are packed: "25.30" gives 2530 with 2 decimals and
  // formats back the same, while any other spelling falls through to odd text.
  if (FormatScaled(static_cast<int32_t>(scaled), d) != text) return false;  // "007", "-0.0"
  *value = static_cast<int32_t>(scaled);
  *decimals = d;
  return true;
}

// Splits the packed integer two digits at a time from the right, second up to month; everything
// above the tenth digit is the year, printed with at least four digits.
std::string FormatPackedTime(int64_t packed) {
  char buffer[32];
  const int second = static_cast<int>(packed % 100);
  const int minute = static_cast<int>(packed / 100 % 100);
  const int hour = static_cast<int>(packed / 10000 % 100);
  const int day = static_cast<int>(packed / 1000000 % 100);
  const int month = static_cast<int>(packed / 100000000 % 100);
  const int year = static_cast<int>(packed / 10000000000LL);
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                minute, second);
  return buffer;
}

// "yyyy-mm-dd hh:mm:ss" as the integer yyyymmddhhmmss.
bool PackTime(const std::string& text, int64_t* packed) {
  // Each d of the pattern must be a digit and is appended to the value; every other position must
  // match exactly. Field ranges are not checked.
  static const char kPattern[] = "dddd-dd-dd dd:dd:dd";
  if (text.size() != sizeof kPattern - 1) return false;
  int64_t value = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kPattern[i] == 'd') {
      if (!IsDecimalDigit(text[i])) return false;
      value = value * 10 + (text[i] - '0');
    } else if (text[i] != kPattern[i]) {
      return false;
    }
  }
  *packed = value;
  return true;
}

uint64_t OddKey(int column, int row) {
  return (static_cast<uint64_t>(row) << 8) | static_cast<uint64_t>(column);
}

// number has 65 slots because column 1's time lives in Row::time: column 0 uses slot 0, and column
// c from 2 uses slot c - 1.
int NumberIndex(int column) { return column == 0 ? 0 : column - 1; }

}  // namespace

DataTable::DataTable()
    : row_count_(1), headings_(kColumns), widths_(kColumns, kDefaultColumnWidth) {}

void DataTable::SetRowCount(int rows) { row_count_ = std::max(rows, 1); }

// Row r sits in chunk (r - 1) / kChunkRows, so row 1025 is index 0 of chunk 1. This overload
// creates the chunk on demand; callers pass rows from 1, row 0 being the headings.
DataTable::Row* DataTable::FindRow(int row) {
  const size_t chunk = static_cast<size_t>(row - 1) / kChunkRows;
  if (chunk >= chunks_.size()) chunks_.resize(chunk + 1);
  if (chunks_[chunk].empty()) chunks_[chunk].resize(kChunkRows);
  return &chunks_[chunk][static_cast<size_t>(row - 1) % kChunkRows];
}

const DataTable::Row* DataTable::FindRow(int row) const {
  const size_t chunk = static_cast<size_t>(row - 1) / kChunkRows;
  if (chunk >= chunks_.size() || chunks_[chunk].empty()) return nullptr;
  return &chunks_[chunk][static_cast<size_t>(row - 1) % kChunkRows];
}

// Row 0 reads the headings. Dropped rows come from kept_rows_ or else the row source, and later
// rows from their chunk. The form byte then picks empty, the odd text, the time or the scaled
// number.
std::string DataTable::Cell(int column, int row) const {
  if (column < 0 || column >= kColumns || row < 0) return "";
  if (row == 0) return headings_[column];
  const Row* r = nullptr;
  if (row <= dropped_through_) {
    auto kept = kept_rows_.find(row);
    if (kept == kept_rows_.end()) return StoredCell(column, row);
    r = &kept->second;
  } else {
    r = FindRow(row);
  }
  if (r == nullptr) return "";
  const uint8_t form = r->form[column];
  if (form == kEmptyForm) return "";
  if (form == kOddForm) {
    auto it = odd_texts_.find(OddKey(column, row));
    return it == odd_texts_.end() ? "" : it->second;
  }
  if (column == 1) return FormatPackedTime(r->time);
  return FormatScaled(r->number[NumberIndex(column)], form - kNumberForm);
}

void DataTable::SetCell(int column, int row, const std::string& text) {
  if (column < 0 || column >= kColumns || row < 0) return;
  if (row == 0) {
    headings_[column] = text;
    return;
  }
  if (row <= dropped_through_) return;  // a stored row is not written again
  // The const FindRow does not allocate, so clearing a cell of an unwritten row creates no chunk.
  if (text.empty() && static_cast<const DataTable*>(this)->FindRow(row) == nullptr) return;
  Row* r = FindRow(row);
  if (r->form[column] == kOddForm) odd_texts_.erase(OddKey(column, row));
  int32_t value = 0;
  int decimals = 0;
  int64_t packed = 0;
  // Empty text clears the form. Otherwise column 1 tries a time and other columns a number; text
  // fitting neither is kept verbatim as odd.
  if (text.empty()) {
    r->form[column] = kEmptyForm;
  } else if (column == 1 && PackTime(text, &packed)) {
    r->time = packed;
    r->form[column] = kTimeForm;
  } else if (column != 1 && PackNumber(text, &value, &decimals)) {
    r->number[NumberIndex(column)] = value;
    r->form[column] = static_cast<uint8_t>(kNumberForm + decimals);
  } else {
    odd_texts_[OddKey(column, row)] = text;
    r->form[column] = kOddForm;
  }
}

void DataTable::SetRowSource(RowSource source) {
  source_ = std::move(source);
  blocks_.clear();
}

// stored_through_ only grows. A chunk is dropped only with a source and once a full chunk of
// stored rows follows it: at 2048, chunk 0 (rows 1..1024) goes and dropped_through_ becomes 1024;
// at 2047 nothing goes.
void DataTable::SetStoredThrough(int row) {
  stored_through_ = std::max(stored_through_, row);
  if (!source_) return;
  for (;;) {
    const int last = dropped_through_ + kChunkRows;
    if (last + kChunkRows > stored_through_) break;
    DropChunk(static_cast<size_t>(dropped_through_ / kChunkRows));
    dropped_through_ = last;
  }
}

// -2 marks a row the store would not return as shown. Column 0 must be the row number with no
// decimals, column 1 a time, and every value one count of decimals up to four; -1 is a matching
// row with no values.
int DataTable::StoredForm(int row) const {
  const Row* r = FindRow(row);
  if (r == nullptr) return -2;
  if (r->form[0] != kNumberForm || r->number[0] != row || r->form[1] != kTimeForm) return -2;
  int decimals = -1;
  for (int column = 2; column < kColumns; ++column) {
    const uint8_t form = r->form[column];
    if (form == kEmptyForm) continue;
    if (form < kNumberForm) return -2;
    const int d = form - kNumberForm;
    // Up to four places read back from a REAL exactly as written.
    if (d > 4 || (decimals >= 0 && d != decimals)) return -2;
    decimals = d;
  }
  return decimals;
}

// Rows that fail StoredForm are copied into kept_rows_ before the chunk's memory is freed.
// decimals_ gets a pair only where the decimals change, so rows without values inherit the run
// before them.
void DataTable::DropChunk(size_t chunk) {
  if (chunk >= chunks_.size() || chunks_[chunk].empty()) return;
  const int first = static_cast<int>(chunk) * kChunkRows + 1;
  for (int row = first; row < first + kChunkRows; ++row) {
    const int decimals = StoredForm(row);
    if (decimals == -2) {
      // Shown otherwise than the store gives it back (or never shown): kept as it is.
      kept_rows_.emplace(row, *FindRow(row));
      continue;
    }
    if (decimals >= 0 && (decimals_.empty() || decimals_.back().second != decimals)) {
      decimals_.emplace_back(row, decimals);
    }
  }
  std::vector<Row>().swap(chunks_[chunk]);
}

// upper_bound with INT32_MAX finds the first run starting after row, so the one before it covers
// the row: with runs (1,1) and (3000,2), row 2500 gets 1. Rows before any run read with 1 decimal.
int DataTable::DecimalsOf(int row) const {
  auto it = std::upper_bound(decimals_.begin(), decimals_.end(), std::make_pair(row, INT32_MAX));
  return it == decimals_.begin() ? 1 : std::prev(it)->second;
}

// Blocks are aligned to kBlockRows, so row 300 reads the block from 257, capped at the last
// dropped row. A hit moves its block to the front; a miss reads it and evicts the oldest past
// kKeptBlocks. Either way front() holds row.
std::string DataTable::StoredCell(int column, int row) const {
  const int first = (row - 1) / kBlockRows * kBlockRows + 1;
  auto it = blocks_.begin();
  while (it != blocks_.end() && it->first != first) ++it;
  if (it == blocks_.end()) {
    Block block;
    block.first = first;
    const int count = std::min(kBlockRows, dropped_through_ - first + 1);
    block.rows.resize(static_cast<size_t>(count));
    // Not kept when the read fails: the next paint asks again.
    if (!source_ || !source_(first, count, &block.rows)) return "";
    block.rows.resize(static_cast<size_t>(count));
    blocks_.push_front(std::move(block));
    if (blocks_.size() > kKeptBlocks) blocks_.pop_back();
  } else if (it != blocks_.begin()) {
    blocks_.splice(blocks_.begin(), blocks_, it);
  }
  const StoredRow& stored = blocks_.front().rows[static_cast<size_t>(row - first)];
  if (!stored.found) return "";
  // A stored row's cycle number is its row, as StoredForm required before the row was dropped.
  if (column == 0) return std::to_string(row);
  if (column == 1) return stored.time;
  const int channel = column - 2;
  if (!stored.present[channel]) return "";
  return FormatPlaces(stored.values[channel], DecimalsOf(row));
}

int DataTable::ColumnWidth(int column) const {
  return column >= 0 && column < kColumns ? widths_[column] : 0;
}

void DataTable::SetColumnWidth(int column, int width) {
  if (column >= 0 && column < kColumns) widths_[column] = width;
}

// Columns of channels past the module count lose their heading and take the default width, so a
// smaller count leaves no old headings.
void DataTable::LayOutHeadings(int module_count, const ChannelTable* names) {
  const int channels = ClampModules(module_count) * 8;
  headings_[0] = "序号";
  widths_[0] = 80;
  headings_[1] = "时间/通道";
  widths_[1] = 180;
  for (int c = 0; ChannelColumn(c) < kColumns; ++c) {
    const bool channel = c < channels;
    headings_[ChannelColumn(c)] = channel ? ChannelLabel(c + 1, names) : "";
    widths_[ChannelColumn(c)] = channel ? kChannelWidth : kDefaultColumnWidth;
  }
}

// Swapping with empty containers releases their memory; headings, widths and the row source stay.
void DataTable::ClearDataRows() {
  std::vector<std::vector<Row>>().swap(chunks_);
  std::unordered_map<uint64_t, std::string>().swap(odd_texts_);
  std::unordered_map<int, Row>().swap(kept_rows_);
  std::vector<std::pair<int, int>>().swap(decimals_);
  blocks_.clear();
  stored_through_ = 0;
  dropped_through_ = 0;
  std::unordered_map<int, uint64_t>().swap(alarm_bits_);
  std::unordered_map<int, std::string>().swap(gaps_);
  row_count_ = 1;
}

// An empty text erases the entry, so gaps_ holds only rows that have a gap.
void DataTable::SetGapBefore(int row, const std::string& text) {
  if (row < 1) return;
  if (text.empty()) {
    gaps_.erase(row);
  } else {
    gaps_[row] = text;
  }
}

const std::string& DataTable::GapBefore(int row) const {
  static const std::string kNone;
  const auto it = gaps_.find(row);
  return it == gaps_.end() ? kNone : it->second;
}

// Channel columns 2..65 map to bits 0..63. Clearing uses find rather than operator[] so no entry
// is created, and a row whose last bit clears is erased.
void DataTable::SetAlarm(int column, int row, bool alarm) {
  if (column < 2 || column >= kColumns || row < 1) return;
  const uint64_t bit = uint64_t{1} << (column - 2);
  if (alarm) {
    alarm_bits_[row] |= bit;
    return;
  }
  const auto it = alarm_bits_.find(row);
  if (it == alarm_bits_.end()) return;
  it->second &= ~bit;
  if (it->second == 0) alarm_bits_.erase(it);
}

bool DataTable::Alarm(int column, int row) const {
  if (column < 2 || column >= kColumns) return false;
  const auto it = alarm_bits_.find(row);
  return it != alarm_bits_.end() && ((it->second >> (column - 2)) & 1u);
}

// An estimate: container capacities plus per-node costs taken for the hash maps and list. Strings
// count heap bytes only above a capacity of 15, taken as the inline buffer size.
size_t DataTable::MemoryBytes() const {
  size_t bytes = sizeof(*this) + chunks_.capacity() * sizeof(chunks_[0]);
  for (const auto& chunk : chunks_) bytes += chunk.capacity() * sizeof(Row);
  for (const auto& heading : headings_) bytes += sizeof(heading) + heading.capacity();
  bytes += widths_.capacity() * sizeof(int);
  bytes += odd_texts_.bucket_count() * sizeof(void*);
  for (const auto& entry : odd_texts_) {
    // Node: next pointer, key, string object, cached hash; plus the text when not inline.
    bytes += sizeof(void*) * 2 + sizeof(entry);
    if (entry.second.capacity() > 15) bytes += entry.second.capacity() + 1;
  }
  bytes += kept_rows_.bucket_count() * sizeof(void*);
  bytes += kept_rows_.size() * (sizeof(void*) * 2 + sizeof(std::pair<const int, Row>));
  bytes += decimals_.capacity() * sizeof(decimals_[0]);
  for (const Block& block : blocks_) {
    bytes += sizeof(void*) * 2 + sizeof(Block) + block.rows.capacity() * sizeof(StoredRow);
    for (const StoredRow& row : block.rows) {
      if (row.time.capacity() > 15) bytes += row.time.capacity() + 1;
    }
  }
  bytes += alarm_bits_.bucket_count() * sizeof(void*) +
           alarm_bits_.size() * (sizeof(void*) * 2 + sizeof(std::pair<const int, uint64_t>));
  return bytes;
}

}  // namespace tcs
