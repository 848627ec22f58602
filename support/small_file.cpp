// A small file read whole.
#include "support/small_file.h"

#include <cerrno>
#include <fstream>

#include "support/errno_text.h"

namespace tcs {

bool ReadSmallFile(const std::string& path, size_t max_bytes, const std::string& too_large,
                   std::string* text, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": " + ErrnoText(errno);
    return false;
  }
  text->clear();
  char buffer[1 << 14];
  // A last short read sets failbit but still yields gcount bytes, so the loop appends them before
  // it stops.
  while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
    text->append(buffer, static_cast<size_t>(in.gcount()));
    // The size is checked after each chunk, so at most max_bytes plus one buffer is held before
    // the file is refused.
    if (text->size() > max_bytes) {
      *error = path + ": " + too_large;
      return false;
    }
  }
  // End of file sets eofbit and failbit; only badbit marks a read error.
  if (in.bad()) {
    *error = path + ": 读取失败";
    return false;
  }
  return true;
}

}  // namespace tcs
