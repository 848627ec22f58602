// Files read as bytes with POSIX calls, and the record reader over any byte source.
#include "import/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/errno_text.h"

namespace tcs {

namespace {

class FileSource : public ByteSource {
 public:
  FileSource(int fd, uint64_t size, std::string path)
      : fd_(fd), size_(size), path_(std::move(path)) {}
  ~FileSource() override { close(fd_); }
  uint64_t Size() const override { return size_; }
  size_t Read(uint8_t* buffer, size_t n) override {
    for (;;) {
      const ssize_t got = read(fd_, buffer, n);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno == EINTR) continue;
      throw ImportError("读取文件出错 " + path_ + "：" + ErrnoText(errno));
    }
  }

 private:
  int fd_;
  uint64_t size_;
  std::string path_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
  // Non-blocking, so that a FIFO put in the file's place cannot hold the import.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw ImportError("无法打开文件 " + path + "：" + ErrnoText(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    throw ImportError("无法读取文件 " + path + "：" + ErrnoText(error));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    throw ImportError("不是普通文件：" + path);
  }
  return std::make_unique<FileSource>(fd, static_cast<uint64_t>(st.st_size), path);
}

RecordReader::RecordReader(ByteSource& source, const std::string& path, size_t record_size)
    : source_(source),
      path_(path),
      record_size_(record_size),
      count_(source.Size() / record_size),
      // About 64 KiB of whole records.
      buffer_(record_size * (65536 / record_size + 1)) {}

const uint8_t* RecordReader::Next() {
  if (AtEnd()) throw ImportError("文件 " + path_ + " 已读完");
  if (at_ + record_size_ > filled_) {
    // Keep the part of a record already read, then fill the buffer behind it, but never
    // beyond the last whole record.
    const size_t kept = filled_ - at_;
    std::memmove(buffer_.data(), buffer_.data() + at_, kept);
    filled_ = kept;
    at_ = 0;
    const uint64_t wanted_bytes = (count_ - done_) * record_size_;
    const size_t limit =
        wanted_bytes < buffer_.size() ? static_cast<size_t>(wanted_bytes) : buffer_.size();
    while (filled_ < record_size_) {
      const size_t got = source_.Read(buffer_.data() + filled_, limit - filled_);
      if (got == 0) {
        throw ImportError("文件 " + path_ + " 读取不完整：应有 " +
                          std::to_string(count_ * record_size_) + " 字节，只读到 " +
                          std::to_string(done_ * record_size_ + filled_) + " 字节");
      }
      filled_ += got;
    }
  }
  const uint8_t* record = buffer_.data() + at_;
  at_ += record_size_;
  ++done_;
  return record;
}

}  // namespace tcs
