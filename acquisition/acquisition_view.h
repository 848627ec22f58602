// The window as the acquisition thread sees it: it carries out the thread's results and events
// (acquisition/cycle_result.h) on its own thread.
#pragma once

#include <vector>

#include "acquisition/cycle_result.h"

namespace tcs {

class ChannelConfigBox;

class AcquisitionView {
 public:
  virtual ~AcquisitionView() = default;
  // Carries out the events on the window's thread in the order given and returns only once
  // every one has been applied. Called from the acquisition thread.
  virtual void Apply(const std::vector<ViewEvent>& events) = 0;
  // Where the window publishes the channel table and the heat-run settings for the running
  // test; null when there is none (every channel unnamed, without limits). Read from the
  // acquisition thread at each cycle.
  virtual const ChannelConfigBox* ChannelConfig() const { return nullptr; }
};

}  // namespace tcs
