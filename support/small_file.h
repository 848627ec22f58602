// Reading a small text file (a channel table, a test set-up) whole, refusing one that is larger
// than such a file can be.
#pragma once

#include <cstddef>
#include <string>

namespace tcs {

// The whole file in *text. False with the reason in *error: the file cannot be opened or read
// ("<path>: <reason>"), or it holds more than max_bytes ("<path>: " + too_large).
bool ReadSmallFile(const std::string& path, size_t max_bytes, const std::string& too_large,
                   std::string* text, std::string* error);

}  // namespace tcs
