// Comma-separated text with a byte-order mark and CR LF line ends.
#include "support/csv_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/errno_text.h"
#include "support/unique_file.h"

namespace tcs {

namespace {
// Put and Field flush once the buffer reaches 64 KiB; Open reserves a little more so that the
// append crossing that mark rarely reallocates.
constexpr size_t kBufferBytes = 1 << 16;
}  // namespace

CsvWriter::~CsvWriter() { Discard(); }

bool CsvWriter::Open(const std::string& path) {
  // Opening a writer that is still open first discards its earlier part file.
  Discard();
  error_.clear();
  path_ = path;
  name_ = path;
  std::string part;
  const int fd = ClaimPartFile(path, &name_, &part, &error_);
  if (fd < 0) return false;
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    error_ = path + ": " + ErrnoText(errno);
    // No stream owns the descriptor yet, so it is closed here and the empty part file removed.
    close(fd);
    std::remove(part.c_str());
    return false;
  }
  buffer_.reserve(kBufferBytes + 256);
  Put(kUtf8Bom);
  return error_.empty();
}

std::string CsvWriter::Quote(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // Quotes inside are doubled: a"b is written as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void CsvWriter::Flush() {
  if (file_ != nullptr && !buffer_.empty() &&
      std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size() && error_.empty()) {
    error_ = ErrnoText(errno);
  }
  buffer_.clear();
}

void CsvWriter::Put(const std::string& bytes) {
  if (file_ == nullptr) return;
  buffer_ += bytes;
  if (buffer_.size() >= kBufferBytes) Flush();
}

void CsvWriter::Field(const std::string& text) {
  if (file_ == nullptr) return;
  // A comma goes before every field of a row except the first.
  if (row_started_) buffer_ += ',';
  row_started_ = true;
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    buffer_ += text;
  } else {
    buffer_ += Quote(text);
  }
  if (buffer_.size() >= kBufferBytes) Flush();
}

void CsvWriter::EndRow() {
  Put("\r\n");
  row_started_ = false;
}

void CsvWriter::Row(const std::vector<std::string>& fields) {
  for (const std::string& field : fields) Field(field);
  EndRow();
}

bool CsvWriter::CloseStream() {
  // An unfinished row still gets its CR LF before the stream closes.
  if (row_started_) EndRow();
  Flush();
  if (std::fflush(file_) != 0 && error_.empty()) error_ = ErrnoText(errno);
  // On the disk before it takes its name: a power cut never leaves a named file half there.
  if (error_.empty() && fsync(fileno(file_)) != 0 && errno != EINVAL) {
    error_ = ErrnoText(errno);
  }
  if (std::fclose(file_) != 0 && error_.empty()) error_ = ErrnoText(errno);
  file_ = nullptr;
  row_started_ = false;
  buffer_.clear();
  return error_.empty();
}

bool CsvWriter::Close() {
  if (file_ == nullptr) return error_.empty();
  // The part name is taken from name_ before CloseStream, while the claimed name is still the one
  // the part file was made from.
  const std::string part = PartName(name_);
  std::string error;
  // The file is renamed only when its stream closed without error; a failed rename sets error_ so
  // that the part file is removed just below.
  if (CloseStream() && !PlaceWithoutReplacing(part, path_, &name_, &error)) error_ = error;
  if (!error_.empty()) std::remove(part.c_str());
  return error_.empty();
}

void CsvWriter::Discard() {
  if (file_ == nullptr) return;
  const std::string error = error_;
  CloseStream();
  error_ = error;  // what went wrong before, not what closing a file given up says
  std::remove(PartName(name_).c_str());
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  // A byte-order mark is skipped only at the very start of the text.
  size_t i = text.compare(0, 3, kUtf8Bom) == 0 ? 3 : 0;
  std::vector<std::string> row;
  std::string field;
  bool any = false;
  while (i < text.size()) {
    const char c = text[i];
    // A quote opens a quoted field only as the field's first character; elsewhere it stays a plain
    // character, so a"b reads as a"b.
    if (c == '"' && field.empty()) {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          // After the closing quote, any characters up to the next comma or line end are added to
          // the same field.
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
  // any says whether the last row holds anything, so text ending in CR LF adds no empty row, while
  // "a," gives the row "a" and "".
  if (any) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace tcs
