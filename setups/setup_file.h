// A test set-up as a readable file, to carry it from one bench to another: UTF-8 with a
// byte-order mark and CR LF line ends; first one line per field ("方案名称,YE3-132M 温升",
// "速率窗口(min),60" ...), then a blank line, then the channel table exactly as the channel
// CSV file holds it (heading line and one line per channel).
#pragma once

#include <string>

#include "setups/test_setup.h"

namespace tcs {

// The whole file's text.
std::string SetupFileText(const TestSetup& setup);

// Reads a file's text (with or without the byte-order mark, any line ends). Every field may be
// left out but 方案名称 (the default value then), each at most once, in any order; a field the
// file does not know, a value that is not one, a channel table that the channel CSV's rules
// refuse and a set-up that fails its checks are refused: false with the line and the reason in
// *problem ("第 3 行“速率窗口(min)”：…"), *setup unchanged.
bool ParseSetupFile(const std::string& text, TestSetup* setup, std::string* problem);

// Writes the set-up to a new file `path`: refused when a file of that name is there (it is
// never replaced). The file is written under a ".part" name and takes its name once complete.
// False with the reason in *error; nothing is left behind then.
bool ExportSetupFile(const TestSetup& setup, const std::string& path, std::string* error);
// Reads `path` into *setup. False with the reason in *error (the file, or the line and the
// reason), *setup unchanged.
bool ReadSetupFile(const std::string& path, TestSetup* setup, std::string* error);

}  // namespace tcs
