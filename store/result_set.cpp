// ResultSet: the rows of one SELECT, read by column name.
#include <strings.h>

#include <cstdlib>

#include "store/database.h"
#include "store/sqlite_util.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {
namespace {
const std::string kEmpty;
}  // namespace

// missing_ is emptied too, so the next query logs its missing columns afresh.
void ResultSet::Close() {
  open_ = false;
  row_ = 0;
  data_ = DbRows();
  missing_.clear();
}

// The search ignores case and the first match wins; an unknown name gives -1.
int ResultSet::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < data_.columns.size(); ++i) {
    if (strcasecmp(data_.columns[i].c_str(), name.c_str()) == 0) return static_cast<int>(i);
  }
  return -1;
}

int ResultSet::Column(const std::string& name) const {
  const int i = ColumnIndex(name);
  // A closed set returns -1 without logging. An open set logs each missing name once, with case
  // ignored.
  if (i >= 0 || !open_) return i;
  for (const std::string& logged : missing_) {
    if (strcasecmp(logged.c_str(), name.c_str()) == 0) return i;
  }
  missing_.push_back(name);
  WriteLog(sql_ + " sql异常." + "\r" + "no such column in the result: " + name, kDatabaseErrorLog);
  return i;
}

bool ResultSet::IsNull(const std::string& name) const {
  const int i = Column(name);
  // Column runs before the Eof test, so a missing column is logged even past the last row.
  return Eof() || i < 0 || !data_.rows[row_][i].has_value();
}

std::string ResultSet::AsString(const std::string& name) const {
  if (IsNull(name)) return kEmpty;
  return *data_.rows[row_][ColumnIndex(name)];
}

// Text with '.', 'e' or 'E' is parsed as a double and truncated toward zero, so "3.9" gives 3 and
// "1e3" gives 1000. Text that fails that parse goes to strtoll, which stops at the first
// non-digit: "1.2.3" gives 1 and "abc" gives 0.
long long ResultSet::AsInt(const std::string& name) const {
  if (IsNull(name)) return 0;
  const std::string& text = *data_.rows[row_][ColumnIndex(name)];
  double d = 0;
  if (text.find_first_of(".eE") != std::string::npos && store_detail::ParseDouble(text, &d)) {
    // A REAL column read as a whole number; out of range gives 0.
    return d > -9.2e18 && d < 9.2e18 ? static_cast<long long>(d) : 0;
  }
  return std::strtoll(text.c_str(), nullptr, 10);
}

double ResultSet::AsDouble(const std::string& name) const {
  double d = 0;
  // Null, a missing column and any text ParseDouble rejects, such as "12abc", all give 0.
  if (IsNull(name) || !store_detail::ParseDouble(*data_.rows[row_][ColumnIndex(name)], &d)) {
    return 0;
  }
  return d;
}

}  // namespace tcs
