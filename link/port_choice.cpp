// The process-wide port choice and its one-line file com.set (code page 936).
#include "link/port_choice.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "support/app_dir.h"
#include "support/codepage.h"

namespace tcs {

const char* const kAutoSelect = "自动选择";

namespace {

std::mutex g_mutex;
std::string g_choice;

std::string ComSetPath() { return AppDir() + "com.set"; }

}  // namespace

std::string PortChoice() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_choice;
}

void SetPortChoice(const std::string& choice) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_choice = choice;
}

std::string LoadPortChoice() {
  std::string line;
  std::ifstream in(ComSetPath(), std::ios::binary);
  if (in) {
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first line ends at the first line break (CR LF, LF, or a lone CR).
    line = Cp936ToUtf8(bytes.substr(0, bytes.find_first_of("\r\n")));
  }
  SetPortChoice(line);
  return line;
}

bool SavePortChoice(const std::string& choice) {
  SetPortChoice(choice);
  const std::string bytes = Utf8ToCp936(choice) + "\r\n";
  std::FILE* file = std::fopen(ComSetPath().c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return (std::fclose(file) == 0) && written;
}

}  // namespace tcs
