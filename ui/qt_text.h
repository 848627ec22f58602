// The window's one conversion of the core's UTF-8 texts to Qt's.
#pragma once

#include <QString>
#include <string>

namespace tcs::ui {

inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace tcs::ui
