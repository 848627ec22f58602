// Comma-separated text with a byte-order mark and CR LF line ends.
#include "support/csv_writer.h"

#include <cerrno>
#include <cstring>

namespace tcs {

namespace {
const char kBom[] = "\xEF\xBB\xBF";
}

CsvWriter::~CsvWriter() { Close(); }

bool CsvWriter::Open(const std::string& path) {
  Close();
  error_.clear();
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    error_ = path + ": " + std::strerror(errno);
    return false;
  }
  // A large buffer: rows are written field by field.
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  Put(kBom);
  return error_.empty();
}

std::string CsvWriter::Quote(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void CsvWriter::Put(const std::string& bytes) {
  if (file_ == nullptr || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() && error_.empty()) {
    error_ = std::strerror(errno);
  }
}

void CsvWriter::Field(const std::string& text) {
  if (row_started_) Put(",");
  row_started_ = true;
  Put(Quote(text));
}

void CsvWriter::EndRow() {
  Put("\r\n");
  row_started_ = false;
}

void CsvWriter::Row(const std::vector<std::string>& fields) {
  for (const std::string& field : fields) Field(field);
  EndRow();
}

bool CsvWriter::Close() {
  if (file_ == nullptr) return error_.empty();
  if (row_started_) EndRow();
  if (std::fflush(file_) != 0 && error_.empty()) error_ = std::strerror(errno);
  if (std::fclose(file_) != 0 && error_.empty()) error_ = std::strerror(errno);
  file_ = nullptr;
  return error_.empty();
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  size_t i = text.compare(0, 3, kBom) == 0 ? 3 : 0;
  std::vector<std::string> row;
  std::string field;
  bool any = false;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' && field.empty()) {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      any = true;
      continue;
    }
    if (c == ',') {
      row.push_back(field);
      field.clear();
      any = true;
      ++i;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      any = false;
      i += 2;
    } else {
      field += c;
      any = true;
      ++i;
    }
  }
  if (any) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace tcs
