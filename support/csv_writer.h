// Comma-separated text for spreadsheet programs: UTF-8 with a byte-order mark, CR LF line
// ends, a field quoted when it holds a comma, a quote or a line break (quotes doubled).
// The text goes to "<name>.part" and takes the file's own name only once it is complete, so a
// file under its final name is never cut short by a kill or a full disk. It never replaces a
// file: when the name is taken, by a file or by another writer's part file, it takes the next
// free one ("_2", "_3" … before the extension).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/unique_file.h"

namespace tcs {

// The byte-order mark that opens a UTF-8 CSV file.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

class CsvWriter {
 public:
  CsvWriter() = default;
  ~CsvWriter();  // discards the file unless Close() finished it
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  // Claims the first free numbered name of `path` (NumberedName), creates its part file and
  // writes the byte-order mark. False with Error() set; errors name `path`.
  bool Open(const std::string& path);
  // The file's name: after Open the one claimed, after Close the one it took.
  const std::string& Path() const { return name_; }
  // Adds a field to the current row.
  void Field(const std::string& text);
  // Ends the current row (CR LF). A row without fields is an empty line.
  void EndRow();
  // Writes a whole row.
  void Row(const std::vector<std::string>& fields);
  // Ends a started row, flushes, closes and gives the file its name, without replacing a file
  // that took that name meanwhile (Path() then tells the next free one it took). False with
  // Error() set when anything failed to reach the file or it could not take a name; the part
  // file is then removed and nothing is left under either name.
  bool Close();
  // Closes and removes the part file: nothing of this writer is left.
  void Discard();
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Error() const { return error_; }

  // The field as it is written: quoted when needed.
  static std::string Quote(const std::string& text);
  // The name the text has while it is written.
  static std::string PartName(const std::string& path) { return PartFileName(path); }

 private:
  void Put(const std::string& bytes);
  // Rows are gathered here and reach the file in large writes.
  void Flush();
  // Closes the stream; false with Error() set when the last bytes did not reach the file.
  bool CloseStream();
  std::FILE* file_ = nullptr;
  std::string path_;  // as asked for
  std::string name_;  // the name claimed, then taken
  std::string buffer_;
  bool row_started_ = false;
  std::string error_;
};

// Splits CSV text as written above (after an optional byte-order mark) into rows of fields.
// For tests and checks of the exported files.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

}  // namespace tcs
