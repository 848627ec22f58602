// Which serial port the acquisition uses: one port name, or automatic selection; kept in com.set.
#pragma once

#include <mutex>
#include <string>
#include <utility>

namespace tcs {

// The text that means "try every port".
extern const char* const kAutoSelect;  // "自动选择"

// The port choice of one program folder, read and written as the one-line file com.set there.
// Safe from any thread.
class PortChoice {
 public:
  // folder ends with '/'.
  explicit PortChoice(std::string folder) : folder_(std::move(folder)) {}

  // The choice (UTF-8); empty when none was ever stored.
  std::string Get() const;
  void Set(const std::string& choice);

  // First line of the folder's com.set read as code page 936; empty when the file is missing or
  // holds no line. Sets the choice to it and returns it.
  std::string Load();
  // Writes the choice as the single CR LF line of com.set in code page 936 and sets the choice.
  // False when the file cannot be written.
  bool Save(const std::string& choice);
  // The file's path.
  std::string Path() const { return folder_ + "com.set"; }

 private:
  const std::string folder_;
  mutable std::mutex mutex_;
  std::string choice_;
};

}  // namespace tcs
