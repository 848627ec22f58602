// Time stamps of the data tables ("yyyy-mm-dd hh:mm:ss", local time) as chart x values
// (seconds since the epoch) and back.
#pragma once

#include <string>

namespace tcs {

// Seconds since the epoch of a local time "yyyy-mm-dd hh:mm:ss"; false when the text is not
// one (such rows give no points).
bool LocalTimeToEpoch(const std::string& text, double* seconds);

// The local time text "yyyy-mm-dd hh:mm:ss" of a moment, its fraction of a second dropped
// (rounded towards the past).
std::string EpochToLocalTime(double seconds);

// Converting local time costs a time zone look-up; rows come in time order, so the start of
// the last hour converted is kept and the minutes and seconds are added to it. Offsets change
// on whole hours, so this gives what converting every text would.
class EpochCache {
 public:
  bool Convert(const char* text, size_t size, double* seconds);
  bool Convert(const std::string& text, double* seconds) {
    return Convert(text.data(), text.size(), seconds);
  }

 private:
  bool valid_ = false;
  char hour_text_[13] = {};
  double hour_start_ = 0;
};

}  // namespace tcs
