// Which serial port the acquisition uses: one port name, or automatic selection; kept in com.set.
#pragma once

#include <string>

namespace tcs {

// The text that means "try every port".
extern const char* const kAutoSelect;  // "自动选择"

// The process-wide choice (UTF-8); empty when none was ever stored.
std::string PortChoice();
void SetPortChoice(const std::string& choice);

// First line of AppDir() + "com.set" read as code page 936; empty when the file is missing or
// holds no line. Sets PortChoice() to it and returns it.
std::string LoadPortChoice();
// Writes the choice as the single CR LF line of com.set in code page 936 and sets PortChoice().
// False when the file cannot be written.
bool SavePortChoice(const std::string& choice);

}  // namespace tcs
