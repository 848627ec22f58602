// Comma-separated text for spreadsheet programs: UTF-8 with a byte-order mark, CR LF line
// ends, a field quoted when it holds a comma, a quote or a line break (quotes doubled).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tcs {

class CsvWriter {
 public:
  CsvWriter() = default;
  ~CsvWriter();  // closes the file (what was written stays)
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  // Creates or replaces the file and writes the byte-order mark. False with Error() set.
  bool Open(const std::string& path);
  // Adds a field to the current row.
  void Field(const std::string& text);
  // Ends the current row (CR LF). A row without fields is an empty line.
  void EndRow();
  // Writes a whole row.
  void Row(const std::vector<std::string>& fields);
  // Ends a started row, flushes and closes. False with Error() set when anything failed to
  // reach the file.
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Error() const { return error_; }

  // The field as it is written: quoted when needed.
  static std::string Quote(const std::string& text);

 private:
  void Put(const std::string& bytes);
  // Rows are gathered here and reach the file in large writes.
  void Flush();
  std::FILE* file_ = nullptr;
  std::string buffer_;
  bool row_started_ = false;
  std::string error_;
};

// Splits CSV text as written above (after an optional byte-order mark) into rows of fields.
// For tests and checks of the exported files.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

}  // namespace tcs
