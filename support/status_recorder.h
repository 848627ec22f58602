// A StatusRequests that records every request as a line, for tests and benchmarks; it can set
// the stop flag at a chosen request, as a click on the stop button would.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/status_requests.h"

namespace tcs {

class StatusRecorder : public StatusRequests {
 public:
  // Lines: "text:<text>", "progress:<maximum>", "step:<n>", "reset", "close",
  // "message:<text>".
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  StatusModel Model() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return model_;
  }
  // Called after each request is recorded, with the number of requests so far (1-based) and
  // the line; the stop button is pressed (the stop flag set, window closed) when it returns true.
  void PressStopWhen(std::function<bool(size_t, const std::string&)> when) {
    std::lock_guard<std::mutex> lock(mutex_);
    press_stop_when_ = std::move(when);
  }

  void StatusText(const std::string& text) override {
    Record("text:" + text, [&] { model_.Text(text); });
  }
  void StatusProgress(const std::string& maximum) override {
    Record("progress:" + maximum, [&] { model_.Progress(maximum); });
  }
  void StatusStep(int step) override {
    Record("step:" + std::to_string(step), [&] { model_.Step(step); });
  }
  void StatusReset() override {
    Record("reset", [&] { model_.Reset(); });
  }
  void StatusClose() override {
    Record("close", [&] { model_.Close(); });
  }
  void Message(const std::string& text) override {
    Record("message:" + text, [] {});
  }

 private:
  template <typename F>
  void Record(const std::string& line, F&& apply) {
    std::lock_guard<std::mutex> lock(mutex_);
    apply();
    lines_.push_back(line);
    if (press_stop_when_ && press_stop_when_(lines_.size(), line)) {
      StopFlag() = true;
      model_.Close();
    }
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  StatusModel model_;
  std::function<bool(size_t, const std::string&)> press_stop_when_;
};

}  // namespace tcs
