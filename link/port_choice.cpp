// The port choice of a program folder and its one-line file com.set (code page 936).
#include "link/port_choice.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "support/codepage.h"

namespace tcs {

const char* const kAutoSelect = "自动选择";

std::string PortChoice::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return choice_;
}

void PortChoice::Set(const std::string& choice) {
  std::lock_guard<std::mutex> lock(mutex_);
  choice_ = choice;
}

std::string PortChoice::Load() {
  std::string line;
  std::ifstream in(Path(), std::ios::binary);
  if (in) {
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first line ends at the first line break (CR LF, LF, or a lone CR).
    line = Cp936ToUtf8(bytes.substr(0, bytes.find_first_of("\r\n")));
  }
  Set(line);
  return line;
}

bool PortChoice::Save(const std::string& choice) {
  Set(choice);
  const std::string bytes = Utf8ToCp936(choice) + "\r\n";
  std::FILE* file = std::fopen(Path().c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return (std::fclose(file) == 0) && written;
}

}  // namespace tcs
