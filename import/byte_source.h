// Reading the instrument's files as bytes: a source of bytes (a file, or a stand-in in tests)
// and a reader of fixed-size records over it that turns a read error or a file cut short into
// an ImportError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tcs {

// A failure of an instrument file; what() says which file and why, for the user.
class ImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The length when the source was opened.
  virtual uint64_t Size() const = 0;
  // Up to n bytes into buffer; 0 at the end. Throws ImportError when the read fails.
  virtual size_t Read(uint8_t* buffer, size_t n) = 0;
};

// Opens a regular file (a link to one counts) for reading. Throws ImportError.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);

// How the imports open their files; tests hand in sources that fail on purpose.
using SourceOpener = std::function<std::unique_ptr<ByteSource>(const std::string& path)>;

// The whole records of a source, read in order through a buffer of a few records at a time:
// nothing else keeps the file's contents. A trailing partial record is never read.
class RecordReader {
 public:
  RecordReader(ByteSource& source, const std::string& path, size_t record_size);
  uint64_t Count() const { return count_; }
  bool AtEnd() const { return done_ >= count_; }
  // The next record's bytes, valid until the next call. Throws ImportError when the source
  // fails or ends before the record is complete.
  const uint8_t* Next();

 private:
  ByteSource& source_;
  std::string path_;
  size_t record_size_;
  uint64_t count_;
  uint64_t done_ = 0;
  std::vector<uint8_t> buffer_;
  size_t filled_ = 0;
  size_t at_ = 0;
};

}  // namespace tcs
