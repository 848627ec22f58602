// The status window's rules: creation, the five requests, the bar's range and percentage.
#include "support/status_requests.h"

#include <cerrno>
#include <cstdlib>

namespace tcs {

int StatusModel::Percent() const {
  if (maximum_ == minimum_) return 0;
  return static_cast<int>(100 * (position_ - minimum_) / (maximum_ - minimum_));
}

bool StatusModel::Create() {
  if (exists_) return false;
  *this = StatusModel();
  exists_ = true;
  return true;
}

void StatusModel::Hold() {
  if (position_ > maximum_) position_ = maximum_;
  if (position_ < minimum_) position_ = minimum_;
}

bool StatusModel::Text(const std::string& text) {
  const bool created = Create();
  text_ = text;
  bar_visible_ = false;
  stop_visible_ = false;
  return created;
}

bool StatusModel::Progress(const std::string& maximum) {
  const bool created = Create();
  // The senders pass their own counts; a text that is not a number counts as 0.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(maximum.c_str(), &end, 10);
  if (end == maximum.c_str() || *end != '\0' || errno != 0 || value < 0) value = 0;
  bar_visible_ = true;
  maximum_ = value;
  minimum_ = 0;
  stop_visible_ = true;
  stop_enabled_ = true;
  Hold();
  return created;
}

void StatusModel::Step(int step) {
  if (!exists_) return;
  position_ += step;
  Hold();
}

void StatusModel::Reset() {
  if (!exists_) return;
  position_ = 0;
  Hold();
}

void StatusModel::Close() { *this = StatusModel(); }

}  // namespace tcs
