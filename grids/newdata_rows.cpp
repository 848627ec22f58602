// Reading the data table's stored rows back from newdata.
#include "grids/newdata_rows.h"

#include <memory>

#include "chart/chart_query.h"
#include "support/log.h"
#include "support/log_names.h"

namespace tcs {

namespace {

// Column 0 is ID, column 1 is dtime2 and column c + 2 is val(c + 1), for c from 0 to 63; ReadRows
// reads the columns by these positions.
std::string RowsSelect() {
  std::string sql = "SELECT ID, dtime2";
  for (int n = 1; n <= 64; ++n) sql += ", val" + std::to_string(n);
  return sql + " FROM newdata WHERE ID BETWEEN ?1 AND ?2 ORDER BY ID";
}

// Holds one query for every call made through the returned source. logged keeps the last error
// text, so a failure that repeats is logged only once.
struct Reader {
  explicit Reader(const Database& folder) : query(folder) {}
  ChartQuery query;
  std::string logged;  // the failure last logged
};

bool ReadRows(Reader& reader, int first, int count, std::vector<StoredRow>* rows) {
  // The vector is sized before any read, and slot i stands for ID first + i. Slots with no row in
  // newdata keep a default StoredRow with found unset. A negative count gives an empty vector.
  rows->assign(static_cast<size_t>(std::max(count, 0)), StoredRow());
  if (count <= 0) return true;
  ChartQuery& q = reader.query;
  // The upper bound is computed in long long so that first + count - 1 cannot overflow int; for
  // example, first 100 and count 50 asks for IDs 100 to 149.
  if (q.Prepare(RowsSelect(), {}, {first, static_cast<long long>(first) + count - 1})) {
    while (q.Next()) {
      const long long id = q.Int(0);
      // An ID outside [first, first + count) would index past the vector, so it is skipped.
      if (id < first || id >= static_cast<long long>(first) + count) continue;
      StoredRow& row = (*rows)[static_cast<size_t>(id - first)];
      row.found = true;
      size_t size = 0;
      const char* time = q.Text(1, &size);
      row.time.assign(time != nullptr ? time : "", time != nullptr ? size : 0);
      for (int c = 0; c < 64; ++c) {
        double v = 0;
        // Only columns that Number accepts set a value and its present bit; the others leave the
        // bit clear.
        if (q.Number(c + 2, &v)) {
          row.values[c] = v;
          row.present.set(c);
        }
      }
    }
  }
  q.Finish();  // no read snapshot stays open between blocks
  if (!q.Failed()) {
    reader.logged.clear();
    return true;
  }
  // The same error as the last one logged is not written again; a success clears logged, so the
  // next failure is logged.
  if (q.Error() != reader.logged) {
    reader.logged = q.Error();
    WriteLog("读取数据表的行失败: " + q.Error(), kDatabaseErrorLog);
  }
  return false;
}

}  // namespace

DataTable::RowSource NewdataRowSource(const Database& folder) {
  // Held in a shared_ptr so that every copy of the returned function uses one Reader and its
  // query.
  auto reader = std::make_shared<Reader>(folder);
  return [reader](int first, int count, std::vector<StoredRow>* rows) {
    return ReadRows(*reader, first, count, rows);
  };
}

}  // namespace tcs
