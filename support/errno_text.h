// The system's error numbers said in Chinese, for messages the user reads.
#pragma once

#include <string>

namespace tcs {

// The reason behind an errno value in words of the program's language ("文件或文件夹不存在"
// for ENOENT). A value without such words is named by its number and the system's own text.
std::string ErrnoText(int errnum);

}  // namespace tcs
